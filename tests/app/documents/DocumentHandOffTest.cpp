// The second launch's hand-off: a launch finding a running program gives it
// its paths (absolute) and is told to exit; finding none, it becomes the
// running program; a socket left behind by a crash is taken over. Only one
// launch at a time becomes the running program, however they meet it: not
// answering, ending, or not there yet. A launch that gives up has nothing
// opened, and ends within its wait whatever the program does. A running
// program whose socket, lock or folder is cleaned away listens again; a
// list larger than a launch sends ends its connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "../WaitFor.h"
#include "HandOffFolders.h"
#include "HandOffProgram.h"
#include "app/documents/DocumentHandOff.h"

namespace vornic::app {
namespace {

using testing::kHangCeilingMs;
using testing::waitFor;
using Launch = DocumentHandOff::Launch;

QString uniqueName(const char* what) { return QString("vornic-test-%1-%2").arg(::getpid()).arg(what); }

// The lock files that the names leave beside their sockets (the program
// never removes its own) go once the tests have ended: from the runtime
// folder, or the user's own in the temporary folder.
class HandOffLocksGo : public ::testing::Environment {
public:
    void TearDown() override {
        QStringList folders = {QDir::temp().filePath(QString("vornic-%1").arg(::geteuid()))};
        if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) folders << qEnvironmentVariable("XDG_RUNTIME_DIR");
        for (const QString& path : folders) {
            QDir folder(path);
            for (const QString& lock : folder.entryList({uniqueName("*") + ".lock"}, QDir::Files | QDir::Hidden))
                folder.remove(lock);
        }
    }
};
::testing::Environment* const kHandOffLocksGo = ::testing::AddGlobalTestEnvironment(new HandOffLocksGo);

TEST(DocumentHandOffTest, ALaterLaunchHandsItsPathsToTheRunningOne) {
    const QString name = uniqueName("handoff");
    DocumentHandOff running(name);
    ASSERT_EQ(running.HandOffOrListen({}), DocumentHandOff::Launch::Running) << "no program yet: this one runs";
    QSignalSpy spy(&running, &DocumentHandOff::DocumentsHandedOver);

    // The later launch blocks until answered, so it runs beside our loop.
    const QStringList paths = {"/abs/one.vnx", "relative dir/two;=.vnx", QString::fromUtf8("caf\xC3\xA9.vnx")};
    auto later = std::async(std::launch::async, [&] {
        DocumentHandOff launch(name);
        return launch.HandOffOrListen(paths);
    });
    ASSERT_TRUE(waitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(later.get(), DocumentHandOff::Launch::HandedOver) << "the later launch exits";
    // Handed on from the event loop, once the socket's callback has returned.
    ASSERT_TRUE(waitFor([&] { return spy.count() == 1; }));
    const QStringList got = spy.at(0).at(0).toStringList();
    EXPECT_EQ(got, QStringList({"/abs/one.vnx", QDir::current().absoluteFilePath("relative dir/two;=.vnx"),
                                QDir::current().absoluteFilePath(QString::fromUtf8("caf\xC3\xA9.vnx"))}));

    // A launch without paths reaches the running program too.
    auto bare = std::async(std::launch::async, [&] { return DocumentHandOff(name).HandToRunningProgram({}); });
    ASSERT_TRUE(waitFor([&] { return bare.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(bare.get());
    ASSERT_TRUE(waitFor([&] { return spy.count() == 2; }));
    EXPECT_TRUE(spy.at(1).at(0).toStringList().isEmpty());
}

TEST(DocumentHandOffTest, LaunchesOnOtherDisplaysMeetOtherPrograms) {
    const QString x0 = DocumentHandOff::ServerNameFor("xcb", ":0");
    EXPECT_EQ(x0, DocumentHandOff::ServerNameFor("xcb", ":0"));
    const QStringList others = {
        DocumentHandOff::ServerNameFor("xcb", ":91"), DocumentHandOff::ServerNameFor("wayland", "wayland-0"),
        DocumentHandOff::ServerNameFor("offscreen", ""), DocumentHandOff::ServerNameFor("", "")};
    for (const QString& other : others) EXPECT_NE(x0, other);
    EXPECT_FALSE(DocumentHandOff::ServerNameFor("xcb", "host/../x:1.0").contains('/')) << "the name is a file name";
    EXPECT_TRUE(DocumentHandOff::DefaultServerName().contains("offscreen"))
        << DocumentHandOff::DefaultServerName().toStdString();
}

TEST(DocumentHandOffTest, WithNoProgramRunningTheLaunchRunsItself) {
    const QString name = uniqueName("alone");
    // Nobody listens, so nothing is waited for: with an hour to wait for an
    // answer, the offer still comes back at once, refused. (Off this thread,
    // so a launch that did wait fails the test instead of stalling it.)
    auto refused = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(testsupport::returnsInTime([name, refused] {
        *refused = !DocumentHandOff(name).HandToRunningProgram({"/x.vnx"}, 3'600'000);
    })) << "the launch waited although nobody listens";
    EXPECT_TRUE(*refused);
    DocumentHandOff launch(name);
    EXPECT_TRUE(launch.Listen());
}

TEST(DocumentHandOffTest, ASocketLeftBehindByACrashIsTakenOver) {
    const testing::OwnRuntimeFolder runtime;
    const QString name = uniqueName("stale");
    // A socket file with nobody listening, as a killed program leaves it.
    const QString path = runtime.path() + "/" + name;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray local = path.toLocal8Bit();
    ASSERT_LT(static_cast<size_t>(local.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, local.constData(), static_cast<size_t>(local.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    DocumentHandOff launch(name);
    EXPECT_EQ(launch.HandOffOrListen({"/a.vnx"}), DocumentHandOff::Launch::Running);
    QSignalSpy spy(&launch, &DocumentHandOff::DocumentsHandedOver);
    auto later = std::async(std::launch::async, [&] { return DocumentHandOff(name).HandToRunningProgram({"/b.vnx"}); });
    ASSERT_TRUE(waitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(later.get());
    ASSERT_TRUE(waitFor([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{"/b.vnx"});
}

// A running program that does not answer (its loop is busy: this thread
// waits for the launch) keeps its place: the launch that gives up on it
// says so, and never listens in its stead. The program then answers the
// next launch as before.
TEST(DocumentHandOffTest, ALaunchNeverTakesThePlaceOfAProgramThatDoesNotAnswer) {
    const QString name = uniqueName("silent");
    DocumentHandOff running(name);
    ASSERT_EQ(running.HandOffOrListen({}), Launch::Running);
    QSignalSpy spy(&running, &DocumentHandOff::DocumentsHandedOver);
    auto given = std::async(std::launch::async, [name] {
        DocumentHandOff launch(name);
        const Launch result = launch.HandOffOrListen({"/given.vnx"}, 200);
        return std::make_pair(result, launch.IsListening());
    });
    const auto [result, listening] = given.get();  // no loop turns meanwhile
    EXPECT_EQ(result, Launch::NotAnswered);
    EXPECT_FALSE(listening) << "a second program listens";
    EXPECT_TRUE(running.IsListening());

    auto next = std::async(std::launch::async, [name] { return DocumentHandOff(name).HandOffOrListen({"/next.vnx"}); });
    ASSERT_TRUE(waitFor([&] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(next.get(), Launch::HandedOver);
    ASSERT_TRUE(waitFor([&] { return !spy.isEmpty() && spy.back().at(0).toStringList() == QStringList{"/next.vnx"}; }));
    for (const QList<QVariant>& call : spy)
        EXPECT_EQ(call.at(0).toStringList(), QStringList{"/next.vnx"})
            << "the launch that gave up had its paths opened";
}

// The running program stopped (as by kill -STOP) while a launch waits: the
// launch gives up, saying nothing opened, and the program, once it goes on,
// reads that launch's list but opens none of it; a later launch is handed
// over as ever. The program runs in a process of its own, to be stopped.
TEST(DocumentHandOffTest, ALaunchThatGaveUpOnAStoppedProgramHasNothingOpened) {
    const QString name = uniqueName("stopped");
    QProcess program;
    program.start(QCoreApplication::applicationFilePath(), {testing::kHandOffProgramFlag, name});
    QStringList lines;
    const auto heard = [&](const QString& line, int times) {
        while (program.canReadLine()) lines << QString::fromLocal8Bit(program.readLine()).trimmed();
        return lines.count(line) >= times;
    };
    ASSERT_TRUE(waitFor([&] { return heard("listening", 1) || program.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(lines.contains("listening")) << program.readAllStandardError().toStdString();
    const auto pid = static_cast<pid_t>(program.processId());

    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    EXPECT_EQ(DocumentHandOff(name).HandOffOrListen({"/stopped.vnx"}, 200), Launch::NotAnswered);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_EQ(DocumentHandOff(name).HandOffOrListen({"/next.vnx"}, kHangCeilingMs), Launch::HandedOver);
    // Both lists have reached the program; what it opened is all said by
    // the time it has ended.
    ASSERT_TRUE(waitFor([&] { return heard("arrived", 2) && heard("opened /next.vnx", 1); }));
    program.closeWriteChannel();
    ASSERT_TRUE(waitFor([&] { return program.state() == QProcess::NotRunning; }));
    heard({}, 0);
    EXPECT_EQ(lines.filter("opened").join(" | ").toStdString(), "opened /next.vnx")
        << "a launch that said nothing opened";
}

// A running program of this user's that does its part wrong: it takes the
// connection and never answers, or drops it halfway through the list. The
// launch meeting it ends within its wait, with nothing taken.
enum class Misstep { NeverAnswers, ClosesMidWay };

class MisbehavingProgram {
public:
    MisbehavingProgram(const QString& path, Misstep misstep) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray local = path.toLocal8Bit();
        std::memcpy(addr.sun_path, local.constData(), std::min(sizeof addr.sun_path - 1, size_t(local.size())));
        listening_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::listen(listener_, 16) == 0 && ::pipe2(stop_, O_CLOEXEC) == 0;
        if (listening_) thread_ = std::thread([this, misstep] { run(misstep); });
    }
    ~MisbehavingProgram() {
        if (listening_) {
            (void)::write(stop_[1], "x", 1);
            thread_.join();
            ::close(stop_[0]);
            ::close(stop_[1]);
        }
        ::close(listener_);
    }
    bool listening() const { return listening_; }

private:
    // Waits for fd to be readable, or for the end; false at the end.
    bool readable(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        return fds[1].revents == 0;
    }
    void run(Misstep misstep) {
        std::vector<int> held;
        while (readable(listener_)) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            if (misstep == Misstep::NeverAnswers) {
                held.push_back(connection);
                continue;
            }
            char byte = 0;
            if (readable(connection)) (void)::read(connection, &byte, 1);
            ::close(connection);
        }
        for (const int connection : held) ::close(connection);
    }

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    bool listening_ = false;
    std::thread thread_;
};

TEST(DocumentHandOffTest, ALaunchEndsWithinItsWaitWhateverTheProgramDoes) {
    const testing::OwnRuntimeFolder runtime;
    for (const Misstep misstep : {Misstep::NeverAnswers, Misstep::ClosesMidWay}) {
        SCOPED_TRACE(misstep == Misstep::NeverAnswers ? "never answers" : "closes mid-way");
        const QString name = uniqueName("misstep") + QString::number(static_cast<int>(misstep));
        const MisbehavingProgram program(runtime.path() + "/" + name, misstep);
        ASSERT_TRUE(program.listening());
        // Off this thread, so a launch that never ends fails the test
        // instead of stalling it; the results are shared with the thread.
        auto taken = std::make_shared<std::atomic<int>>(-1);
        ASSERT_TRUE(testsupport::returnsInTime(
            [name, taken] { *taken = DocumentHandOff(name).HandToRunningProgram({"/x.vnx"}, 300); }));
        EXPECT_EQ(*taken, 0) << "taken";

        // The same program holding the lock, as one that is ending: the
        // launch offers again until its wait is over.
        const QByteArray lock = (runtime.path() + "/" + name + ".lock").toLocal8Bit();
        const int lockFd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lockFd, 0);
        ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
        auto launched = std::make_shared<std::atomic<Launch>>(Launch::Running);
        ASSERT_TRUE(testsupport::returnsInTime(
            [name, launched] { *launched = DocumentHandOff(name).HandOffOrListen({"/x.vnx"}, 300); }));
        EXPECT_EQ(*launched, Launch::NotAnswered);
        ::close(lockFd);
    }
}

// A connection to the socket at path, made by hand, for what no launch
// sends; -1 when it cannot be made.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray local = path.toLocal8Bit();
    std::memcpy(addr.sun_path, local.constData(), std::min(sizeof addr.sun_path - 1, size_t(local.size())));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Whether the other end has ended the connection (without waiting).
bool ended(int fd) {
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// The launch of paths, off this thread (the program answers from this
// thread's loop), waited for; its outcome.
Launch launchOf(const QString& name, const QStringList& paths) {
    auto launch = std::async(std::launch::async,
                             [name, paths] { return DocumentHandOff(name).HandOffOrListen(paths, kHangCeilingMs); });
    if (!waitFor([&] { return launch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
        return Launch::NotAnswered;
    return launch.get();
}

// A program holds the lock but has no socket (it is stopped, or stuck, or
// its socket was cleaned away and it has not looked yet). A launch asks no
// one, so it does not say that a program did not answer: past its wait it
// runs on its own and says why; and once the lock goes it listens, so a
// later launch reaches it.
TEST(DocumentHandOffTest, ALockHeldWithNoSocketLeavesTheLaunchRunningOnItsOwn) {
    const testing::OwnRuntimeFolder runtime;
    const QString name = uniqueName("unheard");
    const QByteArray lock = (runtime.path() + "/" + name + ".lock").toLocal8Bit();
    const int lockFd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    DocumentHandOff launch(name);
    EXPECT_EQ(launch.HandOffOrListen({"/x.vnx"}, 300), Launch::Running);
    EXPECT_FALSE(launch.IsListening());
    EXPECT_TRUE(launch.AloneBecause().contains(QString::fromLocal8Bit(lock))) << launch.AloneBecause().toStdString();
    QSignalSpy spy(&launch, &DocumentHandOff::DocumentsHandedOver);
    ::close(lockFd);
    ASSERT_TRUE(waitFor([&] { return launch.IsListening(); }));
    EXPECT_TRUE(launch.AloneBecause().isEmpty());
    EXPECT_EQ(launchOf(name, {"/later.vnx"}), Launch::HandedOver);
    ASSERT_TRUE(waitFor([&] { return spy.count() == 1; }));
}

// A launch in its steps, one by one: it connects and sends its list, is
// asked, and says go when the test tells it to.
class LaunchInSteps {
public:
    LaunchInSteps(const QString& path, const QStringList& paths) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray local = path.toLocal8Bit();
        std::memcpy(addr.sun_path, local.constData(), std::min(sizeof addr.sun_path - 1, size_t(local.size())));
        QByteArray message;
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << paths;
        sent_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                ::send(fd_, message.constData(), size_t(message.size()), MSG_NOSIGNAL) == message.size();
    }
    ~LaunchInSteps() { ::close(fd_); }
    bool sent() const { return sent_; }
    // Whether the program has asked (without waiting).
    bool asked() {
        char byte = 0;
        if (!asked_ && ::recv(fd_, &byte, 1, MSG_DONTWAIT) == 1) asked_ = byte == '?';
        return asked_;
    }
    bool sayGo() { return ::send(fd_, "y", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1; }

private:
    int fd_ = -1;
    bool sent_ = false;
    bool asked_ = false;
};

// The program decides to end while two launches it has asked are still to
// answer. The one that said go before has its paths handed over all the
// same (it was told they open); the one that says go after is told no. The
// program, going on with the paths it took, listens again: a later launch
// reaches it.
TEST(DocumentHandOffTest, AGoSaidBeforeTheProgramStopsIsKeptAndNoneAfter) {
    const testing::OwnRuntimeFolder runtime;
    const QString name = uniqueName("go");
    DocumentHandOff running(name);
    ASSERT_TRUE(running.Listen());
    QSignalSpy spy(&running, &DocumentHandOff::DocumentsHandedOver);
    LaunchInSteps early(runtime.path() + "/" + name, {"/early.vnx"});
    LaunchInSteps late(runtime.path() + "/" + name, {"/late.vnx"});
    ASSERT_TRUE(early.sent() && late.sent());
    ASSERT_TRUE(waitFor([&] { return early.asked() && late.asked(); }));

    ASSERT_TRUE(early.sayGo());
    running.StopListening();
    EXPECT_EQ(running.HandOversDue(), 1) << "the program may end before the early launch's paths open";
    EXPECT_FALSE(late.sayGo()) << "a go after the stop was taken";
    testing::deliverPosted();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{"/early.vnx"});
    EXPECT_EQ(running.HandOversDue(), 0);
    EXPECT_TRUE(running.IsListening()) << "the program goes on without a socket";
    EXPECT_EQ(launchOf(name, {"/next.vnx"}), Launch::HandedOver);
    ASSERT_TRUE(waitFor([&] { return spy.count() == 2; }));
    EXPECT_EQ(spy.at(1).at(0).toStringList(), QStringList{"/next.vnx"});
}

// The program decides to end right as a launch's list arrives, before it
// answers: the launch is refused, not answered and dropped, and becomes the
// next program itself; the ending one hands nothing on.
TEST(DocumentHandOffTest, ALaunchRefusedByAnEndingProgramBecomesTheNextOne) {
    const QString name = uniqueName("ending");
    DocumentHandOff running(name);
    ASSERT_EQ(running.HandOffOrListen({}), Launch::Running);
    QSignalSpy spy(&running, &DocumentHandOff::DocumentsHandedOver);
    QObject::connect(&running, &DocumentHandOff::HandOverArrived, &running, [&] { running.StopListening(); });
    auto later = std::async(std::launch::async, [name] {
        DocumentHandOff launch(name);
        const Launch result = launch.HandOffOrListen({"/later.vnx"}, kHangCeilingMs);
        return std::make_pair(result, launch.IsListening());
    });
    ASSERT_TRUE(waitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto [result, listening] = later.get();
    EXPECT_EQ(result, Launch::Running);
    EXPECT_TRUE(listening);
    EXPECT_FALSE(running.IsListening());
    testing::deliverPosted();
    EXPECT_EQ(spy.count(), 0) << "the ending program opens what it refused";
}

// Ten launches at once with no program running: exactly one becomes the
// program (and answers from its own thread's loop), the nine others hand
// their paths to it.
TEST(DocumentHandOffTest, TenLaunchesAtOnceMakeOneProgram) {
    const QString name = uniqueName("ten");
    constexpr int kLaunches = 10;
    struct Outcome {
        Launch launch = Launch::NotAnswered;
        QStringList received;
    };
    std::vector<Outcome> outcomes(kLaunches);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < kLaunches; ++i) {
        threads.emplace_back(QThread::create([&, i] {
            Outcome& out = outcomes[static_cast<size_t>(i)];
            DocumentHandOff launch(name);
            out.launch = launch.HandOffOrListen({QString("/doc%1.vnx").arg(i)}, kHangCeilingMs);
            if (out.launch != Launch::Running) return;
            QObject::connect(&launch, &DocumentHandOff::DocumentsHandedOver,
                             [&out](const QStringList& paths) { out.received << paths; });
            waitFor([&] { return out.received.size() == kLaunches - 1; });
        }));
        threads.back()->start();
    }
    for (auto& thread : threads) ASSERT_TRUE(thread->wait(kHangCeilingMs));
    QStringList handedOver;
    QStringList received;
    int running = 0;
    for (int i = 0; i < kLaunches; ++i) {
        const Outcome& out = outcomes[static_cast<size_t>(i)];
        running += out.launch == Launch::Running;
        if (out.launch == Launch::HandedOver) handedOver << QString("/doc%1.vnx").arg(i);
        received << out.received;
    }
    EXPECT_EQ(running, 1);
    EXPECT_EQ(handedOver.size(), kLaunches - 1);
    handedOver.sort();
    received.sort();
    EXPECT_EQ(received, handedOver) << "each launch that exits had its paths taken, once";
}

// What a process of the user's may send that no launch does: a count or a
// length far past any command line. The program reserves nothing for it,
// ends that connection, and goes on handing over.
TEST(DocumentHandOffTest, AListLargerThanALaunchSendsEndsItsConnection) {
    const testing::OwnRuntimeFolder runtime;
    const QString name = uniqueName("huge");
    DocumentHandOff running(name);
    ASSERT_TRUE(running.Listen());
    QSignalSpy spy(&running, &DocumentHandOff::DocumentsHandedOver);
    QSignalSpy arrived(&running, &DocumentHandOff::HandOverArrived);
    const auto word = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    const struct {
        const char* what;
        QByteArray sent;
    } cases[] = {
        {"a count of 0x7ffffffe", word(0x7ffffffe)},
        {"one path more than a launch sends", word(DocumentHandOff::kMostPaths + 1)},
        {"a path of 0x7ffffffe bytes", word(1) + word(0x7ffffffe) + QByteArray(64, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = connectTo(runtime.path() + "/" + name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, c.sent.constData(), size_t(c.sent.size()), MSG_NOSIGNAL), c.sent.size());
        EXPECT_TRUE(waitFor([&] { return ended(fd); })) << "the connection was kept";
        ::close(fd);
        const QString path = QString("/after-%1.vnx").arg(spy.count());
        EXPECT_EQ(launchOf(name, {path}), Launch::HandedOver);
        ASSERT_TRUE(waitFor([&] { return !spy.isEmpty() && spy.back().at(0).toStringList() == QStringList{path}; }));
    }
    EXPECT_EQ(arrived.count(), spy.count()) << "a list too large arrived";

    // A launch with more than a program reads does not offer them: it runs
    // on its own, and says why.
    QStringList many;
    for (quint32 i = 0; i <= DocumentHandOff::kMostPaths; ++i) many << "/p";
    DocumentHandOff launch(name);
    EXPECT_EQ(launch.HandOffOrListen(many), Launch::Running);
    EXPECT_FALSE(launch.IsListening());
    EXPECT_TRUE(launch.AloneBecause().contains("more than a launch hands over")) << launch.AloneBecause().toStdString();
    EXPECT_EQ(arrived.count(), spy.count()) << "the running program was offered the long list";
}

// A temporary folder that is missing ($TMPDIR names it): the launch runs on
// its own, names that folder, and makes nothing at the root.
TEST(DocumentHandOffTest, AMissingTemporaryFolderIsNamedAndNothingIsMadeAtTheRoot) {
    const QTemporaryDir parent;
    const QString missing = parent.path() + "/gone";
    const testing::EnvironmentFor temp("TMPDIR", missing.toLocal8Bit());
    const testing::EnvironmentFor runtime("XDG_RUNTIME_DIR", {});
    const QString atRoot = QString("/vornic-%1").arg(::geteuid());
    const bool thereBefore = QFileInfo::exists(atRoot);
    DocumentHandOff launch(uniqueName("notemp"));
    EXPECT_EQ(launch.HandOffOrListen({}), Launch::Running);
    EXPECT_FALSE(launch.IsListening());
    EXPECT_TRUE(launch.AloneBecause().contains(missing)) << launch.AloneBecause().toStdString();
    if (!thereBefore) {
        EXPECT_FALSE(QFileInfo::exists(atRoot)) << "made at the root";
    }
}

// The running program's place cleaned while it runs, as a cleaner of old
// files or a new login does. It listens again, where a launch now looks,
// and a launch reaches it. A launch that comes while only the socket is
// gone (the lock still held) waits for it rather than giving up.
TEST(DocumentHandOffTest, ARunningProgramListensAgainWhereItsPlaceWasCleaned) {
    enum class Clean { Socket, SocketAndLock, RuntimeFolderMadeAgain, UsersFolder };
    const struct {
        const char* what;
        Clean clean;
    } cases[] = {
        {"the socket removed", Clean::Socket},
        {"the socket and the lock removed", Clean::SocketAndLock},
        {"the runtime folder removed and made again", Clean::RuntimeFolderMadeAgain},
        {"the user's folder in the temporary folder removed", Clean::UsersFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir temp;
        const testing::EnvironmentFor tmpdir("TMPDIR", temp.path().toLocal8Bit());
        const QString runtimePath = temp.path() + "/run";
        ASSERT_EQ(::mkdir(runtimePath.toLocal8Bit().constData(), 0700), 0);
        const testing::EnvironmentFor runtime(
            "XDG_RUNTIME_DIR", c.clean == Clean::UsersFolder ? std::nullopt : std::optional(runtimePath.toLocal8Bit()));
        const QString folder =
            c.clean == Clean::UsersFolder ? temp.path() + QString("/vornic-%1").arg(::geteuid()) : runtimePath;
        const QString name = uniqueName("cleaned");
        const QString socket = folder + "/" + name;
        DocumentHandOff running(name);
        ASSERT_TRUE(running.Listen());
        QSignalSpy spy(&running, &DocumentHandOff::DocumentsHandedOver);
        struct stat before {};
        ASSERT_EQ(::stat(socket.toLocal8Bit().constData(), &before), 0);

        switch (c.clean) {
            case Clean::Socket:
                ASSERT_TRUE(QFile::remove(socket));
                break;
            case Clean::SocketAndLock:
                ASSERT_TRUE(QFile::remove(socket) && QFile::remove(socket + ".lock"));
                break;
            case Clean::RuntimeFolderMadeAgain:
            case Clean::UsersFolder:
                ASSERT_TRUE(QDir(folder).removeRecursively());
                if (c.clean == Clean::RuntimeFolderMadeAgain) {
                    ASSERT_EQ(::mkdir(runtimePath.toLocal8Bit().constData(), 0700), 0);
                }
                break;
        }
        // With the lock gone, a launch before the program listens again
        // would become a program itself: it comes once the socket is back.
        if (c.clean != Clean::Socket) {
            ASSERT_TRUE(waitFor([&] {
                struct stat now {};
                return ::stat(socket.toLocal8Bit().constData(), &now) == 0 && S_ISSOCK(now.st_mode);
            })) << "the program did not listen again";
        }
        EXPECT_EQ(launchOf(name, {"/reached.vnx"}), Launch::HandedOver);
        ASSERT_TRUE(waitFor([&] { return spy.count() == 1; }));
        EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{"/reached.vnx"});
        EXPECT_TRUE(running.IsListening());
        running.StopListening();
        EXPECT_FALSE(QFileInfo::exists(socket)) << "the socket made again stays after the end";
    }
}

}  // namespace
}  // namespace vornic::app
