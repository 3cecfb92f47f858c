// The program itself, started by root where $TMPDIR names a folder that is
// not there and $XDG_RUNTIME_DIR names no folder the toolkit takes (none,
// or one open to everyone): the toolkit would make its runtime folder at
// the root ("/runtime-root", from the empty temporary path), outside every
// folder the user named. The program gives it a folder of its own in one
// the user named instead, and starts: it listens for later launches there.
// Where another user took both of the program's names, no folder is made
// at all, at the root neither, and the program starts on its own.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <set>
#include <string>

#include "../../base/HangCeiling.h"
#include "../../base/LimitedProcess.h"
#include "../../base/PlainUser.h"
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

// The names in the root folder.
std::set<std::string> namesAtTheRoot() {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/", error)) names.insert(entry.path().string());
    return names;
}

TEST(ProgramRuntimeFolder, WithBothNamesTakenByAnotherUserNothingIsMadeAtTheRootAndTheProgramStarts) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may make a folder at the root";
    const test::PlainUser other = test::FindPlainUser();
    if (!other.canGiveFilesAway()) GTEST_SKIP() << "no other user to take the names";
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string atRoot = std::string("/runtime-") + user->pw_name;
    const std::string number = std::to_string(::geteuid());
    const struct {
        const char* what;
        bool links;  // the names are links to the other user's folders; else the folders themselves
    } cases[] = {{"folders", false}, {"links", true}};
    for (const auto& c : cases) {
        if (isThere(atRoot)) GTEST_SKIP() << atRoot << " is there already: what the program makes cannot be told";
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const std::string folder = tmp.path().toStdString();
        // The shared folders $XDG_RUNTIME_DIR and $HOME name, open to all,
        // and the other user's folders under the program's two names.
        const std::string runtime = folder + "/run";
        const std::string home = folder + "/home";
        const std::string theirs = folder + "/theirs";
        for (const std::string& shared : {runtime, home, theirs}) {
            ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
        }
        for (const std::string& name : {runtime + "/vornic-" + number, home + "/.vornic-runtime-" + number}) {
            const std::string made = c.links ? theirs + "/" + std::to_string(name.size()) : name;
            ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
            other.own(made);
            if (c.links) {
                ASSERT_EQ(::symlink(made.c_str(), name.c_str()), 0);
                ASSERT_EQ(::lchown(name.c_str(), other.uid, other.gid), 0);
            }
        }
        const std::set<std::string> before = namesAtTheRoot();
        const std::vector<std::string> environment = {"TMPDIR=" + folder + "/gone", "HOME=" + home,
                                                      "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen",
                                                      "QTWEBENGINE_DISABLE_SANDBOX=1"};
        RunningProgram program(folder + "/program.log", RLIM_INFINITY, environment, folder);
        ASSERT_TRUE(program.started());
        // Once it says that later launches do not reach it, its toolkit and
        // its hand-off have looked for their places.
        EXPECT_TRUE(testsupport::pollUntil([&] {
            return program.hasEnded() || program.log().find("later launches do not hand") != std::string::npos;
        })) << c.what
            << ": the program never said it runs on its own\n"
            << program.log();
        const std::set<std::string> after = namesAtTheRoot();
        for (const std::string& name : after) {
            if (before.count(name) != 0) continue;
            ADD_FAILURE() << c.what << ": " << name << " appeared at the root\n" << program.log();
            // (What the program made there goes with the test: it was not
            // there before.)
            if (name == atRoot) (void)::rmdir(atRoot.c_str());
        }
        EXPECT_NE(program.log().find("none is made"), std::string::npos) << c.what << "\n" << program.log();
        EXPECT_FALSE(program.hasEnded()) << c.what << ": the program ended by " << testsupport::endOf(program.status())
                                         << "\n"
                                         << program.log();
        // Neither name was used: the other user's folders hold nothing new.
        for (const std::string& name : {runtime + "/vornic-" + number, home + "/.vornic-runtime-" + number})
            EXPECT_FALSE(ListensIn(name)) << c.what << ": listening in " << name;
    }
}

}  // namespace
}  // namespace vornic::app::testing
