// The program's end where its display goes, and where it cannot be had.
//
// When the X display goes, the toolkit ends the program with exit(1) from
// inside its event loop, and the X library does the same on whichever
// drawing thread finds the connection gone first. exit() destroys the
// process's statics (the interpreter's command table, the toolkit's lazily
// made globals: everything built since the program started) and runs the
// libraries' finalizers, which unload the GL driver, while a script's
// thread and the web engine's drawing threads still use them. No handler
// registered with atexit can come first: one runs after every static built
// later than itself. So the program takes the place of exit() itself (the
// executable's definition is the one every library binds to): while the
// application object lives, any exit (only the toolkit's and the X
// library's come then; the program's own end returns from main once the
// object is gone, and joins its threads first) ends the process at once
// with its status, with what was written so far, before any static is
// destroyed, whichever thread calls it.
#include "ProgramEnd.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

extern "C" void exit(int status) noexcept {
    if (QCoreApplication::instance() != nullptr) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    using Exit = void (*)(int);
    static const auto system = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
    if (system == nullptr) ::_exit(status);
    system(status);
    ::_exit(status);  // the system's exit does not return
}

namespace vornic::app {

namespace {

// The toolkit's messages of its platform layer while the application
// object is made: where the display cannot be reached they are its
// reasons (a plugin "found but not loaded"), which the one line replaces;
// where it can, they are passed on as they came.
struct HeldMessage {
    QtMsgType type;
    std::string category, file, function;
    int line;
    QString text;
};
std::mutex gHeldLock;
std::vector<HeldMessage> gHeld;
QtMessageHandler gPrevious = nullptr;

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (gPrevious != nullptr) {
        gPrevious(type, context, text);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

QString unreachableDisplay() {
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!x11.isEmpty()) return QStringLiteral("cannot reach the X display %1").arg(QString::fromLocal8Bit(x11));
    if (!wayland.isEmpty())
        return QStringLiteral("cannot reach the Wayland display %1").arg(QString::fromLocal8Bit(wayland));
    return QStringLiteral("cannot reach a display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

void whileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The toolkit names its platform once one is up: a fatal message
    // before that is its failure to reach the display.
    if (type == QtFatalMsg && QGuiApplication::platformName().isEmpty()) {
        std::fprintf(stderr, "vornic: %s\n", qPrintable(unreachableDisplay()));
        std::fflush(stderr);
        ::_exit(1);
    }
    const char* category = context.category != nullptr ? context.category : "";
    if (type != QtFatalMsg && std::string_view(category).starts_with("qt.qpa")) {
        const std::lock_guard hold(gHeldLock);
        gHeld.push_back({type, category, context.file != nullptr ? context.file : "",
                         context.function != nullptr ? context.function : "", context.line, text});
        return;
    }
    passOn(type, context, text);
}

}  // namespace

DisplayStart::DisplayStart() : previous_(qInstallMessageHandler(whileStarting)) { gPrevious = previous_; }

DisplayStart::~DisplayStart() {
    qInstallMessageHandler(previous_);
    std::vector<HeldMessage> held;
    {
        const std::lock_guard hold(gHeldLock);
        held.swap(gHeld);
    }
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
        passOn(m.type, context, m.text);
    }
}

}  // namespace vornic::app
