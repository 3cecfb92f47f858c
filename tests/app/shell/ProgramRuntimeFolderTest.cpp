// The program itself, started by root where $TMPDIR names a folder that is
// not there and $XDG_RUNTIME_DIR names no folder the toolkit takes (none,
// or one open to everyone): the toolkit would make its runtime folder at
// the root ("/runtime-root", from the empty temporary path), outside every
// folder the user named. The program gives it a folder of its own in one
// the user named instead, and starts: it listens for later launches there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../base/HangCeiling.h"
#include "../../base/LimitedProcess.h"

namespace vornic::app::testing {
namespace {

std::string programLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool listensIn(const std::string& folder) {
    for (const QFileInfo& entry :
         QDir(QString::fromStdString(folder)).entryInfoList({"vornic-documents-*"}, QDir::System)) {
        struct stat st {};
        if (::stat(entry.filePath().toLocal8Bit().constData(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
    }
    return false;
}

bool isThere(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(ProgramRuntimeFolder, WithNoTemporaryFolderNothingIsMadeAtTheRootAndTheProgramStarts) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may make a folder at the root";
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string atRoot = std::string("/runtime-") + user->pw_name;
    const std::string number = std::to_string(::geteuid());
    const struct {
        const char* what;
        bool runtime;  // an $XDG_RUNTIME_DIR open to everyone; else none
    } cases[] = {{"no runtime folder", false}, {"a runtime folder open to everyone", true}};
    for (const auto& c : cases) {
        if (isThere(atRoot)) GTEST_SKIP() << atRoot << " is there already: what the program makes cannot be told";
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const std::string folder = tmp.path().toStdString();
        const std::string home = folder + "/home";
        const std::string open = folder + "/run";
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
        const std::string given = c.runtime ? open + "/vornic-" + number : home + "/.vornic-runtime-" + number;
        const std::vector<std::string> environment = {"TMPDIR=" + folder + "/gone", "HOME=" + home,
                                                      "QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
                                                      c.runtime ? "XDG_RUNTIME_DIR=" + open : "XDG_RUNTIME_DIR"};
        const std::string log = folder + "/program.log";
        const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(output, 0);
        const pid_t program =
            testsupport::startUnderFileSizeLimit({VORNIC_PATH}, RLIM_INFINITY, output, environment, folder);
        ::close(output);
        ASSERT_GT(program, 0);
        int status = 0;
        bool ended = false;
        const auto hasEnded = [&] {
            ended = ended || ::waitpid(program, &status, WNOHANG) == program;
            return ended;
        };
        EXPECT_TRUE(testsupport::pollUntil([&] { return hasEnded() || isThere(atRoot) || listensIn(given); }))
            << c.what << ": the program never listened\n"
            << programLog(log);
        const bool madeAtRoot = isThere(atRoot);
        EXPECT_FALSE(madeAtRoot) << c.what << ": made at the root\n" << programLog(log);
        // (What the program made there goes with the test; it was not there.)
        if (madeAtRoot) (void)::rmdir(atRoot.c_str());
        EXPECT_FALSE(hasEnded()) << c.what << ": the program ended by " << testsupport::endOf(status) << "\n"
                                 << programLog(log);
        EXPECT_TRUE(listensIn(given)) << c.what << ": not listening in " << given;
        // A cleaner of old files takes the folder away: the program makes it
        // again and listens there, as it does in the temporary folder.
        std::error_code gone;
        std::filesystem::remove_all(given, gone);
        EXPECT_FALSE(gone) << gone.message();
        EXPECT_TRUE(testsupport::pollUntil([&] { return hasEnded() || listensIn(given); }))
            << c.what << ": not listening again in " << given << "\n"
            << programLog(log);
        EXPECT_FALSE(hasEnded()) << c.what << ": the program ended by " << testsupport::endOf(status);
        if (!ended) {
            ::kill(program, SIGTERM);
            ::waitpid(program, &status, 0);
        }
    }
}

}  // namespace
}  // namespace vornic::app::testing
