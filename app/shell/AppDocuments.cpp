// The application's two roads by which a script document reaches a window:
// File > Open File and a document handed over by the system. Both refuse a
// file that an open window holds (bringing that window to the front), read
// the file whole, and open it in a new window bound to it.
#include <QFileInfo>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/documents/ScriptDocumentFile.h"
#include "app/services/CommandWindow.h"
#include "app/services/MenuDispatch.h"
#include "app/shell/App.h"
#include "app/window/DemoWindow.h"

namespace vornic::app {

bool App::_FileOpenFile_Action() {
    const std::optional<QString> chosen = documentDialogs().OpenFile("Text/vnx", "vnx");
    if (chosen) openDocument(*chosen, true);
    return true;
}

void App::Event_OpenDocument(const QString& path) { openDocument(path, false); }

void App::openDocument(const QString& path, bool replaceUntouched) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const std::filesystem::path file(info.absoluteFilePath().toStdString());
    // A window already holding the file: the refusal, and that window in front.
    if (CommandWindow* holder = MenuDispatch::instance().windowHolding(file)) {
        Beep2("C");
        holder->widget()->show();
        holder->widget()->raise();
        holder->widget()->activateWindow();
        return;
    }
    std::optional<ScriptDocument> document;
    try {
        document = LoadScriptDocument(info.absoluteFilePath().toStdString());
    } catch (const std::runtime_error& e) {
        // A file that cannot be read opens no window; the user learns why.
        dialogs().failure(nullptr, QString::fromStdString(e.what()));
        return;
    }
    if (!document) return;
    // Only once the file has been read: an untouched untitled front window
    // gives way to the document.
    if (replaceUntouched) {
        auto* front = Window(0) ? dynamic_cast<DemoWindow*>(Window(0)) : nullptr;
        if (front && !front->file && !front->isWindowModified()) front->close();
    }
    auto* window = new DemoWindow();
    window->file = file;
    window->setTitle(name);
    if (document->byteCount > 0) window->TestField().setText(document->text);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace vornic::app
