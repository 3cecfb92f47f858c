// The program itself, started as a user starts it after "ulimit -f" with a
// limit that its own start goes past (the web engine's shared memory is
// larger): it ignores the limit's signal from its start, so it is running
// once it listens for later launches, takes a later launch's document
// (which runs under the limit too, and ends as a hand-over ends), and ends
// only when told to. Offscreen, in a private temporary folder (its socket
// in the runtime folder "run" there), so it meets no other program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "../../base/HangCeiling.h"
#include "../../base/LimitedProcess.h"
#include "RunningProgram.h"

namespace vornic::app::testing {
namespace {

constexpr rlim_t kStartLimit = 64 * 1024;

std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whether process pid ignores signal, from the kernel's own account of it.
bool ignores(pid_t pid, int signal) {
    std::istringstream status(textOf("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

TEST(ProgramUnderLimit, ItIgnoresTheLimitsSignalAndGoesOn) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string folder = tmp.path().toStdString();
    ASSERT_EQ(::mkdir((folder + "/run").c_str(), 0700), 0);
    std::ofstream(folder + "/doc.vnx") << "echo \"handed over\"\n";
    const std::vector<std::string> environment = {"TMPDIR=" + folder, "QT_QPA_PLATFORM=offscreen",
                                                  "QTWEBENGINE_DISABLE_SANDBOX=1",
                                                  "XDG_RUNTIME_DIR=" + folder + "/run"};
    RunningProgram first(folder + "/first.log", kStartLimit, environment, folder);
    ASSERT_TRUE(first.started());
    EXPECT_TRUE(testsupport::pollUntil([&] { return first.hasEnded() || ListensIn(folder + "/run"); }))
        << "the program never listened";
    EXPECT_FALSE(first.hasEnded()) << "the program ended by " << testsupport::endOf(first.status())
                                   << " before it listened\n"
                                   << first.log();

    if (!first.ended()) {
        const testsupport::Ended second =
            testsupport::runUnderFileSizeLimit({VORNIC_PATH, folder + "/doc.vnx"}, kStartLimit, environment, folder);
        EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0)
            << "the later launch ended by " << testsupport::endOf(second.status) << "\n"
            << second.output;
        EXPECT_TRUE(ignores(first.pid(), SIGXFSZ)) << "the program ignores the limit's signal";
        EXPECT_FALSE(first.hasEnded()) << "the program ended by " << testsupport::endOf(first.status())
                                       << " after a hand-over\n"
                                       << first.log();
    }
    if (!first.ended()) {
        const int status = first.stop();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
            << "ended by " << testsupport::endOf(status) << ", not by the test's own end\n"
            << first.log();
    }
}

}  // namespace
}  // namespace vornic::app::testing
