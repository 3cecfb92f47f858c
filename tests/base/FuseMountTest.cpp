// The sshfs mount of the tests, held busy by another program (a file
// indexer or a shell whose working folder is in it): mounted again, ended,
// or its test process killed, it leaves no process of its own, nothing
// mounted on its folder, and nothing that holds the test's output open
// (which a test runner waits for to close).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "FuseMount.h"
#include "HangCeiling.h"

namespace vornic::test {
namespace {

// Whether the pipe's read end (non-blocking) is at its end: every
// writer gone. What was still in it is added to got.
bool busyMountPipeClosed(int fd, std::string& got) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, static_cast<size_t>(n));
            continue;
        }
        return n == 0;
    }
}

// The test's pipes: closed at its end on every road, so that the holder
// (which waits for the gate to close) goes too.
struct BusyMountPipes {
    int output[2] = {-1, -1};  // the child's standard output and error
    int report[2] = {-1, -1};  // what the child tells
    int gate[2] = {-1, -1};    // the holder's
    ~BusyMountPipes() {
        for (int* pipe : {output, report, gate}) {
            for (int i = 0; i < 2; ++i) shut(pipe[i]);
        }
    }
    static void shut(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Whether pid runs (a zombie does not).
bool busyMountRuns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t named = stat.rfind(')');
    return named != std::string::npos && named + 2 < stat.size() && stat[named + 2] != 'Z';
}

// A child process, whose standard output and error are a pipe as a test
// runner's are, mounts sshfs, has a process of its own (its output
// elsewhere) take a working folder in the mount, and then mounts it again
// and ends the mount, or is killed. The child ends at once (or the mount's
// keeper acts at once on the kill), and then nothing of the mount runs,
// nothing is mounted on its folder, and the pipe is closed. A remount that
// must give the mount its device number back cannot while the old mount
// is held: it fails at once (before, the remount gave up with the mount
// still there, the mount's end left it mounted, and the SFTP connection's
// socat, orphaned, held the runner's output open for good).
TEST(FuseMountOfSshfs, HeldBusyItIsMountedAgainOrEndsOrIsKilledAndLeavesNothing) {
    enum class End { Remounted, RemountedOnItsDevice, Killed };
    for (const End end : {End::Remounted, End::RemountedOnItsDevice, End::Killed}) {
        const std::string label = end == End::Remounted              ? "mounted again"
                                  : end == End::RemountedOnItsDevice ? "mounted again on its device number"
                                                                     : "killed";
        BusyMountPipes pipes;
        int(&output)[2] = pipes.output;
        int(&report)[2] = pipes.report;
        int(&gate)[2] = pipes.gate;
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(output[1], 1);
            ::dup2(output[1], 2);
            std::string told;
            {
                FuseMount mount(FuseKind::Sshfs);
                if (!mount.skipped().empty()) {
                    told = "skipped " + mount.skipped();
                } else {
                    const std::string at = std::filesystem::canonical(mount.path()).string();
                    const pid_t holder = ::fork();
                    if (holder == 0) {
                        // Held until the test lets go of the gate.
                        if (::chdir(at.c_str()) != 0) ::_exit(1);
                        ::dup2(gate[0], 3);
                        const int nothing = ::open("/dev/null", O_RDWR);
                        for (int fd = 0; fd < 3; ++fd) ::dup2(nothing, fd);
                        ::close_range(4, ~0U, 0);
                        char c;
                        (void)::read(3, &c, 1);
                        ::_exit(0);
                    }
                    (void)testsupport::pollUntil([&] {
                        char cwd[PATH_MAX] = {};
                        const std::string link = "/proc/" + std::to_string(holder) + "/cwd";
                        return ::readlink(link.c_str(), cwd, sizeof cwd - 1) > 0 && at == cwd;
                    });
                    std::ostringstream line;
                    line << at << " " << holder << " ";
                    if (end == End::Killed) {
                        line << 1 << " " << 1;
                        const std::string text = line.str();
                        (void)!::write(report[1], text.data(), text.size());
                        ::kill(::getpid(), SIGKILL);
                    }
                    const bool remounted = mount.remount(end == End::RemountedOnItsDevice);
                    // The folder is mounted again all the same, and serves.
                    std::ofstream(mount.path() / "z.csv") << "through the mount";
                    std::ifstream in(mount.source() / "z.csv");
                    const std::string behind((std::istreambuf_iterator<char>(in)), {});
                    line << remounted << " " << (behind == "through the mount");
                    told = line.str();
                }
            }
            (void)!::write(report[1], told.data(), told.size());
            ::_exit(0);
        }
        BusyMountPipes::shut(output[1]);
        BusyMountPipes::shut(report[1]);
        BusyMountPipes::shut(gate[0]);
        ASSERT_EQ(::fcntl(output[0], F_SETFL, O_NONBLOCK), 0);
        ASSERT_EQ(::fcntl(report[0], F_SETFL, O_NONBLOCK), 0);
        int status = 0;
        const bool ended = testsupport::pollUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << label << ": the test process never ended";
        }
        std::string told;
        ASSERT_TRUE(busyMountPipeClosed(report[0], told)) << label;
        if (told.rfind("skipped ", 0) == 0) {
            GTEST_SKIP() << told.substr(8);
        }
        std::istringstream fields(told);
        std::string at;
        pid_t holder = 0;
        bool remounted = false, serves = false;
        fields >> at >> holder >> remounted >> serves;
        ASSERT_FALSE(at.empty()) << label << ": " << told;
        std::string printed;
        // Killed, the test process leaves that to the mount's keeper.
        const auto settled = [&] {
            return busyMountPipeClosed(output[0], printed) && !FuseMount::mountedAt(at) &&
                   FuseMount::processesOf(at).empty();
        };
        if (end == End::Killed) {
            EXPECT_TRUE(WIFSIGNALED(status)) << label;
            EXPECT_TRUE(testsupport::pollUntil(settled)) << label;
            // (Its temporary folder, which it left, goes here.)
            std::error_code ec;
            if (!FuseMount::mountedAt(at)) std::filesystem::remove_all(std::filesystem::path(at).parent_path(), ec);
        }
        EXPECT_TRUE(busyMountPipeClosed(output[0], printed)) << label << ": the output is held open";
        if (end != End::Killed) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label;
            EXPECT_EQ(remounted, end == End::Remounted) << label << ": " << printed;
            EXPECT_TRUE(serves) << label << ": " << printed;
            if (end == End::RemountedOnItsDevice) {
                EXPECT_NE(printed.find("was in use by another program"), std::string::npos) << printed;
            }
        }
        EXPECT_FALSE(FuseMount::mountedAt(at)) << label;
        EXPECT_TRUE(FuseMount::processesOf(at).empty()) << label;
        // The holder goes once let go.
        BusyMountPipes::shut(gate[1]);
        EXPECT_TRUE(testsupport::pollUntil([&] { return !busyMountRuns(holder); })) << label;
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace vornic::test
