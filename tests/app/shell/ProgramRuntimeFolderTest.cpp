// The program itself, started by root where $TMPDIR names a folder that is
// not there and $XDG_RUNTIME_DIR names no folder the toolkit takes (none,
// or one open to everyone): the toolkit would make its runtime folder at
// the root ("/runtime-root", from the empty temporary path), outside every
// folder the user named. The program gives it a folder of its own in one
// the user named instead, and starts: it listens for later launches there.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "../../base/HangCeiling.h"
#include "../../base/LimitedProcess.h"
#include "RunningProgram.h"

namespace vornic::app::testing {
namespace {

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
        RunningProgram program(folder + "/program.log", RLIM_INFINITY, environment, folder);
        ASSERT_TRUE(program.started());
        EXPECT_TRUE(testsupport::pollUntil([&] { return program.hasEnded() || isThere(atRoot) || ListensIn(given); }))
            << c.what << ": the program never listened\n"
            << program.log();
        const bool madeAtRoot = isThere(atRoot);
        EXPECT_FALSE(madeAtRoot) << c.what << ": made at the root\n" << program.log();
        // (What the program made there goes with the test; it was not there.)
        if (madeAtRoot) (void)::rmdir(atRoot.c_str());
        EXPECT_FALSE(program.hasEnded()) << c.what << ": the program ended by " << testsupport::endOf(program.status())
                                         << "\n"
                                         << program.log();
        EXPECT_TRUE(ListensIn(given)) << c.what << ": not listening in " << given;
        // A cleaner of old files takes the folder away: the program makes it
        // again and listens there, as it does in the temporary folder.
        std::error_code gone;
        std::filesystem::remove_all(given, gone);
        EXPECT_FALSE(gone) << gone.message();
        EXPECT_TRUE(testsupport::pollUntil([&] { return program.hasEnded() || ListensIn(given); }))
            << c.what << ": not listening again in " << given << "\n"
            << program.log();
        EXPECT_FALSE(program.hasEnded()) << c.what << ": the program ended by " << testsupport::endOf(program.status());
    }
}

}  // namespace
}  // namespace vornic::app::testing
