// The real seams: Qt's dialogs, the system beep and FluidSynth.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include "app/services/FluidNotePlayer.h"
#include "app/services/LastResortDialog.h"
#include "app/services/SaveChanges.h"
#include "app/services/Services.h"

namespace vornic::app {
namespace {

// Puts Qt's widgets behind the program's dialog and sound interfaces, and Services::real() bundles
// them into one object. The questions run modal exec() loops, and one that ends without a choice
// gives the cautious answer: false, no path or "Cancel". Saving takes two steps: saveFile only
// picks a path, and replaceFile asks about an existing file later.
class QtDialogs final : public Dialogs {
public:
    bool lastResort(const QString& message, const QStringList& callStack) override {
        LastResortDialog dialog(message, callStack);
        return dialog.exec() == QDialog::Accepted;
    }

    // The answer is the pressed button's object name: "Save", "NoSave" or "Cancel". A call while
    // the shared sheet is already up gets "Cancel" at once.
    QString saveChanges(QWidget* window) override { return SaveChanges::instance()->showOn(window); }

    void closeSaveChanges() override { SaveChanges::closeInstance(); }

    std::optional<QString> saveFile(QWidget* window, const QString& typeName, const QString& extension,
                                    const QString& suggestedName) override {
        QFileDialog dialog(window);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // For example, "Text" and "txt" give the filter "Text (*.txt)".
        dialog.setNameFilter(QString("%1 (*.%2)").arg(typeName, extension));
        // A name typed without a suffix gets this one, so the returned path can differ from the
        // typed text.
        dialog.setDefaultSuffix(extension);
        dialog.selectFile(suggestedName);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Its question comes from replaceFile, after the caller's checks.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first();
    }

    bool replaceFile(QWidget* window, const QString& path) override {
        // The file dialog's own words, title and buttons, in its language.
        const QString title = QCoreApplication::translate("QFileDialog", "Save As");
        // The English text is the key of the translation lookup: reworded, it would no longer find
        // Qt's translation. Only the file name is shown, so "/a/b/song.txt" reads "song.txt
        // already exists."
        const QString text = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                                 .arg(QFileInfo(path).fileName());
        // On the heap, guarded: should its window go while it is up, it
        // goes with it, and the answer is No.
        QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, title, text,
                                                    QMessageBox::Yes | QMessageBox::No, window);
        box->setDefaultButton(QMessageBox::No);
        // Escape or closing the box counts as No, so only a press of Yes replaces the file.
        box->setEscapeButton(QMessageBox::No);
        box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        const int answer = box->exec();
        // If the window's end has already deleted the box, the QPointer is null and this delete
        // does nothing.
        delete box;
        return answer == QMessageBox::Yes;
    }

    void failure(QWidget* window, const QString& text) override {
        QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, window);
        box.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        box.exec();
    }
};

class QtAlert final : public AlertSound {
public:
    void beep() override { QApplication::beep(); }
};

}  // namespace

Services Services::real() {
    Services s;
    s.dialogs = std::make_unique<QtDialogs>();
    s.alert = std::make_unique<QtAlert>();
    s.documentDialogs = std::make_unique<QtDocumentDialogs>();
    s.urlOpener = std::make_unique<QtUrlOpener>();
    // A factory, unlike the objects above: each call makes a new player, and none exists until the
    // first call.
    s.notePlayer = [] { return std::make_unique<FluidNotePlayer>(); };
    return s;
}

}  // namespace vornic::app
