// The second launch's hand-off: a launch finding a running program gives it
// its paths (absolute) and is told to exit; finding none, it becomes the
// running program; a socket left behind by a crash is taken over. Only one
// launch at a time becomes the running program, however they meet it: not
// answering, ending, or not there yet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include "../WaitFor.h"
#include "app/documents/DocumentHandOff.h"

namespace vornic::app {
namespace {

using testing::kHangCeilingMs;
using testing::waitFor;
using Launch = DocumentHandOff::Launch;

QString uniqueName(const char* what) {
    return QString("vornic-test-%1-%2").arg(::getpid()).arg(what);
}

// The lock files that the names leave beside their sockets (the program
// never removes its own) go once the tests have ended.
class HandOffLocksGo : public ::testing::Environment {
public:
    void TearDown() override {
        QDir temp = QDir::temp();
        for (const QString& lock : temp.entryList({uniqueName("*") + ".lock"}, QDir::Files | QDir::Hidden)) {
            temp.remove(lock);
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
    const QStringList others = {DocumentHandOff::ServerNameFor("xcb", ":91"),
                                DocumentHandOff::ServerNameFor("wayland", "wayland-0"),
                                DocumentHandOff::ServerNameFor("offscreen", ""), DocumentHandOff::ServerNameFor("", "")};
    for (const QString& other : others) EXPECT_NE(x0, other);
    EXPECT_FALSE(DocumentHandOff::ServerNameFor("xcb", "host/../x:1.0").contains('/')) << "the name is a file name";
    EXPECT_TRUE(DocumentHandOff::DefaultServerName().contains("offscreen")) << DocumentHandOff::DefaultServerName().toStdString();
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
    const QString name = uniqueName("stale");
    // A socket file with nobody listening, as a killed program leaves it.
    const QString path = QDir::temp().filePath(name);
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

}  // namespace
}  // namespace vornic::app
