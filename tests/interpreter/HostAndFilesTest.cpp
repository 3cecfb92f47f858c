// What the interpreter reports to its host, how a stopped run ends, the
// state a top-level run resets, and the commands that touch the script's
// folder: include and transactions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <regex>

#include "InterpreterTestSupport.h"
#include "base/RunControl.h"

namespace vornic::test {
namespace {

using Posts = std::vector<std::pair<std::string, std::string>>;

TEST(Notifications, BeepPostsTheMelodyThenPauses) {
    RecordingHost host;
    LineHandler lh;
    lh.mythread = &host;
    lh.Run("beep\nbeep    \nbeep  C D \nbeep E");
    // Line progress may come between them on a slow machine.
    std::erase_if(host.posts, [](const auto& post) { return post.first == "value"; });
    EXPECT_EQ(host.posts, (Posts{{"beep", "C"}, {"sleep", "50"}, {"beep", "C"}, {"sleep", "50"},
                                 {"beep", " C D"}, {"sleep", "50"}, {"beep", "E"}, {"sleep", "50"}}));
}

TEST(Notifications, SetBeepKeepsOuterBlanks) {
    RecordingHost host;
    LineHandler lh;
    lh.mythread = &host;
    lh.SetBeep(" C D ");
    lh.SetMessage(150);
    lh.SetMessage(-1);
    EXPECT_EQ(host.posts, (Posts{{"beep", " C D "}, {"sleep", "50"}, {"relationvalue", "150"},
                                 {"relationvalue", "-1"}}));
}

TEST(Notifications, NothingWithoutAHost) {
    LineHandler lh;
    lh.SetBeep("C");
    lh.SetMessage(5);
    EXPECT_EQ(lh.Run("beep\necho 1"), "1\n\n");
}

TEST(Notifications, ProgressOfTopLevelLinesOnly) {
    RecordingHost host;
    LineHandler lh;
    lh.mythread = &host;
    // Enough work for several milliseconds, in the top-level script and in
    // a program; only top-level line indices may be posted.
    lh.Run("program p()\nset j = 0\nwhile j < 20000\nset j = j + 1\nend while\nend program\n"
           "set i = 0\nwhile i < 20000\nset i = i + 1\nend while\nrun p()");
    ASSERT_FALSE(host.posts.empty());
    for (const auto& [key, value] : host.posts) {
        EXPECT_EQ(key, "value");
        const int line = std::stoi(value);
        EXPECT_TRUE(line >= 6 && line <= 10) << line;
    }
}

TEST(Notifications, RelationOperatorsReportThroughTheInterpreter) {
    RecordingHost host;
    LineHandler lh;
    lh.mythread = &host;
    lh.Run("relation a\nset i = 0\nwhile i < 9000\ninsert i\nset i = i + 1\nend while\nselect a >= 0");
    int reports = 0;
    for (const auto& [key, value] : host.posts) reports += key == "relationvalue";
    EXPECT_GE(reports, 2);
    ASSERT_EQ(lh.stack.size(), 1u);
    EXPECT_EQ(lh.stack.back().Cardinality(), 9000);
    EXPECT_EQ(lh.stack.back().Notifier, nullptr);
}

TEST(ValidFileName, Rules) {
    for (const char* good : {"data", "my data", "a.b", "name.", "a\\b", " "}) {
        EXPECT_TRUE(LineHandler::ValidFileName(good)) << good;
    }
    for (const char* bad : {"", ".hidden", "..x", "a:b", "dir/file", "/abs", "tab\tname"}) {
        EXPECT_FALSE(LineHandler::ValidFileName(bad)) << bad;
    }
    EXPECT_FALSE(LineHandler::ValidFileName(std::string_view("a\0.csv", 6)));
}

TEST(Stop, RunStoppedPassesThroughAndKeepsTheOutput) {
    StoppingHost host;
    LineHandler lh;
    lh.mythread = &host;
    StopFlagScope scope(host.stop);
    // The stop comes inside a program inside an include-free nested run:
    // no catch of the loop may turn it into an error line.
    EXPECT_THROW(lh.Run("echo 1\nprogram p()\necho 2\nbeep\nwhile 1\nend while\nend program\nrun p()\necho 3"),
                 RunStopped);
    EXPECT_EQ(lh.Result, "1\n\n2\n\n");
    EXPECT_TRUE(lh.errors.empty());
}

TEST(Stop, StoppedRunRemovesTransactionTemporaries) {
    TempFolder folder;
    folder.write("a.csv", "old");
    StoppingHost host;
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    lh.mythread = &host;
    lh.Run("transaction");
    // What the write command does inside a transaction.
    const std::string temp = lh.TransactionTarget("a.csv");
    folder.write(temp, "new");
    lh.offsets.set("p", 1);
    StopFlagScope scope(host.stop);
    // A nested call keeps the transaction of the run.
    EXPECT_THROW(lh.Run("beep\necho 1", "p"), RunStopped);
    EXPECT_TRUE(folder.exists("tmp-a.csv"));
    // Only the top-level call removes the temporaries when it unwinds.
    EXPECT_THROW(lh.Run("beep"), RunStopped);
    EXPECT_EQ(folder.read("a.csv"), "old");
}

TEST(State, TopLevelRunResetsButKeepsTheHostsSettings) {
    LineHandler lh("text");
    auto cache = std::make_shared<ReadCache>();
    lh.readcache = cache;
    // A folder of the user's own: one that others may add names to (as
    // /tmp) takes no transaction.
    TempFolder folder;
    lh.currentpath = folder.currentpath();
    lh.Run("relation a\nprogram p()\nend program\nfunction f()\nend function\ntransaction\nbogus");
    EXPECT_EQ(lh.stack.size(), 1u);
    EXPECT_EQ(lh.errors.size(), 1u);
    EXPECT_EQ(lh.transactionprefix, "tmp-");
    lh.Run("run p()");
    EXPECT_EQ(lh.Result, "{{error}}1 Error : Program not defined p\n");
    EXPECT_TRUE(lh.stack.empty());
    EXPECT_TRUE(lh.functions->empty());
    EXPECT_TRUE(lh.offsets.empty());
    EXPECT_TRUE(lh.transactionprefix.empty());
    EXPECT_EQ(lh.errors, (std::vector<int64_t>{0}));
    EXPECT_EQ(lh.mode, "text");
    EXPECT_EQ(lh.currentpath, folder.currentpath());
    EXPECT_EQ(lh.readcache, cache);
}

TEST(State, NestedRunUsesTheCallersVariables) {
    LineHandler lh;
    lh.Run("");
    lh.offsets.set("p", 5);
    auto vars = std::make_shared<TextDict>();
    lh.Run("parameter a\nparameter b\nset c = a + b\nbogus", "p", "1,2", vars);
    EXPECT_EQ(*vars->find("c"), "3");
    EXPECT_EQ(lh.Result, "{{error}}9 Error : bogus\n");
}

TEST(Memory, LineShape) {
    LineHandler lh;
    const std::string out = lh.Run("relation a\ninsert 1\nmemory");
    EXPECT_TRUE(std::regex_match(out, std::regex("Objects : [0-9]+\\. Memory used : [0-9]+ MB \n"))) << out;
}

class IncludeTest : public ::testing::Test {
protected:
    TempFolder folder;
    LineHandler lh;
    void SetUp() override { lh.currentpath = folder.currentpath(); }
};

TEST_F(IncludeTest, RunsTheFileInPlace) {
    folder.write("lib.vnx", "echo \"in\"\nprogram p()\necho \"p\"\nend program\nset z = 1");
    EXPECT_EQ(lh.Run("echo 1\nset z = 5\ninclude \"lib.vnx\"\nrun p()\necho z"), "1\n\nin\n\np\n\n5\n\n");
}

TEST_F(IncludeTest, ErrorsCarryTheIncludeLine) {
    folder.write("bad.vnx", "echo 1\nbogus\nset x\necho 2");
    EXPECT_EQ(lh.Run("echo 0\ninclude \"bad.vnx\"\necho 3"),
              "0\n\n1\n\n{{error}}2 Error : bogus\n{{error}}2 Error : Set missing =\n3\n\n");
    EXPECT_EQ(lh.errors, (std::vector<int64_t>{1, 1}));
}

TEST_F(IncludeTest, DoesNotSeeTheCallersVariables) {
    folder.write("v.vnx", "echo x . \"!\"");
    EXPECT_EQ(lh.Run("set x = 5\ninclude \"v.vnx\""), "!\n\n");
}

TEST_F(IncludeTest, FileNameErrors) {
    folder.write("empty.vnx", "");
    std::filesystem::create_directories(folder.path() / "sub");
    folder.write("sub/x.vnx", "echo 1");
    EXPECT_EQ(lh.Run("include\ninclude \"\"\ninclude \"x.txt\"\ninclude \"sub/x.vnx\"\ninclude \"../x.vnx\"\n"
                     "include \"missing.vnx\"\ninclude \"empty.vnx\"\necho 9"),
              "{{error}}1 Error : Invalid filename  \n{{error}}2 Error : Invalid filename 0\n"
              "{{error}}3 Error : Invalid filename x.txt\n{{error}}4 Error : Invalid filename sub/x.vnx\n"
              "{{error}}5 Error : Invalid filename ../x.vnx\n{{error}}6 Error : File does not exist missing.vnx\n"
              "9\n\n");
}

TEST_F(IncludeTest, LinkLeadingOutsideIsRefused) {
    TempFolder outside;
    outside.write("x.vnx", "echo 1");
    std::filesystem::create_symlink(outside.path() / "x.vnx", folder.path() / "link.vnx");
    EXPECT_EQ(lh.Run("include \"link.vnx\""), "{{error}}1 Error : Invalid filename link.vnx\n");
}

TEST_F(IncludeTest, OnlyPlainFiles) {
    // A FIFO would block the run in its open, where no stop reaches it; a
    // folder has no text to run.
    ASSERT_EQ(::mkfifo((folder.path() / "f.vnx").c_str(), 0600), 0);
    std::filesystem::create_directories(folder.path() / "d.vnx");
    EXPECT_EQ(lh.Run("include \"f.vnx\"\ninclude \"d.vnx\"\necho 1"),
              "{{error}}1 Error : Invalid filename f.vnx\n{{error}}2 Error : Invalid filename d.vnx\n1\n\n");
}

TEST_F(IncludeTest, NoFolder) {
    lh.currentpath.clear();
    EXPECT_EQ(lh.Run("include \"a.vnx\""), "{{error}}1 Error : Empty file a.vnx\n");
}

TEST_F(IncludeTest, SelfInclusionIsBounded) {
    folder.write("self.vnx", "include \"self.vnx\"");
    EXPECT_EQ(lh.Run("include \"self.vnx\"\necho 1"), "{{error}}1 Error : Nesting too deep\n1\n\n");
}

TEST_F(IncludeTest, ByteOrderMarkDropped) {
    folder.write("bom.vnx", "\xEF\xBB\xBF" "echo 1");
    EXPECT_EQ(lh.Run("include \"bom.vnx\""), "1\n\n");
}

// The text a write of name leaves: a relation of one column v.
std::string written(const std::string& name) { return "v\n\"new " + name + "\""; }

// Puts a write anywhere in a script: the host's beep writes the file named
// by the melody through the write command, in a call of its own.
class WritingHost : public RecordingHost {
public:
    explicit WritingHost(LineHandler& lh) : lh_(lh) {}
    void Beep(const std::string& name) override {
        lh_.offsets.set("host", 0);
        lh_.Run("relation v\ninsert \"new " + name + "\"\nwrite \"" + name + "\"\npop", "host");
    }
    void Sleep(int64_t) override {}

private:
    LineHandler& lh_;
};

class TransactionTest : public ::testing::Test {
protected:
    TempFolder folder;
    LineHandler lh;
    WritingHost host{lh};
    void SetUp() override {
        lh.currentpath = folder.currentpath();
        lh.mythread = &host;
        folder.write("a.csv", "old a.csv");
        folder.write("b.csv", "old b.csv");
    }
};

TEST_F(TransactionTest, CommitMovesEveryFile) {
    EXPECT_EQ(lh.Run("transaction\nbeep a.csv\nbeep b.csv\nbeep a.csv\nend transaction"), "");
    EXPECT_EQ(folder.read("a.csv"), written("a.csv"));
    EXPECT_EQ(folder.read("b.csv"), written("b.csv"));
    EXPECT_FALSE(folder.exists("tmp-a.csv"));
    EXPECT_FALSE(folder.exists("tmp-b.csv"));
    EXPECT_TRUE(lh.transactiondict.empty());
    EXPECT_TRUE(lh.transactionprefix.empty());
}

TEST_F(TransactionTest, FailedAssertionRollsBack) {
    EXPECT_EQ(lh.Run("transaction\nbeep a.csv\nrelation x\ninsert 1\nassert all x > 1\nbeep b.csv\nend transaction"),
              "{{error}}5 Assertion error : all x > 1\n{{error}}7 Transaction errror: 5 Assertion error : all x > 1\n");
    EXPECT_EQ(lh.errors, (std::vector<int64_t>{4}));
    EXPECT_EQ(folder.read("a.csv"), "old a.csv");
    EXPECT_EQ(folder.read("b.csv"), "old b.csv");
    EXPECT_FALSE(folder.exists("tmp-a.csv"));
    EXPECT_FALSE(folder.exists("tmp-b.csv"));
}

TEST_F(TransactionTest, AssertionOutsideLeavesNoTransactionError) {
    lh.Run("relation x\nassert exists x > 1\ntransaction\nbeep a.csv\nend transaction");
    EXPECT_EQ(folder.read("a.csv"), written("a.csv"));
}

TEST_F(TransactionTest, SecondTransactionForgetsEarlierFailure) {
    lh.Run("transaction\nrelation x\nassert exists x > 1\ntransaction\nbeep a.csv\nend transaction");
    EXPECT_EQ(folder.read("a.csv"), written("a.csv"));
}

TEST_F(TransactionTest, MissingTemporaryFile) {
    lh.Run("transaction\nbeep a.csv\nbeep b.csv\n");
    std::filesystem::remove(folder.path() / "tmp-a.csv");
    // The transaction is still open for a nested call of the same run.
    lh.offsets.set("n", -3);
    lh.Run("end transaction", "n");
    EXPECT_EQ(lh.Result, "{{error}}4 Transaction errror: missing file tmp-a.csv\n");
    EXPECT_TRUE(lh.errors.empty());
    // Known before the first move: nothing is committed.
    EXPECT_EQ(folder.read("a.csv"), "old a.csv");
    EXPECT_EQ(folder.read("b.csv"), "old b.csv");
    EXPECT_FALSE(folder.exists("tmp-b.csv"));
}

TEST_F(TransactionTest, InMemoryNameKeepsItsOwnName) {
    lh.Run("transaction");
    EXPECT_EQ(lh.TransactionTarget("totals"), "totals");
    EXPECT_EQ(lh.TransactionTarget("t.json"), "tmp-t.json");
    EXPECT_EQ(lh.transactiondict.size(), 1u);
}

// A target that no file can replace (a folder) is found before the first
// move: the whole commit is refused with the reason, every target keeps its
// old text and the temporary files go.
TEST_F(TransactionTest, ATargetThatIsAFolderRefusesTheWholeCommit) {
    std::filesystem::create_directories(folder.path() / "d.csv" / "inner");
    EXPECT_EQ(lh.Run("transaction\nbeep a.csv\nbeep d.csv\nend transaction"),
              "{{error}}4 Transaction errror: File not saved d.csv (Is a directory)\n");
    EXPECT_FALSE(folder.exists("tmp-d.csv"));
    EXPECT_FALSE(folder.exists("tmp-a.csv"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "d.csv" / "inner"));
    EXPECT_EQ(folder.read("a.csv"), "old a.csv");
}

TEST_F(TransactionTest, WithoutFolderOrTransactionNothingHappens) {
    EXPECT_EQ(lh.Run("end transaction\ntransaction\nend transaction"), "");
    lh.currentpath.clear();
    EXPECT_EQ(lh.Run("transaction\nend transaction"), "");
}

}  // namespace
}  // namespace vornic::test
