// The program itself, started as a user starts it after "ulimit -f" with a
// limit that its own start goes past (the web engine's shared memory is
// larger): it ignores the limit's signal from its start, so it is running
// once it listens for later launches, takes a later launch's document
// (which runs under the limit too, and ends as a hand-over ends), and ends
// only when told to. Offscreen, in a private temporary folder (its socket
// in the runtime folder "run" there), so it meets no other program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "../../base/HangCeiling.h"
#include "../../base/LimitedProcess.h"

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

bool listening(const QString& folder) {
    for (const QFileInfo& entry : QDir(folder).entryInfoList({"vornic-documents-*"}, QDir::System)) {
        struct stat st {};
        if (::stat(entry.filePath().toLocal8Bit().constData(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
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
    const std::string log = folder + "/first.log";
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    const pid_t first = testsupport::startUnderFileSizeLimit({VORNIC_PATH}, kStartLimit, output, environment, folder);
    ::close(output);
    ASSERT_GT(first, 0);
    int status = 0;
    bool ended = false;
    const auto hasEnded = [&] {
        ended = ended || ::waitpid(first, &status, WNOHANG) == first;
        return ended;
    };
    EXPECT_TRUE(testsupport::pollUntil([&] { return hasEnded() || listening(tmp.path() + "/run"); }))
        << "the program never listened";
    EXPECT_FALSE(hasEnded()) << "the program ended by " << testsupport::endOf(status) << " before it listened\n"
                             << textOf(log);

    if (!ended) {
        const testsupport::Ended second =
            testsupport::runUnderFileSizeLimit({VORNIC_PATH, folder + "/doc.vnx"}, kStartLimit, environment, folder);
        EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0)
            << "the later launch ended by " << testsupport::endOf(second.status) << "\n"
            << second.output;
        EXPECT_TRUE(ignores(first, SIGXFSZ)) << "the program ignores the limit's signal";
        EXPECT_FALSE(hasEnded()) << "the program ended by " << testsupport::endOf(status) << " after a hand-over\n"
                                 << textOf(log);
    }
    if (!ended) {
        ::kill(first, SIGTERM);
        ::waitpid(first, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
            << "ended by " << testsupport::endOf(status) << ", not by the test's own end\n"
            << textOf(log);
    }
}

}  // namespace
}  // namespace vornic::app::testing
