// The second launch's hand-off: a launch finding a running program gives it
// its paths (absolute) and is told to exit; finding none, it becomes the
// running program; a socket left behind by a crash is taken over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>

#include "../WaitFor.h"
#include "app/documents/DocumentHandOff.h"

namespace vornic::app {
namespace {

using testing::waitFor;

QString uniqueName(const char* what) {
    return QString("vornic-test-%1-%2").arg(::getpid()).arg(what);
}

TEST(DocumentHandOffTest, ALaterLaunchHandsItsPathsToTheRunningOne) {
    const QString name = uniqueName("handoff");
    DocumentHandOff running(name);
    ASSERT_FALSE(running.HandOffOrListen({})) << "no program yet: this one runs";
    QSignalSpy spy(&running, &DocumentHandOff::DocumentsHandedOver);

    // The later launch blocks until answered, so it runs beside our loop.
    const QStringList paths = {"/abs/one.vnx", "relative dir/two;=.vnx", QString::fromUtf8("caf\xC3\xA9.vnx")};
    auto later = std::async(std::launch::async, [&] {
        DocumentHandOff launch(name);
        return launch.HandOffOrListen(paths);
    });
    ASSERT_TRUE(waitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(later.get()) << "the later launch exits";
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
    EXPECT_FALSE(launch.HandOffOrListen({"/a.vnx"}));
    QSignalSpy spy(&launch, &DocumentHandOff::DocumentsHandedOver);
    auto later = std::async(std::launch::async, [&] { return DocumentHandOff(name).HandToRunningProgram({"/b.vnx"}); });
    ASSERT_TRUE(waitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(later.get());
    ASSERT_TRUE(waitFor([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{"/b.vnx"});
}

}  // namespace
}  // namespace vornic::app
