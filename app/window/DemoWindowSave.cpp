// Saving the script (Save, Save As, the close sheet's Save) and the three
// exports of the last run's result. Every write replaces its file whole or
// not at all; a failed write says why and changes nothing of the window,
// and so does a Save As onto the file of another open window.
#include <system_error>

#include "app/services/AppServices.h"
#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"
#include "app/window/ExportFiles.h"

namespace vornic::app {
namespace {

std::filesystem::path pathOf(const QString& chosen) { return std::filesystem::path(chosen.toStdString()); }

}  // namespace

bool DemoWindow::Savedocument(const QString& suggestedName, bool askAlways) {
    std::filesystem::path target;
    if (askAlways || !file) {
        const std::optional<QString> chosen =
            AppServices::current()->dialogs().saveFile(this, "Text/vnx", "vnx", suggestedName);
        if (!chosen) {
            AppServices::current()->Beep2("C", this);
            return true;
        }
        target = pathOf(*chosen);
        // One file, one window: a second window bound to the file would
        // overwrite the other's saves (and opening the file brings that
        // window to the front). Its own file is this window's to replace.
        if (CommandWindow* holder = MenuDispatch::instance().windowHolding(target, this)) {
            const QString name = MenuDispatch::nameOf(holder);
            AppServices::current()->dialogs().failure(this, QString::fromStdString(FileHeldText(target, name.toStdString())));
            return true;
        }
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
    const std::optional<QString> chosen =
        AppServices::current()->dialogs().saveFile(this, typeName, extension, SuggestedExportName(title_, extension));
    if (!chosen) {
        AppServices::current()->Beep2("C", this);
        return false;
    }
    try {
        WriteWholeFile(pathOf(*chosen), bytes());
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
