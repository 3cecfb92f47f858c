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
//
// Not every road down is an exit. While the application object is made,
// the web engine has the GL driver choose a configuration on the display,
// and the driver reads through the reply that a dead connection never
// gave (a SIGSEGV); a write to the dead socket before the engine ignores
// SIGPIPE ends the process by that signal. What the toolkit's state is at
// that moment no one can say, so the program keeps a watch of its own: a
// second connection to the display, made before the toolkit's, on which
// the program asks the server whether it is there only when something has
// gone wrong. A fault, a SIGPIPE, an exit with a failing status, the
// toolkit's word that its connection broke, or the X library's report of a
// failed connection is the display's end where the server does not answer
// and the watch's connection ends instead (the server is ending, or the
// forward that carried it): the program says so in one line, in place of
// what the toolkit and the X library would say, and ends with status 1. Anything else takes its course: a fault of the
// program's own still ends it as a crash, under the action it had before
// the watch (the sanitizer's, in its build).
#include "ProgramEnd.h"

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vornic::app {

namespace {

// The watch's own connection, its socket (-1 where there is no watch), and
// the line said where the display went, made before any signal can ask
// for it. The connection is held to the end and never closed: a look from
// a signal handler could otherwise use whatever took its socket's number.
xcb_connection_t* gWatchConnection = nullptr;
std::atomic<int> gWatch{-1};
char gLostLine[256];
size_t gLostLength = 0;
std::atomic<bool> gLostSaid{false};

// Whether the display is gone is asked of the server on the watch's
// connection, which the X library never uses after connecting: a request
// whose reply is cheap, then a wait for the reply (the server is there and
// serves) or for the connection's end (it is gone). A server that is
// ending serves no request, so no reply comes; it closes its clients one
// by one, the watch's in its turn, which may be seconds after the
// toolkit's where the toolkit's connection took a lower slot and other
// clients lie between, and a forward drops its connections one by one. No
// fixed wait could tell those moments from a display that is there.
//
// A reply can be held back with the display there: while another client
// holds the server grabbed (it lets go), while the server is stopped
// (then the toolkit waits too), and while the toolkit's own connection
// holds it (the toolkit grabs the server for a moment as it makes a
// window): a fault in that moment would wait for good. The ceiling ends
// only such a wait, and takes the display as there; an ending server
// reaches the watch's slot long before it.
constexpr int kAnswerCeilingMs = 30000;

// The request the watch sends: GetInputFocus, four bytes, its length
// (one unit of four bytes) in the byte order the connection was opened in,
// the machine's own. The server's answers come in units of 32 bytes (the
// reply, and any event it sends every client, such as a change of the
// keyboard's mapping); a reply begins with 1.
constexpr uint8_t kGetInputFocus = 43;
constexpr size_t kUnit = 32;

// What is known and the asking's state: "gone" once known stays so; a
// unit of the server's answer read in part is kept for the next ask. One
// thread asks at a time (gAsker holds its thread's id); the others wait
// for it, and for its answer where that is "gone".
std::atomic<bool> gGone{false};
std::atomic<pid_t> gAsker{0};
uint8_t gUnit[kUnit];
size_t gUnitFill = 0;

// The watched signals, blocked on the thread that asks, so that none
// arrives on it mid-ask: it waits until the answer is in.
sigset_t watchedSignalSet() noexcept;

// Milliseconds on the monotonic clock.
int64_t nowMs() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for one of the events on the watch's socket, up to the moment
// `until`: the events that came, 0 where the moment came first.
short waitOnWatch(int watch, short events, int64_t until) noexcept {
    for (;;) {
        const int64_t left = until - nowMs();
        if (left <= 0) return 0;
        pollfd look{watch, events, 0};
        const int ready = ::poll(&look, 1, static_cast<int>(left));
        if (ready > 0) return look.revents;
        if (ready < 0 && errno != EINTR) return POLLERR;
    }
}

// Asks the server once, with the asking held: sends the request, then
// reads the server's units until a reply (true), or the connection's end
// (false). A wait past the ceiling is taken for an answer; the reply it
// left behind answers the next ask, whose own waits behind it.
bool serverAnswers(int watch) noexcept {
    const int64_t until = nowMs() + kAnswerCeilingMs;
    uint8_t request[4] = {kGetInputFocus, 0, 0, 0};
    const uint16_t units = 1;
    std::memcpy(request + 2, &units, sizeof units);
    for (size_t sent = 0; sent < sizeof request;) {
        const ssize_t n = ::send(watch, request + sent, sizeof request - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const short came = waitOnWatch(watch, POLLOUT, until);
            if (came == 0) return true;
            if ((came & POLLOUT) == 0) return false;
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    for (;;) {
        const ssize_t n = ::recv(watch, gUnit + gUnitFill, kUnit - gUnitFill, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n > 0) {
            gUnitFill += static_cast<size_t>(n);
            if (gUnitFill < kUnit) continue;
            gUnitFill = 0;
            if (gUnit[0] == 1) return true;
            continue;  // an event sent to every client: the reply is behind it
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // Data and the end are both read: the end shows as a read of none.
        const short came = waitOnWatch(watch, POLLIN | POLLRDHUP, until);
        if (came == 0) return true;
    }
}

// Whether the display went, asked of the server (see above). Safe in a
// signal handler and from several threads at once.
bool displayGone() noexcept {
    const int watch = gWatch.load(std::memory_order_relaxed);
    if (watch < 0) return false;
    if (gGone.load()) return true;
    const int saved = errno;
    sigset_t watched = watchedSignalSet(), before;
    ::pthread_sigmask(SIG_BLOCK, &watched, &before);
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    // A thread that finds the asking held by itself came here from the
    // handler of some other signal mid-ask: it cannot wait for itself, and
    // takes what is known. Another waits its turn, and asks anew where the
    // last answer was "there".
    while (gAsker.load() != self && !gGone.load()) {
        pid_t free = 0;
        if (gAsker.compare_exchange_strong(free, self)) {
            if (!gGone.load() && !serverAnswers(watch)) gGone.store(true);
            gAsker.store(0);
            break;
        }
        const timespec pace{0, 1000000};  // the pace of the waiting: a millisecond
        ::nanosleep(&pace, nullptr);
    }
    const bool gone = gGone.load();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
    return gone;
}

// Says that the display went (once, whichever thread comes first) and ends
// with status 1. Safe in a signal handler; the callers that may use stdio
// flush it first.
[[noreturn]] void endForLostDisplay() noexcept {
    if (!gLostSaid.exchange(true)) {
        const ssize_t written = ::write(STDERR_FILENO, gLostLine, gLostLength);
        (void)written;  // nothing is left to tell a failed write to
    }
    ::_exit(1);
}

// The signals a gone display can end the process by, and the action each
// had before the watch took it: the one a signal not of the display is
// given back to. The web engine, once it starts, sets SIGPIPE to be
// ignored (a write to a gone display then fails, and the X library's end
// comes instead) and leaves the other two to the watch.
constexpr int kWatchedSignals[] = {SIGSEGV, SIGBUS, SIGPIPE};
struct sigaction gBefore[std::size(kWatchedSignals)];

sigset_t watchedSignalSet() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kWatchedSignals) sigaddset(&set, signal);
    return set;
}

void onSignal(int signal, siginfo_t* info, void*) {
    if (displayGone()) endForLostDisplay();
    const int saved = errno;
    for (size_t i = 0; i < std::size(kWatchedSignals); ++i)
        if (kWatchedSignals[i] == signal) ::sigaction(signal, &gBefore[i], nullptr);
    // A fault the kernel raised comes again as the instruction runs again,
    // now under the action from before; a SIGPIPE or a signal sent by
    // someone is sent again, and arrives once this handler has returned.
    if (signal == SIGPIPE || info == nullptr || info->si_code <= 0) ::raise(signal);
    errno = saved;
}

// Takes the watched signals. One the program ignores stays ignored.
void takeSignals() {
    struct sigaction ours {};
    ours.sa_sigaction = onSignal;
    // On the alternate stack where the thread has one (the sanitizer gives
    // its threads one): a stack overflow leaves no room on the thread's own.
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    for (size_t i = 0; i < std::size(kWatchedSignals); ++i) {
        ::sigaction(kWatchedSignals[i], nullptr, &gBefore[i]);
        const bool ignored = (gBefore[i].sa_flags & SA_SIGINFO) == 0 && gBefore[i].sa_handler == SIG_IGN;
        if (!ignored) ::sigaction(kWatchedSignals[i], &ours, nullptr);
    }
}

QtMessageHandler gBeforeWatch = nullptr;

// Whether the program draws on an X display, and so keeps a watch of it.
bool gWatchWanted = false;

// Makes the watch's connection, where the server takes it. Until it is
// made, the display is taken as there: the toolkit's words and the X
// library's are passed on, and a fault is a fault.
void connectWatch() {
    xcb_connection_t* watch = ::xcb_connect(nullptr, nullptr);
    if (::xcb_connection_has_error(watch) != 0) {
        ::xcb_disconnect(watch);
        return;
    }
    gWatchConnection = watch;
    gWatch = ::xcb_get_file_descriptor(watch);
}

// The toolkit's messages while the display is watched. Its word that its
// X connection broke (from its event loop, or from the X library's error
// handler, which then prints a report of its own and exits) is looked at:
// where the display went, the one line takes the place of both. Only its
// word, for no other message may wait on a display that is there.
void whileWatched(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")) && displayGone()) {
        std::fflush(stdout);
        std::fflush(stderr);
        endForLostDisplay();
    }
    if (gBeforeWatch != nullptr) gBeforeWatch(type, context, text);
}

}  // namespace

void WatchDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* named = std::getenv("QT_QPA_PLATFORM");
    const std::string_view platform = named != nullptr ? named : "";
    // The toolkit tries the platforms named one after another, each
    // perhaps with options after a colon.
    bool namesX = platform.empty();
    for (size_t at = 0; at <= platform.size() && !namesX;) {
        const size_t end = std::min(platform.find(';', at), platform.size());
        const std::string_view name = platform.substr(at, end - at);
        namesX = name.substr(0, name.find(':')) == "xcb";
        at = end + 1;
    }
    if (display == nullptr || *display == '\0' || !namesX) return;
    const int length = std::snprintf(gLostLine, sizeof gLostLine, "vornic: lost the X display %s\n", display);
    gLostLength = std::min(static_cast<size_t>(std::max(length, 1)), sizeof gLostLine - 1);
    gLostLine[gLostLength - 1] = '\n';
    // Where the display cannot be reached, neither can the toolkit, and
    // the display start says so. Where it can, a failed connection was
    // cut as it was made, and is made again once the toolkit is connected
    // (see the display start's end).
    gWatchWanted = true;
    connectWatch();
    gBeforeWatch = qInstallMessageHandler(whileWatched);
    takeSignals();
}

}  // namespace vornic::app

extern "C" void exit(int status) noexcept {
    if (QCoreApplication::instance() != nullptr) {
        std::fflush(stdout);
        std::fflush(stderr);
        // The toolkit's end or the X library's, with no word before it
        // that the watch looked at: where the display went, the one line
        // says so.
        if (status != 0 && vornic::app::displayGone()) vornic::app::endForLostDisplay();
        ::_exit(status);
    }
    using Exit = void (*)(int);
    static const auto system = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
    if (system == nullptr) ::_exit(status);
    system(status);
    ::_exit(status);  // the system's exit does not return
}

// The X library's report where a connection of its fails, which it prints
// before its exit (the toolkit's own handler says that its connection
// broke, then hands over to it; a connection the toolkit has not yet
// given its handler has the report alone). The executable's definition is
// the one the library and the toolkit bind to: where the display went,
// the one line takes the report's place.
struct _XDisplay;
extern "C" int _XDefaultIOError(_XDisplay* display) {
    if (vornic::app::displayGone()) {
        std::fflush(stdout);
        std::fflush(stderr);
        vornic::app::endForLostDisplay();
    }
    using Report = int (*)(_XDisplay*);
    static const auto library = reinterpret_cast<Report>(::dlsym(RTLD_NEXT, "_XDefaultIOError"));
    if (library == nullptr) ::_exit(1);
    return library(display);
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
    // before that is its failure to reach the display. Where the watch had
    // reached it and it is gone now, it went while the toolkit started
    // (before or after the toolkit's own connection): it was lost.
    if (type == QtFatalMsg && QGuiApplication::platformName().isEmpty()) {
        if (displayGone()) {
            std::fflush(stdout);
            std::fflush(stderr);
            endForLostDisplay();
        }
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
    // The watch is on the X display; a toolkit that took another platform
    // draws on none of it.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        gWatch = -1;
    } else if (gWatchWanted && gWatch < 0) {
        // The toolkit reached the display that the watch could not: an X
        // server resets when its last client leaves, and closes with its
        // clients a connection still being set up (the watch's, made while
        // another program's was the only one), then takes the next (the
        // toolkit's). Now that the toolkit is one of its clients, the
        // server cannot reset under the watch. Where it still does not take
        // the watch (the display went meanwhile, or takes no more clients),
        // the program goes on without one.
        connectWatch();
    }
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
