// The hand-off against another user of the machine (uid 4002), whose
// processes the test forks as root: whatever that user makes where the
// socket and its lock could be, a launch hands it no path and is not kept
// from running; a socket in a place that is not the user's alone is not
// used; the program takes no paths from that user; and, at its end, it
// removes no socket of that user's put where its own was.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../WaitFor.h"
#include "HandOffFolders.h"
#include "app/documents/DocumentHandOff.h"

namespace vornic::app {
namespace {

using testing::EnvironmentFor;
using testing::kHangCeilingMs;
using testing::waitFor;
using Launch = DocumentHandOff::Launch;

constexpr uid_t kOtherUser = 4002;

QString otherUserName(const char* what) { return QString("vornic-test-%1-%2").arg(::getpid()).arg(what); }

bool bindAt(int fd, const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// A process of the other user's, forked from the test. What it does first:
// renames (moves) as that user; then what it makes: folders open to all; sockets that answer every connection at once
// with the answer bytes of both the old and the new hand-off, and count what they are sent; locks open to all, held.
// Sockets "bound first" are bound while still root (in a folder only root may write in) and listen as the other user.
// It runs until stopped, and then says how many bytes it got.
struct OtherUsersMaking {
    std::vector<std::string> folders;
    std::vector<std::string> sockets;
    std::vector<std::string> boundFirst;
    std::vector<std::string> locks;
    std::vector<std::pair<std::string, std::string>> moves;
};

class OtherUsersProcess {
public:
    // False, with why, when the other user cannot be made here.
    bool Start(const OtherUsersMaking& making, std::string& why) {
        if (::geteuid() != 0) {
            why = "only root can act as another user";
            return false;
        }
        int report[2];
        int control[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0) return false;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            ::close(control[1]);
            run(making, report[1], control[0]);  // never returns
        }
        ::close(report[1]);
        ::close(control[0]);
        pid_ = pid;
        report_ = report[0];
        control_ = control[1];
        char ready = 0;
        if (pid < 0 || ::read(report_, &ready, 1) != 1 || ready != 'r') {
            why = "the other user's process could not be made (setresuid or its sockets refused)";
            Stop();
            return false;
        }
        return true;
    }
    // Ends the process; what its sockets were sent, in bytes (-1 unknown).
    long Stop() {
        if (pid_ <= 0) return -1;
        ::close(control_);
        long received = -1;
        if (::read(report_, &received, sizeof received) != sizeof received) received = -1;
        ::close(report_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return received;
    }
    ~OtherUsersProcess() { Stop(); }

private:
    // In the child: only system calls, no allocation (the test's threads
    // may hold the allocator's locks at the fork).
    [[noreturn]] static void run(const OtherUsersMaking& making, int report, int control) {
        constexpr size_t kMost = 32;
        pollfd fds[kMost];
        size_t count = 0;
        fds[count++] = {control, POLLIN, 0};
        size_t listeners = 0;
        const auto fail = [report] {
            (void)::write(report, "x", 1);
            ::_exit(1);
        };
        for (const std::string& path : making.boundFirst) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || !bindAt(fd, path)) fail();
            fds[count++] = {fd, POLLIN, 0};
        }
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            fail();
        ::umask(0);
        for (const auto& [from, to] : making.moves)
            if (::rename(from.c_str(), to.c_str()) != 0) fail();
        for (const std::string& path : making.folders)
            if (::mkdir(path.c_str(), 0777) != 0) fail();
        for (const std::string& path : making.sockets) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || !bindAt(fd, path)) fail();
            fds[count++] = {fd, POLLIN, 0};
        }
        listeners = count;
        for (size_t i = 1; i < listeners; ++i)
            if (::listen(fds[i].fd, 16) != 0) fail();
        for (const std::string& path : making.locks) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) fail();
        }
        (void)::write(report, "r", 1);
        long received = 0;
        for (;;) {
            if (::poll(fds, count, -1) < 0) continue;
            if (fds[0].revents != 0) break;  // stopped
            for (size_t i = 1; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                if (i < listeners) {
                    const int client = ::accept(fds[i].fd, nullptr, nullptr);
                    if (client < 0) continue;
                    (void)::send(client, "k?", 2, MSG_NOSIGNAL);
                    if (count < kMost) {
                        fds[count++] = {client, POLLIN, 0};
                    } else {
                        ::close(client);
                    }
                    continue;
                }
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    received += n;
                    // Says go too, for a launch that waits for it.
                    (void)::send(fds[i].fd, "y", 1, MSG_NOSIGNAL);
                } else {
                    ::close(fds[i].fd);
                    fds[i] = fds[--count];
                    --i;
                }
            }
        }
        (void)::write(report, &received, sizeof received);
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int report_ = -1;
    int control_ = -1;
};

// A temporary folder as the shared one is (open to all, sticky), in place
// of the system's while this lives, with no runtime folder: the user's own
// folder is then its "vornic-" and the user's number.
class SharedTemporaryFolder {
public:
    SharedTemporaryFolder() : temp_("TMPDIR", folder_.path().toLocal8Bit()), runtime_("XDG_RUNTIME_DIR", {}) {
        ::chmod(folder_.path().toLocal8Bit().constData(), 01777);
    }
    std::string path(const QString& name) const { return (folder_.path() + "/" + name).toStdString(); }
    QString usersFolder() const { return folder_.path() + QString("/vornic-%1").arg(::geteuid()); }

private:
    QTemporaryDir folder_;
    EnvironmentFor temp_;
    EnvironmentFor runtime_;
};

// The other user makes a socket and a held lock at every place a launch
// could look for them: the shared temporary folder itself, and the user's
// own folder's name in it, which the other user takes first. A launch hands
// them nothing, and runs at once, on its own.
TEST(DocumentHandOffOtherUserTest, AnotherUsersSocketAndLockNeitherTakeNorKeepALaunch) {
    const SharedTemporaryFolder temp;
    const QString name = otherUserName("taken");
    const std::string own = temp.usersFolder().toStdString();
    OtherUsersProcess other;
    std::string why;
    if (!other.Start({{own},
                      {temp.path(name), own + "/" + name.toStdString()},
                      {},
                      {temp.path(name + ".lock"), own + "/" + name.toStdString() + ".lock"},
                      {}},
                     why))
        GTEST_SKIP() << why;

    // Off this thread, so a launch that waits for good fails the test
    // instead of stalling it; the results are shared with the thread.
    auto taken = std::make_shared<std::atomic<bool>>(true);
    ASSERT_TRUE(testsupport::returnsInTime(
        [name, taken] { *taken = DocumentHandOff(name).HandToRunningProgram({"/plans.vnx"}, kHangCeilingMs); }));
    EXPECT_FALSE(*taken) << "another user's socket took the paths";
    struct Outcome {
        std::atomic<Launch> launch{Launch::HandedOver};
        std::atomic<bool> listening{true};
    };
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(testsupport::returnsInTime([name, outcome] {
        DocumentHandOff launch(name);
        outcome->launch = launch.HandOffOrListen({"/plans.vnx"});
        outcome->listening = launch.IsListening();
    })) << "the launch waited on another user's lock";
    EXPECT_EQ(outcome->launch, Launch::Running) << "the launch did not run";
    EXPECT_FALSE(outcome->listening) << "the launch listens in a folder another user owns";
    EXPECT_EQ(other.Stop(), 0) << "the other user received bytes of the launch";
}

// Where the socket lies: the runtime folder only when it is the user's alone
// (owned, not open to others' writes, a folder and no link to one); else
// the user's own folder in the temporary folder, made for the user alone,
// and only if it is that; else nowhere (the launch runs on its own).
TEST(DocumentHandOffOtherUserTest, TheSocketLiesOnlyWhereTheUserAloneReachesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    enum class Runtime { None, Own, Others, OpenToAll, Link };
    enum class UsersFolder { Absent, Others, OpenToAll, Link };
    enum class Expected { InRuntime, InUsersFolder, Nowhere };
    struct Case {
        const char* what;
        Runtime runtime;
        UsersFolder usersFolder;
        Expected expected;
    };
    const Case cases[] = {
        {"a runtime folder of the user's alone", Runtime::Own, UsersFolder::Absent, Expected::InRuntime},
        {"a runtime folder of another user's", Runtime::Others, UsersFolder::Absent, Expected::InUsersFolder},
        {"a runtime folder open to all", Runtime::OpenToAll, UsersFolder::Absent, Expected::InUsersFolder},
        {"a runtime folder that is a link", Runtime::Link, UsersFolder::Absent, Expected::InUsersFolder},
        {"no runtime folder, the user's folder not made yet", Runtime::None, UsersFolder::Absent,
         Expected::InUsersFolder},
        {"the user's folder another user's", Runtime::None, UsersFolder::Others, Expected::Nowhere},
        {"the user's folder open to all", Runtime::None, UsersFolder::OpenToAll, Expected::Nowhere},
        {"the user's folder a link to one of the user's", Runtime::None, UsersFolder::Link, Expected::Nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SharedTemporaryFolder temp;
        const QString runtimePath = QString::fromStdString(temp.path("run"));
        const QString elsewhere = QString::fromStdString(temp.path("elsewhere"));
        ASSERT_EQ(::mkdir(elsewhere.toLocal8Bit().constData(), 0700), 0);
        const auto makeFolder = [&](const QString& path, mode_t mode, uid_t owner) {
            const QByteArray local = path.toLocal8Bit();
            ASSERT_EQ(::mkdir(local.constData(), 0700), 0);
            ASSERT_EQ(::chmod(local.constData(), mode), 0);
            ASSERT_EQ(::chown(local.constData(), owner, owner), 0);
        };
        switch (c.runtime) {
            case Runtime::None:
                break;
            case Runtime::Own:
                makeFolder(runtimePath, 0700, 0);
                break;
            case Runtime::Others:
                makeFolder(runtimePath, 0700, kOtherUser);
                break;
            case Runtime::OpenToAll:
                makeFolder(runtimePath, 0777, 0);
                break;
            case Runtime::Link:
                ASSERT_TRUE(QFile::link(elsewhere, runtimePath));
                break;
        }
        std::optional<EnvironmentFor> runtime;
        if (c.runtime != Runtime::None) runtime.emplace("XDG_RUNTIME_DIR", runtimePath.toLocal8Bit());
        switch (c.usersFolder) {
            case UsersFolder::Absent:
                break;
            case UsersFolder::Others:
                makeFolder(temp.usersFolder(), 0700, kOtherUser);
                break;
            case UsersFolder::OpenToAll:
                makeFolder(temp.usersFolder(), 0755, 0);
                break;
            case UsersFolder::Link:
                ASSERT_TRUE(QFile::link(elsewhere, temp.usersFolder()));
                break;
        }

        const QString name = otherUserName("place");
        DocumentHandOff launch(name);
        EXPECT_EQ(launch.HandOffOrListen({}), Launch::Running);
        const QString folder = c.expected == Expected::InRuntime ? runtimePath : temp.usersFolder();
        if (c.expected == Expected::Nowhere) {
            EXPECT_FALSE(launch.IsListening()) << "a socket where another user could reach it";
            EXPECT_FALSE(QFileInfo::exists(elsewhere + "/" + name));
            continue;
        }
        EXPECT_TRUE(launch.IsListening());
        EXPECT_TRUE(QFileInfo(folder + "/" + name).exists()) << "not in " << folder.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(folder.toLocal8Bit().constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u) << "the folder is open to others";
    }
}

// Another user's process at the socket's very place, however it came there
// (here it was bound by root and listens as the other user): the launch
// hands it nothing and, the lock being free, takes its place. The program
// then takes nothing from the other user's launch either.
TEST(DocumentHandOffOtherUserTest, PathsPassOnlyBetweenProcessesOfOneUser) {
    const testing::OwnRuntimeFolder runtime;
    const QString name = otherUserName("peer");
    const std::string socketPath = (runtime.path() + "/" + name).toStdString();
    std::string why;
    {
        OtherUsersProcess other;
        if (!other.Start({{}, {}, {socketPath}, {}, {}}, why)) GTEST_SKIP() << why;
        auto taken = std::make_shared<std::atomic<bool>>(true);
        ASSERT_TRUE(testsupport::returnsInTime(
            [name, taken] { *taken = DocumentHandOff(name).HandToRunningProgram({"/plans.vnx"}, kHangCeilingMs); }));
        EXPECT_FALSE(*taken) << "another user's process took the paths";
        EXPECT_EQ(other.Stop(), 0) << "the other user received bytes of the launch";
    }

    DocumentHandOff running(name);
    ASSERT_EQ(running.HandOffOrListen({}), Launch::Running);
    ASSERT_TRUE(running.IsListening()) << "the other user's socket kept the program from listening";
    QSignalSpy arrived(&running, &DocumentHandOff::HandOverArrived);
    QSignalSpy handedOver(&running, &DocumentHandOff::DocumentsHandedOver);

    // The way opened to the other user (no folder of the program's is), who
    // offers a list as a launch does and reads what comes back: the end of
    // the connection and nothing else.
    ::chmod(runtime.path().toLocal8Bit().constData(), 0711);
    ::chmod(socketPath.c_str(), 0777);
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << QStringList{"/theirs.vnx"};
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        char answer = 'e';  // the end
        const bool otherUser = ::setgroups(0, nullptr) == 0 && ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                               ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
        if (!otherUser || fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            answer = 'x';
        } else {
            (void)::send(fd, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL);
            char byte = 0;
            if (::read(fd, &byte, 1) == 1) answer = byte;
            // Says go too, should it be asked.
            (void)::send(fd, "y", 1, MSG_NOSIGNAL);
        }
        (void)::write(report[1], &answer, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    ASSERT_GT(pid, 0);
    char answer = 0;
    ASSERT_TRUE(waitFor([&] {
        pollfd fd{report[0], POLLIN, 0};
        return ::poll(&fd, 1, 0) == 1;
    }));
    ASSERT_EQ(::read(report[0], &answer, 1), 1);
    ::close(report[0]);
    ::waitpid(pid, nullptr, 0);
    if (answer == 'x') GTEST_SKIP() << "the other user's process could not connect";
    EXPECT_EQ(answer, 'e') << "the program answered another user's launch";
    testing::deliverPosted();
    EXPECT_EQ(arrived.count(), 0);
    EXPECT_EQ(handedOver.count(), 0) << "the program opened another user's paths";
}

// The temporary folder one of the other user's, open to all and not
// sticky: the program makes its own folder there and listens in it; the
// other user moves that folder aside and puts one of its own in its place,
// with a socket of the same name. At its end the program removes its own
// socket, in the folder it made, and leaves the other user's.
TEST(DocumentHandOffOtherUserTest, AtItsEndTheProgramRemovesOnlyTheSocketItMade) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const QTemporaryDir top;
    const QString shared = top.path() + "/shared";
    ASSERT_EQ(::mkdir(shared.toLocal8Bit().constData(), 0700), 0);
    ASSERT_EQ(::chown(shared.toLocal8Bit().constData(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 0777), 0);
    ::chmod(top.path().toLocal8Bit().constData(), 0755);
    const EnvironmentFor temp("TMPDIR", shared.toLocal8Bit());
    const EnvironmentFor runtime("XDG_RUNTIME_DIR", {});
    const QString name = otherUserName("swapped");
    const std::string own = (shared + QString("/vornic-%1").arg(::geteuid())).toStdString();
    const std::string aside = shared.toStdString() + "/aside";

    DocumentHandOff running(name);
    ASSERT_TRUE(running.Listen());
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(own + "/" + name.toStdString())));
    OtherUsersProcess other;
    std::string why;
    OtherUsersMaking making;
    making.moves = {{own, aside}};
    making.folders = {own};
    making.sockets = {own + "/" + name.toStdString()};
    if (!other.Start(making, why)) GTEST_SKIP() << why;

    running.StopListening();
    struct stat theirs {};
    ASSERT_EQ(::lstat((own + "/" + name.toStdString()).c_str(), &theirs), 0) << "the other user's socket was removed";
    EXPECT_EQ(theirs.st_uid, kOtherUser);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(aside + "/" + name.toStdString())))
        << "the program's own socket stays";
    EXPECT_EQ(other.Stop(), 0);
}

}  // namespace
}  // namespace vornic::app
