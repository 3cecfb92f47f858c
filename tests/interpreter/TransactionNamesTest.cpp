// The names a transaction writes under hold only what the run made: a file
// of the user's found under a temporary name before the transaction writes
// it, or one another program renames over one of the commit's names while
// the commit runs, is kept under a kept name that a message of the run
// gives, never written over nor left under a name of the program's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "InterpreterTestSupport.h"
#include "base/FileMoves.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

const char* kNamesScript = "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nend transaction\n";
// The same target written twice in one transaction: the second write takes
// the place of the run's own first one.
const char* kNamesTwiceScript =
    "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\ninsert \"newer\"\nwrite \"a.csv\"\nend transaction\n";

std::string namesRun(const TempFolder& folder, const char* script) {
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    return lh.Run(script);
}

// The user's notes under the temporary name of a.csv, as a file or as a
// link to a file of theirs, before a transaction writes a.csv (once, or
// twice): the notes are kept under a name the run gives, a.csv takes the
// transaction's text, and a second run writes a.csv as though the name had
// never been taken.
TEST(TransactionNames, AFileOfTheUsersUnderATemporaryNameIsKeptAndNamed) {
    const struct {
        const char* label;
        bool link;
        const char* script;
    } cases[] = {
        {"a file", false, kNamesScript},
        {"a link", true, kNamesScript},
        {"a file, the target written twice", false, kNamesTwiceScript},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("a.csv", "old");
        if (c.link) {
            folder.write("notes.txt", "the user's notes");
            fs::create_symlink("notes.txt", folder.path() / "tmp-a.csv");
        } else {
            folder.write("tmp-a.csv", "the user's notes");
        }
        const std::string out = namesRun(folder, c.script);
        const std::string kept = "tmp-a.csv.kept-1";
        EXPECT_NE(out.find("tmp-a.csv, the name the transaction writes a.csv's new text under, held a file this run "
                           "did not write: it is kept in " +
                           kept),
                  std::string::npos)
            << c.label << ": " << out;
        EXPECT_EQ(out.find("not saved"), std::string::npos) << c.label << ": " << out;
        // Kept once: the second write took the place of the run's own file.
        EXPECT_EQ(out.find("kept in", out.find("kept in") + 1), std::string::npos) << c.label << ": " << out;
        EXPECT_EQ(fs::is_symlink(folder.path() / kept), c.link) << c.label;
        EXPECT_EQ(folder.read(kept), "the user's notes") << c.label;
        if (c.link) EXPECT_EQ(folder.read("notes.txt"), "the user's notes") << c.label;
        const std::string written = folder.read("a.csv");
        EXPECT_NE(written.find("new"), std::string::npos) << c.label << ": " << written;
        EXPECT_EQ(written.find("newer") != std::string::npos, c.script == kNamesTwiceScript) << c.label;
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path() / "tmp-a.csv"))) << c.label;

        // A second run: nothing to keep, nothing said.
        folder.write("a.csv", "old again");
        EXPECT_EQ(namesRun(folder, kNamesScript), "") << c.label;
        EXPECT_NE(folder.read("a.csv").find("new"), std::string::npos) << c.label;
        EXPECT_EQ(folder.read(kept), "the user's notes") << c.label;
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path() / "tmp-a.csv"))) << c.label;
        EXPECT_FALSE(folder.exists("tmp-a.csv.kept-2")) << c.label;
    }
}

}  // namespace
}  // namespace vornic::test
