// The Qt versions of the document seams.
#include "app/documents/DocumentSeams.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

namespace vornic::app {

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
    return dialog.exec() == QDialog::Accepted;
}

void QtUrlOpener::Open(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace vornic::app
