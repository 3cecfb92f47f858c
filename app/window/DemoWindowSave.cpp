// Saving the script (Save, Save As, the close sheet's Save) and the three
// exports of the last run's result. Every write replaces its file whole or
// not at all; a failed write says why and changes nothing of the window,
// and so does a save or an export onto the file of an open window or onto
// a file the user may not write, before they are asked to replace it.
#include <QFileInfo>
#include <system_error>

#include "app/services/AppServices.h"
#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"
#include "app/window/ExportFiles.h"

namespace vornic::app {
namespace {

std::filesystem::path pathOf(const QString& chosen) { return std::filesystem::path(chosen.toStdString()); }

}  // namespace

std::optional<std::filesystem::path> DemoWindow::chooseFileToWrite(const QString& typeName, const QString& extension,
                                                                   const QString& suggestedName,
                                                                   const CommandWindow* mayHold) {
    Dialogs& dialogs = AppServices::current()->dialogs();
    QString suggested = suggestedName;
    for (;;) {
        const std::optional<QString> chosen = dialogs.saveFile(this, typeName, extension, suggested);
        if (!chosen) {
            AppServices::current()->Beep2("C", this);
            return std::nullopt;
        }
        const std::filesystem::path target = pathOf(*chosen);
        // One file, one window: anything else written to a window's file
        // would be overwritten by its next save, or would overwrite its
        // script while it still shows the old text (and opening the file
        // brings that window to the front).
        if (CommandWindow* holder = MenuDispatch::instance().windowHolding(target, mayHold)) {
            const QString name = MenuDispatch::nameOf(holder);
            dialogs.failure(this, QString::fromStdString(FileHeldText(target, name.toStdString())));
            return std::nullopt;
        }
        // A file the user may not write (read-only, another user's) is
        // refused as its write would refuse it, before the question below:
        // a Yes there could only end in this message.
        if (const std::optional<std::string> refused = WriteRefusalText(target)) {
            dialogs.failure(this, QString::fromStdString(*refused));
            return std::nullopt;
        }
        // The save dialog's own question, asked only of a file that may be
        // written; No goes back to the dialog, as it does there.
        if (!QFileInfo::exists(*chosen) || dialogs.replaceFile(this, *chosen)) return target;
        suggested = *chosen;
    }
}

bool DemoWindow::Savedocument(const QString& suggestedName, bool askAlways) {
    std::filesystem::path target;
    if (askAlways || !file) {
        // Its own file is this window's to replace.
        const std::optional<std::filesystem::path> chosen = chooseFileToWrite("Text/vnx", "vnx", suggestedName, this);
        if (!chosen) return true;
        target = *chosen;
    } else {
        target = *file;
    }
    try {
        // The control writes atomically and raises what failed.
        if (!editor_->Save(target, "Text", "UTF-8")) {
            throw std::system_error(std::make_error_code(std::errc::invalid_argument));
        }
    } catch (const std::system_error& e) {
        // The file, the title, the edited flag and the undo history stay
        // as they were; the user learns why.
        AppServices::current()->dialogs().failure(this, QString::fromStdString(FileNotSavedText(target, e)));
        return true;
    }
    // Only now, with the text on disk, does the window take the file.
    file = target;
    setTitle(QString::fromStdString(target.filename().string()));
    SetWindowModified(editor_->IsDirty());
    editor_->ResetUndo();
    MenuDispatch::instance().requestRefresh();
    return false;
}

bool DemoWindow::_FileSave_Action() { return Savedocument(title_, false); }

bool DemoWindow::_FileSaveAs_Action() { return Savedocument(title_, true); }

bool DemoWindow::exportFile(const QString& typeName, const QString& extension,
                            const std::function<std::string()>& bytes) {
    // Not even this window's own file: an export over it would replace
    // the script it shows.
    const std::optional<std::filesystem::path> chosen =
        chooseFileToWrite(typeName, extension, SuggestedExportName(title_, extension), nullptr);
    if (!chosen) return false;
    try {
        WriteWholeFile(*chosen, bytes());
    } catch (const std::runtime_error& e) {
        AppServices::current()->dialogs().failure(this, QString::fromStdString(e.what()));
    }
    return true;
}

bool DemoWindow::_FileSaveHTMLMenu_Action() {
    exportFile("Text/html", "html", [this] { return htmlsource(); });
    return true;
}

bool DemoWindow::_FileSaveHTMLCode_Action() {
    exportFile("Text/html", "html", [this] { return HtmlWithCode(htmlsource(), HtmlListing(*editor_)); });
    return true;
}

bool DemoWindow::_FileSaveWikitext_Action() {
    exportFile("Text/plain", "txt", [this] { return WikitextExport(wikisource(), editor_->Text()); });
    return true;
}

}  // namespace vornic::app
