// The application's two roads by which a script document reaches a window:
// File > Open File and a document handed over by the system. Both refuse a
// file whose name an open window bears, read the file whole, and open it
// in a new window bound to it.
#include <QFileInfo>
#include <stdexcept>

#include "app/documents/ScriptDocumentFile.h"
#include "app/shell/App.h"
#include "app/shell/CommandWindow.h"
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
    // A window already bearing the name: the refusal, and that window in front.
    const int count = WindowCount();
    for (int i = 0; i < count; ++i) {
        CommandWindow* w = Window(i);
        if (w && w->Title() == name) {
            Beep2("C");
            QWidget* widget = w->widget();
            widget->show();
            widget->raise();
            widget->activateWindow();
            return;
        }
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
    window->file = std::filesystem::path(info.absoluteFilePath().toStdString());
    window->setTitle(name);
    if (document->byteCount > 0) window->TestField().setText(document->text);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace vornic::app
