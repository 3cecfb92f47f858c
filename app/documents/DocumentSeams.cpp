// The Qt versions of the document seams, and the print dialog's look at
// the file to print to before Qt opens it.
#include "app/documents/DocumentSeams.h"

#include <sys/stat.h>

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

#include "app/documents/ScriptDocumentFile.h"
#include "editor/support/CallbackGuard.h"

namespace vornic::app {

namespace {

// Qt's print dialog tries the file to print to when Print is pressed: it
// opens it for appending, to find a file it cannot write. Opening a FIFO
// waits until another program opens it for reading, and would hold the
// whole program there; opening a device may do anything. So the path is
// looked at first, without opening it: anything there but a plain file is
// refused over the dialog, with why in Open File's words, and the dialog
// stays up for another name. The rest goes on to Qt's own check (a file
// that cannot be written, the question before one is replaced).
// Qt's check is a private slot of the dialog behind its button box; where
// it is not found (another Qt), the dialog stays as Qt made it.
void lookBeforeQtOpens(QPrintDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!buttons || !field) return;
    if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields()))) return;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, editor::guarded([&dialog, field] {
                         // Qt reads the field only while a file is chosen to print to.
                         const QString name = field->text();
                         struct stat st {};
                         if (field->isEnabled() && !name.isEmpty() &&
                             ::stat(QFile::encodeName(name).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
                             const std::string why = WhyNoPlainFile(QFile::encodeName(name).toStdString());
                             QMessageBox::warning(
                                 &dialog, dialog.windowTitle(),
                                 QString("File not printed %1 (%2)").arg(name, QString::fromStdString(why)));
                             return;
                         }
                         QMetaObject::invokeMethod(&dialog, "_q_checkFields", Qt::DirectConnection);
                     }));
}

}  // namespace

std::optional<QString> QtDocumentDialogs::OpenFile(const QString& typeName, const QString& extensions) {
    QStringList patterns;
    for (const QString& ext : extensions.split(';', Qt::SkipEmptyParts)) patterns << "*." + ext;
    const QString filter = typeName + " (" + patterns.join(' ') + ")";
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(), filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

bool QtDocumentDialogs::PageSetup(QPrinter& printer) {
    QPageSetupDialog dialog(&printer, nullptr);
    return dialog.exec() == QDialog::Accepted;
}

bool QtDocumentDialogs::Print(QPrinter& printer) {
    QPrintDialog dialog(&printer, nullptr);
    lookBeforeQtOpens(dialog);
    return dialog.exec() == QDialog::Accepted;
}

void QtUrlOpener::Open(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace vornic::app
