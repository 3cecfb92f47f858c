// The application's two roads by which a script document reaches a window:
// File > Open File and the documents of a launch (its command line, or what
// a later launch hands over). Both refuse a file that an open window holds
// (bringing that window to the front), read the file whole, and open it in
// a new window bound to it. A launch's paths where nothing opens, for want
// of a file or because it could not be read, are told in one message; the
// menu's one path where nothing opens is told in the same words.
#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/documents/DocumentHandOff.h"
#include "app/documents/ScriptDocumentFile.h"
#include "app/services/CommandWindow.h"
#include "app/services/MenuDispatch.h"
#include "app/shell/App.h"
#include "app/window/DemoWindow.h"
#include "editor/support/CallbackGuard.h"

namespace vornic::app {

namespace {

// Why nothing opened at path, which holds no plain file.
QString whyNotOpened(const QString& path) { return QString::fromStdString(WhyNoPlainFile(path.toStdString())); }

// Why the file at path could not be read, from the reader's message
// "File not read NAME (why)"; the whole message should it have another form.
QString whyNotRead(const QString& path, const QString& message) {
    const QString start = "File not read " + QFileInfo(path).fileName() + " (";
    if (!message.startsWith(start) || !message.endsWith(')')) return message;
    return message.mid(start.size(), message.size() - start.size() - 1);
}

// A path of a launch where nothing opened, and why.
struct NotOpened {
    QString path;
    QString why;
};

// The one message of a launch for the paths that opened nothing, each on
// its line with why: "File not opened PATH (why)" for one path.
QString notOpenedText(const std::vector<NotOpened>& paths) {
    if (paths.size() == 1) return QString("File not opened %1 (%2)").arg(paths[0].path, paths[0].why);
    QString text = "Files not opened:";
    for (const NotOpened& p : paths) text += QString("\n%1 (%2)").arg(p.path, p.why);
    return text;
}

// Probes for the tests that launch the program itself (see
// tests/app/documents/last_window_launches_test.sh); unset, they do nothing.
// VORNIC_PROBE_OPENED=FILE: each document window opened appends the line
// "PID PATH" to FILE, one write each, so programs side by side share it.
void probeOpened(const std::filesystem::path& file) {
    static const QByteArray log = qgetenv("VORNIC_PROBE_OPENED");
    if (log.isEmpty()) return;
    const int fd = ::open(log.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = std::to_string(::getpid()) + ' ' + file.string() + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

// VORNIC_PROBE_CLOSE_AT_HAND_OVER=1: when the first later launch's list has
// arrived, before it is answered, every window is closed as a window
// manager closes it: a hand-over right behind the last window's close.
bool probeClosesAtHandOver() { return qEnvironmentVariableIsSet("VORNIC_PROBE_CLOSE_AT_HAND_OVER"); }

}  // namespace

bool App::_FileOpenFile_Action() {
    const std::optional<QString> chosen = documentDialogs().OpenFile("Text/vnx", "vnx");
    if (!chosen) return true;
    try {
        // Nothing opened at the path (a FIFO, a socket, a file gone since
        // the dialog): the user is told why, as a launch of it would tell.
        if (!openDocument(*chosen, true)) {
            const QString absolute = QFileInfo(*chosen).absoluteFilePath();
            dialogs().failure(nullptr, notOpenedText({{absolute, whyNotOpened(*chosen)}}));
        }
    } catch (const std::runtime_error& e) {
        // A file that cannot be read opens no window; the user learns why.
        dialogs().failure(nullptr, QString::fromStdString(e.what()));
    }
    return true;
}

void App::Event_OpenDocument(const QString& path) { Event_OpenDocuments({path}); }

void App::Event_OpenDocuments(const QStringList& paths) {
    std::vector<NotOpened> notOpened;
    for (const QString& path : paths) {
        // Each document on its own: one whose opening fails leaves the others.
        editor::runGuarded([&] {
            const QString absolute = QFileInfo(path).absoluteFilePath();
            try {
                if (!openDocument(path, false)) notOpened.push_back({absolute, whyNotOpened(path)});
            } catch (const std::runtime_error& e) {
                notOpened.push_back({absolute, whyNotRead(path, QString::fromStdString(e.what()))});
            }
        });
    }
    if (!notOpened.empty()) dialogs().failure(nullptr, notOpenedText(notOpened));
}

void App::openHandedOver(DocumentHandOff& handOff) {
    handOff_ = &handOff;
    connect(&handOff, &DocumentHandOff::DocumentsHandedOver, this, editor::guarded([this](const QStringList& paths) {
        ++handOversOpening_;
        const auto opened = qScopeGuard([this] {
            // An end that came meanwhile comes now, unless a window
            // opened: it was put off only for this hand-over.
            if (--handOversOpening_ == 0 && std::exchange(endingAfterHandOvers_, false) && WindowCount() == 0)
                endOncePrintsEnded();
        });
        Event_OpenDocuments(paths);
    }));
    if (!probeClosesAtHandOver()) return;
    auto closed = std::make_shared<bool>(false);
    connect(&handOff, &DocumentHandOff::HandOverArrived, this, editor::guarded([this, closed] {
        if (std::exchange(*closed, true)) return;
        std::vector<QPointer<QWidget>> windows;
        for (int i = WindowCount() - 1; i >= 0; --i) windows.emplace_back(Window(i)->widget());
        for (const QPointer<QWidget>& w : windows)
            if (w) w->close();
    }));
}

bool App::openDocument(const QString& path, bool replaceUntouched) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const std::filesystem::path file(info.absoluteFilePath().toStdString());
    // A window already holding the file: the refusal, and that window in
    // front. It stays open: a close asking the user meanwhile gives way,
    // and a quit under way passes it over.
    if (CommandWindow* holder = MenuDispatch::instance().windowHolding(file)) {
        if (auto* window = dynamic_cast<DemoWindow*>(holder)) window->askForDocumentWhileClosing();
        if (quitting_) askedForInQuit_.emplace_back(holder->widget());
        Beep2("C");
        holder->widget()->show();
        holder->widget()->raise();
        holder->widget()->activateWindow();
        return true;
    }
    // A file that cannot be read raises, and opens no window.
    const std::optional<ScriptDocument> document = LoadScriptDocument(info.absoluteFilePath().toStdString());
    if (!document) return false;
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
    probeOpened(file);
    return true;
}

}  // namespace vornic::app
