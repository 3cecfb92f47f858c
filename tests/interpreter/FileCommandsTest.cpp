// The commands that read and write files of the script's folder: read (its
// encodings, the read cache, in-memory relations), write (atomic: a failed
// build of the text keeps the old file; what is no regular file refused),
// transactions whose names are no simple file (links, loops, folders, two
// names of one file), import, template, and the one confinement of every
// file name to the folder, links followed to where they end.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "../base/BtrfsImage.h"
#include "../base/PlainUser.h"
#include "InterpreterTestSupport.h"
#include "base/RunControl.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

// The top relation as "columns:row;row".
std::string top(const LineHandler& lh) {
    if (lh.stack.empty()) return "<empty stack>";
    const Relation& r = lh.stack.back();
    std::string out;
    for (size_t i = 0; i < r.header->size(); ++i) {
        if (i) out += ",";
        out += (*r.header)[i];
    }
    out += ":";
    bool firstRow = true;
    for (const TupleRef& row : r.tuples) {
        if (!firstRow) out += ";";
        firstRow = false;
        for (size_t i = 0; i < r.header->size(); ++i) {
            if (i) out += ",";
            out += row->ValueIn(*r.header, i);
        }
    }
    return out;
}

class FileCommands : public ::testing::Test {
protected:
    TempFolder folder;
    LineHandler lh;
    void SetUp() override {
        lh.currentpath = folder.currentpath();
        lh.readcache = std::make_shared<ReadCache>();
    }
};

// ---- read ----

TEST_F(FileCommands, ReadsEachFormat) {
    folder.write("a.csv", "# note\nid;name\n1;\"x;y\"\n2;z\n");
    folder.write("t.txt", "id\tname\n1\tx");
    folder.write("j.json", R"({"relation":[{"id":"1","name":"x"}]})");
    EXPECT_EQ(lh.Run("read \"a.csv\""), "");
    EXPECT_EQ(top(lh), "id,name:1,x;y;2,z");
    lh.Run("read \"t.txt\"");
    EXPECT_EQ(top(lh), "id,name:1,x");
    lh.Run("set n = \"j\"\nread n . \".json\"");
    EXPECT_EQ(top(lh), "id,name:1,x");
    EXPECT_EQ(lh.stack.back().globals->size(), 1u) << "the run's variables are the globals";
}

TEST_F(FileCommands, ReadDecodesTheFourEncodings) {
    // "é" and "€" in each encoding's bytes, and a byte Windows-1252 leaves
    // undefined, which stands for the C1 control of its value.
    folder.write("mac.csv", "v\n\x8e\xdb\n");
    folder.write("win.csv", "v\n\xe9\x80\x81\n");
    folder.write("lat.csv", "v\n\xe9\x80\n");
    folder.write("utf.csv", "v\nd\xc3\xa9j\xff\n");
    const struct {
        const char* line;
        const char* relation;
    } cases[] = {
        {"read encoding macroman \"mac.csv\"", "v:\xc3\xa9\xe2\x82\xac"},
        {"read encoding windowslatin1 \"win.csv\"", "v:\xc3\xa9\xe2\x82\xac\xc2\x81"},
        {"read encoding latin1 \"lat.csv\"", "v:\xc3\xa9\xc2\x80"},
        {"read encoding utf8 \"utf.csv\"", "v:d\xc3\xa9j\xef\xbf\xbd"},
        {"read \"utf.csv\"", "v:d\xc3\xa9j\xef\xbf\xbd"},
        {"read encoding ebcdic \"lat.csv\"", "v:\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        lh.readcache = std::make_shared<ReadCache>();
        EXPECT_EQ(lh.Run(c.line), "") << c.line;
        EXPECT_EQ(top(lh), c.relation) << c.line;
    }
}

TEST_F(FileCommands, ByteOrderMarkDropped) {
    folder.write("b.csv", "\xEF\xBB\xBFid\n1");
    folder.write("b.txt", "\xEF\xBB\xBFid\n1");
    folder.write("b.json", "\xEF\xBB\xBF{\"r\":[{\"id\":\"1\"}]}");
    for (const char* name : {"b.csv", "b.txt", "b.json"}) {
        lh.Run(std::string("read \"") + name + "\"");
        EXPECT_EQ(top(lh), "id:1") << name;
    }
    lh.Run("read encoding latin1 \"b.csv\"");
    EXPECT_EQ(top(lh), "id:1");
}

TEST_F(FileCommands, ReadErrorLines) {
    folder.write("empty.csv", "");
    folder.write("x.dat", "1");
    fs::create_directories(folder.path() / "sub");
    folder.write("sub/s.csv", "a\n1");
    fs::create_directories(folder.path() / "dir.csv");
    EXPECT_EQ(lh.Run("read \".csv\"\nread \"sub/s.csv\"\nread \"../s.csv\"\nread \"c:x.csv\"\nread \"missing.csv\"\n"
                     "read \"empty.csv\"\nread \"x.dat\"\nread \"nofile.dat\"\nread \"dir.csv\"\nread \"bad\tname.csv\""),
              "{{error}}1 Error : Invalid filename .csv\n{{error}}2 Error : Invalid filename sub/s.csv\n"
              "{{error}}3 Error : Invalid filename ../s.csv\n{{error}}4 Error : Invalid filename c:x.csv\n"
              "{{error}}5 Error : File does not exist\n{{error}}6 Error : Empty file empty.csv\n"
              "{{error}}7 Error : Invalid filename x.dat\n{{error}}8 Error : File does not exist\n"
              "{{error}}9 Error : Invalid filename dir.csv\n{{error}}10 Error : Invalid filename bad\tname.csv\n");
    EXPECT_TRUE(lh.stack.empty());
}

TEST_F(FileCommands, EncodingFormWithoutExpression) {
    // The word but no expression, the word "encoding" alone (mended: no
    // out-of-bounds failure) and a variable whose name begins with it: each
    // a missing file name, then the blank name of an in-memory relation.
    EXPECT_EQ(lh.Run("read encoding latin1\nread encoding\nread encodingfile\nread\necho 1"),
              "{{error}}1 Error : Missing filename\n{{error}}1 Error : Relation does not exist  \n"
              "{{error}}2 Error : Missing filename\n{{error}}2 Error : Relation does not exist  \n"
              "{{error}}3 Error : Missing filename\n{{error}}3 Error : Relation does not exist  \n"
              "{{error}}4 Error : Relation does not exist  \n1\n\n");
    EXPECT_EQ(lh.stack.size(), 4u);
    EXPECT_EQ(top(lh), ":");
}

TEST_F(FileCommands, InMemoryRelations) {
    EXPECT_EQ(lh.Run("relation a\ninsert 1\nwrite \"keep\"\nupdate a = 2\nread \"keep\"\nread \"\""),
              "{{error}}6 Error : Relation does not exist 0\n");
    ASSERT_EQ(lh.stack.size(), 3u);
    EXPECT_EQ(top(lh), ":");
    lh.stack.pop_back();
    EXPECT_EQ(top(lh), "a:1") << "the stored copy is not changed by the update";
}

TEST_F(FileCommands, NoFolder) {
    lh.currentpath.clear();
    EXPECT_EQ(lh.Run("relation a\nwrite \"m\"\nwrite \"m.csv\"\nread \"m\"\nread \"m.csv\"\nimport \"m.csv\"\n"
                     "template \"t.txt\""),
              "{{error}}3 Error : File not saved m.csv\n{{error}}5 Error : File not read (no currentpath)\n"
              "{{error}}6 Error : File not imported (no currentpath)\n{{error}}7 Error : Empty file t.txt\n");
    EXPECT_EQ(lh.stack.size(), 2u);
}

// ---- the read cache ----

TEST_F(FileCommands, CacheServesAnUnchangedFileAsACopy) {
    folder.write("c.csv", "a\n1");
    lh.Run("read \"c.csv\"\nupdate a = 9");
    ASSERT_EQ(lh.readcache->size(), 1u);
    // Same bytes written again in place: the next read must not see "9".
    lh.Run("read \"c.csv\"");
    EXPECT_EQ(top(lh), "a:1");
    // The cached copy is served without opening the file: a file made
    // unreadable while its version stays the same still reads.
    ::chmod((folder.path() / "c.csv").c_str(), 0);
    if (::access((folder.path() / "c.csv").c_str(), R_OK) != 0) {  // not when running as root
        EXPECT_EQ(lh.Run("read \"c.csv\""), "");
        EXPECT_EQ(top(lh), "a:1");
    }
    ::chmod((folder.path() / "c.csv").c_str(), 0644);
}

// The cache's copy shares its rows with the relation read until one of them
// changes: every kind of change to the relation read (and to a copy of it
// on the stack) leaves what the next read serves as the file was.
TEST_F(FileCommands, ChangesToARelationReadNeverReachTheCache) {
    folder.write("s.csv", "a,b\n1,x\n2,y\n3,z");
    const struct {
        const char* statements;
        const char* changed;
    } cases[] = {
        {"select a > 1", "a,b:2,y;3,z"},
        {"insert 4, \"w\"", "a,b:1,x;2,y;3,z;4,w"},
        {"order a 9", "a,b:3,z;2,y;1,x"},
        {"limit 2 1", "a,b:2,y"},
        {"update b = \"q\" where a = 2", "a,b:1,x;2,q;3,z"},
        {"extend c = a * 2", "a,b,c:1,x,2;2,y,4;3,z,6"},
        {"dup\nselect a = 1\nunion", "a,b:1,x;2,y;3,z"},
        {"dup\ninsert 5, \"v\"\nswap\ndifference", "a,b:5,v"},
        {"select a < 3\ndup\norder a 9\nswap\npop", "a,b:2,y;1,x"},
    };
    for (const auto& c : cases) {
        lh.stack.clear();
        EXPECT_EQ(lh.Run(std::string("read \"s.csv\"\n") + c.statements), "") << c.statements;
        EXPECT_EQ(top(lh), c.changed) << c.statements;
        lh.Run("read \"s.csv\"");
        EXPECT_EQ(top(lh), "a,b:1,x;2,y;3,z") << c.statements;
    }
    EXPECT_EQ(lh.readcache->size(), 1u);
}

TEST_F(FileCommands, WriteThenReadWithinTheSameSecondSeesTheNewData) {
    // The old cache key (name and whole seconds) served the first content
    // here; the key of path, nanoseconds, size and inode, and the write
    // dropping its file's entries, do not.
    folder.write("w.csv", "a\n1");
    EXPECT_EQ(lh.Run("read \"w.csv\"\nrelation a\ninsert 2\nwrite \"w.csv\"\nread \"w.csv\"\n"
                     "insert 3\nwrite \"w.csv\"\nread \"w.csv\""),
              "");
    EXPECT_EQ(top(lh), "a:2;3");
    EXPECT_EQ(lh.readcache->size(), 1u) << "one entry per file and version";
}

TEST_F(FileCommands, CachedCopyTakesTheCurrentRunsVariables) {
    // A copy from the cache carries the variables of the run that reads it,
    // not those of the run that first read the file, so "^" names resolve.
    folder.write("g.csv", "a\n1");
    lh.Run("read \"g.csv\"");
    EXPECT_EQ(lh.Run("set c = \"a\"\nread \"g.csv\"\nformat c^ \"%d\"\nformatdump"), "Formats: a %d\n");
}

TEST_F(FileCommands, CacheKeepsTheEncoding) {
    // Mended: the same unchanged file read in two encodings gives two
    // readings, each decoded as asked.
    folder.write("e.csv", "v\n\xe9");
    lh.Run("read encoding latin1 \"e.csv\"\nread \"e.csv\"\nread encoding other \"e.csv\"\n"
           "read encoding latin1 \"e.csv\"");
    ASSERT_EQ(lh.stack.size(), 4u);
    EXPECT_EQ(top(lh), "v:\xc3\xa9");
    lh.stack.pop_back();
    EXPECT_EQ(top(lh), "v:\xef\xbf\xbd");
    EXPECT_EQ(lh.readcache->size(), 2u);
}

TEST_F(FileCommands, ChangedFileDropsStaleEntriesByPrefix) {
    folder.write("a.csv", "a\n1");
    folder.write("a.csv.csv", "b\n1");
    lh.Run("read \"a.csv\"\nread \"a.csv.csv\"");
    ASSERT_EQ(lh.readcache->size(), 2u);
    folder.write("a.csv", "a\n22");
    lh.Run("read \"a.csv\"");
    EXPECT_EQ(top(lh), "a:22");
    ASSERT_EQ(lh.readcache->size(), 1u);
    EXPECT_NE(lh.readcache->begin()->first.find("/a.csv|"), std::string::npos);
}

TEST_F(FileCommands, NoCacheSetReadsAllTheSame) {
    lh.readcache.reset();
    folder.write("n.csv", "a\n1");
    EXPECT_EQ(lh.Run("read \"n.csv\"\nread \"n.csv\""), "");
    EXPECT_EQ(top(lh), "a:1");
}

TEST_F(FileCommands, FailedReadPushesAndCachesNothing) {
    folder.write("bad.csv", "a,b\n1");
    EXPECT_EQ(lh.Run("read \"bad.csv\"\necho 1"),
              "{{error}}1 Error : Read CSV field count in row not header count (line: 2, header: 2, fields:1)\n");
    EXPECT_TRUE(lh.stack.empty());
    EXPECT_TRUE(lh.readcache->empty());
}

TEST_F(FileCommands, CsvReadReportsItsLineAndRelationProgress) {
    RecordingHost host;
    lh.mythread = &host;
    std::string csv = "n\n";
    for (int i = 0; i < 12000; ++i) csv += std::to_string(i) + "\n";
    folder.write("big.csv", csv);
    lh.Run("echo 1\nread \"big.csv\"");
    int relationReports = 0;
    bool lineReport = false;
    for (const auto& [key, value] : host.posts) {
        relationReports += key == "relationvalue";
        lineReport |= key == "value" && value == "1";
    }
    EXPECT_TRUE(lineReport);
    EXPECT_GE(relationReports, 2);
    EXPECT_EQ(lh.stack.back().Cardinality(), 12000);
    EXPECT_EQ(lh.stack.back().Notifier, nullptr);
}

// ---- write ----

TEST_F(FileCommands, WritesEachFormat) {
    lh.Run("relation id, name\ninsert 1, \"a\"\ninsert 2, \"b\"\nwrite \"o.csv\"\nwrite \"o.txt\"\nwrite \"o.json\"\n"
           "write \"x.csv.txt\"");
    EXPECT_EQ(folder.read("o.csv"), "id,name\n1,\"a\"\n2,\"b\"");
    EXPECT_EQ(folder.read("o.txt"), "id\tname\n1\ta\n2\tb");
    EXPECT_EQ(folder.read("o.json").substr(0, 14), "{ \"relation\": ");
    EXPECT_EQ(folder.read("x.csv.txt"), folder.read("o.txt"));
    EXPECT_EQ(lh.stack.size(), 1u);
    // No temporary file is left beside them.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 4);
}

TEST_F(FileCommands, WriteErrorLines) {
    EXPECT_EQ(lh.Run("write \"a.csv\"\nrelation a\nwrite\nwrite \".csv\"\nwrite \"a.b\"\nwrite \"data/x.csv\"\n"
                     "write \"c:x.csv\"\nwrite \"\"\nwrite \" \""),
              "{{error}}1 Error : Stack empty\n{{error}}3 Error : Invalid filename \n"
              "{{error}}4 Error : Invalid filename .csv\n{{error}}5 Error : Invalid filename a.b\n"
              "{{error}}6 Error : Invalid filename data/x.csv\n{{error}}7 Error : Invalid filename c:x.csv\n"
              "{{error}}9 Error : Invalid filename  \n");
    EXPECT_TRUE(lh.globalrelations.contains("0"));
}

TEST_F(FileCommands, StackEmptyBeforeTheExpression) {
    EXPECT_EQ(lh.Run("write (((\necho 1"), "{{error}}1 Error : Stack empty\n1\n\n");
}

TEST_F(FileCommands, FailedBuildOfTheTextKeepsTheOldFile) {
    folder.write("keep.csv", "old");
    folder.write("keep.txt", "old");
    // A format wider than the cap fails while the text is being built.
    const std::string out = lh.Run("relation a\ninsert 1\nformat a \"%200000000d\"\nwrite \"keep.csv\"");
    EXPECT_EQ(out.rfind("{{error}}4 Error : Format", 0), 0u) << out;
    EXPECT_EQ(folder.read("keep.csv"), "old");
    lh.Run("relation a\ninsert 1\nformat a \"%200000000d\"\nwrite \"keep.txt\"");
    EXPECT_EQ(folder.read("keep.txt"), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 2) << "no temporary file left";
}

TEST_F(FileCommands, FailedRenameKeepsTheTarget) {
    // A folder in the target's place cannot be replaced by a file.
    fs::create_directories(folder.path() / "d.csv" / "inner");
    const std::string out = lh.Run("relation a\nwrite \"d.csv\"\necho 1");
    EXPECT_EQ(out.rfind("{{error}}2 Error : File not saved d.csv", 0), 0u) << out;
    EXPECT_TRUE(fs::is_directory(folder.path() / "d.csv" / "inner"));
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(FileCommands, ReplacedFileKeepsItsPermissions) {
    folder.write("p.csv", "old");
    ::chmod((folder.path() / "p.csv").c_str(), 0640);
    lh.Run("relation a\nwrite \"p.csv\"");
    struct stat st {};
    ASSERT_EQ(::stat((folder.path() / "p.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(folder.read("p.csv"), "a");
}

// As a user who is not root, a file that writing in place could not open
// (read-only, or another's) is refused with the error line of a failed
// write and stays as it was.
TEST_F(FileCommands, WriteRefusesAFileTheUserMayNotWrite) {
    const test::PlainUser user = test::FindPlainUser();
    user.own(folder.path().string());
    folder.write("out.txt", "old");
    user.own((folder.path() / "out.txt").string());
    ::chmod((folder.path() / "out.txt").c_str(), 0444);
    // A failed write ends the run: one script for each file.
    std::vector<std::string> files{"out.txt"};
    if (user.canGiveFilesAway()) {
        folder.write("roots.csv", "old");  // root's, as root made it
        files.push_back("roots.csv");
    }
    std::vector<std::string> outs;
    {
        test::AsPlainUser as(user);
        if (!as.ok()) GTEST_SKIP() << "this system refuses root the ids of a plain user";
        for (const std::string& file : files) {
            outs.push_back(lh.Run("relation a\ninsert \"x\"\nwrite \"" + file + "\""));
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(outs[i], "{{error}}3 Error : File not saved " + files[i] + " (Permission denied)\n");
    }
    EXPECT_EQ(folder.read("out.txt"), "old");
    if (user.canGiveFilesAway()) {
        EXPECT_EQ(folder.read("roots.csv"), "old");
        struct stat st {};
        ASSERT_EQ(::stat((folder.path() / "roots.csv").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << "still root's";
    }
}

TEST_F(FileCommands, WriteInsideATransaction) {
    folder.write("t.csv", "a\nold");
    EXPECT_EQ(lh.Run("relation a\ninsert 1\ntransaction\nwrite \"t.csv\"\nwrite \"mem\"\nwrite \"bad/x.csv\"\n"
                     "read \"t.csv\"\necho a\nread \"mem\""),
              "{{error}}6 Error : Invalid filename tmp-bad/x.csv\n1\n\n");
    EXPECT_EQ(folder.read("t.csv"), "a\nold");
    EXPECT_EQ(folder.read("tmp-t.csv"), "a\n1");
    EXPECT_EQ(top(lh), "a:1") << "the in-memory relation keeps its own name";
    EXPECT_EQ(lh.transactiondict.size(), 2u);
}

TEST_F(FileCommands, TransactionCommitStaysInTheFolder) {
    // The write refuses "../x.csv" but records it, as a write inside a
    // transaction does; a folder named "tmp-.." holding x.csv must not let
    // the commit move that file out of the script's folder.
    // The script's folder sits inside the test's own folder, so "outside"
    // is a place no other program writes to.
    fs::create_directories(folder.path() / "script" / "tmp-..");
    folder.write("script/tmp-../x.csv", "escaped");
    lh.currentpath = (folder.path() / "script").string() + "/";
    EXPECT_EQ(lh.Run("relation a\ntransaction\nwrite \"../x.csv\"\nend transaction"),
              "{{error}}3 Error : Invalid filename tmp-../x.csv\n"
              "{{error}}4 Transaction errror: Invalid filename ../x.csv\n");
    EXPECT_FALSE(fs::exists(folder.path() / "x.csv"));
    EXPECT_EQ(folder.read("script/tmp-../x.csv"), "escaped");
}

TEST_F(FileCommands, TransactionRollbackDeletesOnlyInsideTheFolder) {
    // The refused name "sub/../../victim.csv" is recorded as
    // "tmp-sub/../../victim.csv"; with a folder "tmp-sub" in place that path
    // leads to a file beside the script's folder, which neither a rollback
    // nor a stopped run may delete.
    fs::create_directories(folder.path() / "script" / "tmp-sub");
    folder.write("victim.csv", "keep");
    lh.currentpath = (folder.path() / "script").string() + "/";
    EXPECT_EQ(lh.Run("relation a\ninsert 1\ntransaction\nwrite \"sub/../../victim.csv\"\nassert all a > 5\n"
                     "end transaction"),
              "{{error}}4 Error : Invalid filename tmp-sub/../../victim.csv\n"
              "{{error}}5 Assertion error : all a > 5\n"
              "{{error}}6 Transaction errror: 5 Assertion error : all a > 5\n");
    EXPECT_EQ(folder.read("victim.csv"), "keep");

    StoppingHost host;
    lh.mythread = &host;
    StopFlagScope scope(host.stop);
    EXPECT_THROW(lh.Run("relation a\ntransaction\nwrite \"sub/../../victim.csv\"\nbeep"), RunStopped);
    EXPECT_EQ(folder.read("victim.csv"), "keep");
}

// A link is followed hop by hop to where it ends, a missing file included:
// one that ends outside the folder is refused by every command that names a
// file, and nothing is made out there. A link that ends inside the folder
// still works: the file it leads to is written, and the link stays a link.
TEST_F(FileCommands, LinksLeadingOutsideToNothingAreRefused) {
    TempFolder outside;
    const std::string out = outside.path().string();
    const std::string up = "../" + outside.path().filename().string();
    fs::create_symlink("evil.csv", outside.path() / "next.csv");
    const struct {
        const char* name;
        std::string to;
    } links[] = {
        {"rel.csv", up + "/evil.csv"},   // relative, to a missing file
        {"abs.csv", out + "/evil.csv"},  // absolute
        {"chain.csv", "hop.csv"},        // inside, then out to a link to a missing file
        {"hop.csv", up + "/next.csv"},
        {"dir.csv", up + "/missing/evil.csv"},  // into a missing folder outside
        {"adir.csv", out + "/missing/evil.csv"},
        {"inc.vnx", up + "/evil.vnx"},
    };
    for (const auto& l : links) fs::create_symlink(l.to, folder.path() / l.name);
    for (const auto& l : links) {
        const std::string name = l.name;
        const std::string refused = " Error : Invalid filename " + name + "\n";
        if (name == "inc.vnx") {
            EXPECT_EQ(lh.Run("include \"inc.vnx\""), "{{error}}1" + refused);
            continue;
        }
        EXPECT_EQ(lh.Run("relation t\ninsert \"x\"\nwrite \"" + name + "\""), "{{error}}3" + refused);
        EXPECT_EQ(lh.Run("read \"" + name + "\"\nimport \"" + name + "\"\nrelation t\ntemplate \"" + name + "\""),
                  "{{error}}1" + refused + "{{error}}2" + refused + "{{error}}4" + refused);
        const std::string committed =
            lh.Run("relation t\ninsert \"x\"\ntransaction\nwrite \"" + name + "\"\nend transaction");
        EXPECT_EQ(committed.rfind("{{error}}5 Transaction errror: ", 0), 0u) << name << ": " << committed;
        EXPECT_FALSE(folder.exists("tmp-" + name)) << name;
    }
    std::set<std::string> outsideNames;
    for (const auto& e : fs::directory_iterator(outside.path())) outsideNames.insert(e.path().filename().string());
    EXPECT_EQ(outsideNames, std::set<std::string>{"next.csv"}) << "nothing was made outside";

    // Links that end inside: at a missing file of a subfolder, at a file.
    fs::create_directories(folder.path() / "sub");
    folder.write("real.csv", "old");
    fs::create_symlink("sub/new.csv", folder.path() / "tonew.csv");
    fs::create_symlink(folder.path() / "real.csv", folder.path() / "toreal.csv");
    EXPECT_EQ(lh.Run("relation t\ninsert \"x\"\nwrite \"tonew.csv\"\nwrite \"toreal.csv\"\nread \"tonew.csv\""), "");
    EXPECT_EQ(folder.read("sub/new.csv"), "t\n\"x\"");
    EXPECT_EQ(folder.read("real.csv"), "t\n\"x\"");
    EXPECT_TRUE(fs::is_symlink(folder.path() / "tonew.csv"));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "toreal.csv"));
}

// A FIFO or a device node in the place of the file to write is refused with
// a message that says why, and stays what it was: never replaced by a plain
// file, never written into.
TEST_F(FileCommands, WriteRefusesWhatIsNoRegularFile) {
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.csv").c_str(), 0666), 0);
    std::vector<std::string> names{"fifo.csv"};
    // Root only, and not in every container.
    if (::mknod((folder.path() / "null.csv").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) names.push_back("null.csv");
    for (const std::string& name : names) {
        struct stat before {};
        ASSERT_EQ(::lstat((folder.path() / name).c_str(), &before), 0);
        EXPECT_EQ(lh.Run("relation t\ninsert \"x\"\nwrite \"" + name + "\""),
                  "{{error}}3 Error : File not saved " + name + " (Operation not permitted)\n");
        struct stat after {};
        ASSERT_EQ(::lstat((folder.path() / name).c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << name;
        EXPECT_EQ(after.st_ino, before.st_ino) << name;
    }
}

// As a user who is not root, a file they may write in a folder where they
// may make no file (root's, or read-only) is written in place, as writing in
// place would; a new file there is refused.
TEST_F(FileCommands, AWritableFileInAFolderThatTakesNoNewFileIsWritten) {
    const test::PlainUser user = test::FindPlainUser();
    folder.write("f.csv", "an older and longer text");
    const std::string path = (folder.path() / "f.csv").string();
    if (user.canGiveFilesAway()) {
        ::chmod(path.c_str(), 0666);  // root's, in root's folder
    } else {
        ::chmod(folder.path().c_str(), 0555);
    }
    const std::optional<FileStatus> before = FileStatusOf(path);
    std::string out;
    {
        test::AsPlainUser as(user);
        if (!as.ok()) GTEST_SKIP() << "this system refuses root the ids of a plain user";
        out = lh.Run("relation t\ninsert \"x\"\nwrite \"f.csv\"\nwrite \"g.csv\"");
    }
    ::chmod(folder.path().c_str(), 0755);
    EXPECT_EQ(out, "{{error}}4 Error : File not saved g.csv (Permission denied)\n");
    EXPECT_EQ(folder.read("f.csv"), "t\n\"x\"");
    EXPECT_EQ(FileStatusOf(path), before) << "the same file, its owner's";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// ---- what a commit does with names that are no simple file ----

// The files of the folder but the record, each with what it is: a folder,
// a link, a FIFO, or the text of a file.
std::map<std::string, std::string> contentsOf(const TempFolder& folder) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(folder.path())) {
        const std::string name = e.path().filename().string();
        // The transactions' lock file stays by design (TransactionFolderTest).
        if (name == ScriptFolder::kLockFile) continue;
        if (e.is_symlink()) {
            all[name] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            all[name] = "<folder>";
        } else if (e.is_fifo()) {
            all[name] = "<fifo>";
        } else {
            all[name] = folder.read(name);
        }
    }
    return all;
}

// A commit that could not put every file in its target's place puts none:
// whatever can be known before the first move (a folder, a link loop, a name
// that leads outside, what is no regular file, a missing temporary file)
// refuses the whole commit with its reason; every target keeps its old text
// and the temporary files go.
TEST_F(FileCommands, ACommitThatCannotMoveEveryFileMovesNone) {
    TempFolder outside;
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string reason;
    } cases[] = {
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "x.csv" / "inner"); },
         "File not saved x.csv (Is a directory)"},
        {"a link loop",
         [](const fs::path& f) {
             fs::create_symlink("y.csv", f / "x.csv");
             fs::create_symlink("x.csv", f / "y.csv");
         },
         "Invalid filename x.csv"},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "x.csv").c_str(), 0666), 0); },
         "File not saved x.csv (Operation not permitted)"},
        {"a link to nothing outside",
         [&outside](const fs::path& f) { fs::create_symlink(outside.path() / "evil.csv", f / "x.csv"); },
         "Invalid filename x.csv"},
        {"a link into a missing folder", [](const fs::path& f) { fs::create_symlink("missing/x.csv", f / "x.csv"); },
         "File not saved x.csv (No such file or directory)"},
        {"a temporary file gone", [](const fs::path&) {}, "missing file tmp-x.csv"},
    };
    for (const auto& c : cases) {
        TempFolder f;
        lh.currentpath = f.currentpath();
        f.write("a.csv", "old");
        f.write("c.csv", "old");
        c.make(f.path());
        const std::map<std::string, std::string> before = contentsOf(f);
        // The missing temporary file: a host's beep removes it.
        struct Remover : RecordingHost {
            fs::path file;
            void Beep(const std::string&) override {
                if (!file.empty()) fs::remove(file);
            }
        } host;
        if (c.reason.rfind("missing", 0) == 0) host.file = f.path() / "tmp-x.csv";
        lh.mythread = &host;
        EXPECT_EQ(lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"x.csv\"\n"
                         "write \"c.csv\"\nbeep\nend transaction"),
                  "{{error}}8 Transaction errror: " + c.reason + "\n")
            << c.what;
        lh.mythread = nullptr;
        EXPECT_EQ(contentsOf(f), before) << c.what << ": nothing replaced, no temporary file left";
    }
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A target that is another target's temporary file, by its name or by a
// link, would give the other file its text or take the other's: the whole
// commit is refused, in either order of the writes, and nothing is left.
TEST_F(FileCommands, ATargetThatIsAnotherTargetsTemporaryFileRefusesTheCommit) {
    const struct {
        const char* first;
        const char* second;
        const char* link;  // a.csv leads there, where not empty
        std::string reason;
    } cases[] = {
        {"tmp-a.csv", "a.csv", "", "File not saved tmp-a.csv (the temporary file of a.csv)"},
        {"a.csv", "tmp-a.csv", "", "File not saved tmp-a.csv (the temporary file of a.csv)"},
        {"a.csv", "b.csv", "tmp-b.csv", "File not saved a.csv (the temporary file of b.csv)"},
        {"b.csv", "a.csv", "tmp-b.csv", "File not saved a.csv (the temporary file of b.csv)"},
    };
    for (const auto& c : cases) {
        TempFolder f;
        lh.currentpath = f.currentpath();
        if (*c.link != '\0') {
            fs::create_symlink(c.link, f.path() / "a.csv");
        } else {
            f.write("a.csv", "old");
        }
        f.write("b.csv", "old");
        const std::map<std::string, std::string> before = contentsOf(f);
        const std::string label = std::string(c.first) + " then " + c.second;
        EXPECT_EQ(lh.Run("relation v\ninsert \"1\"\ntransaction\nwrite \"" + std::string(c.first) +
                         "\"\nrelation v\ninsert \"2\"\nwrite \"" + c.second + "\"\nend transaction"),
                  "{{error}}8 Transaction errror: " + c.reason + "\n")
            << label;
        EXPECT_EQ(contentsOf(f), before) << label << ": nothing replaced, no temporary file left";
    }
}

// A target on another mount than the script's folder (another file
// system, or a bind mount of the same one) cannot take its temporary file
// by a rename: the whole commit is refused with that reason before
// anything moves, and no temporary file stays. A plain write, whose
// temporary file is made beside its target, is written. The mounts are
// made in a child process of a mount namespace of its own; where the
// system allows none, the test is skipped.
TEST(TransactionAcrossMounts, IsRefusedWholeBeforeAnythingMoves) {
    for (const bool bind : {false, true}) {
        TempFolder f;
        fs::create_directories(f.path() / "sub");
        fs::create_directories(f.path() / "other");
        const fs::path report = f.path() / "report";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0) {
                const uid_t uid = ::geteuid();
                const gid_t gid = ::getegid();
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
                std::ofstream("/proc/self/setgroups") << "deny";
                std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
                std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
            const std::string sub = (f.path() / "sub").string();
            const bool mounted = bind ? ::mount((f.path() / "other").c_str(), sub.c_str(), nullptr, MS_BIND, nullptr) == 0
                                      : ::mount("none", sub.c_str(), "tmpfs", 0, nullptr) == 0;
            if (!mounted) ::_exit(77);
            std::ofstream out(report);
            f.write("a.csv", "old");
            f.write("c.csv", "old");
            f.write("sub/b.csv", "old");
            fs::create_symlink("sub/b.csv", f.path() / "b.csv");
            LineHandler lh;
            lh.currentpath = f.currentpath();
            const std::string run =
                lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nwrite \"c.csv\"\n"
                       "end transaction");
            if (run != "{{error}}7 Transaction errror: File not saved b.csv (Invalid cross-device link)\n") {
                out << "the run said: " << run;
            }
            for (const char* name : {"a.csv", "c.csv", "sub/b.csv"}) {
                if (f.read(name) != "old") out << name << " was changed; ";
            }
            for (const auto& e : fs::directory_iterator(f.path())) {
                if (e.path().filename().string().rfind("tmp-", 0) == 0) out << e.path().filename() << " stays; ";
            }
            if (lh.Run("relation v\ninsert \"plain\"\nwrite \"b.csv\"") != "" || f.read("sub/b.csv") != "v\n\"plain\"") {
                out << "the plain write failed; ";
            }
            out.close();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
        ASSERT_EQ(WEXITSTATUS(status), 0);
        std::ifstream in(report);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "") << (bind ? "a bind mount" : "a tmpfs");
    }
}

// Two names of one file (a link, a second hard link) end as the last write
// through either left the file, in a transaction as without one.
TEST_F(FileCommands, TwoNamesOfOneFileEndAsTheLastWriteLeftThem) {
    const std::function<void(const fs::path&, const fs::path&)> kinds[] = {
        [](const fs::path& file, const fs::path& name) { fs::create_symlink(file.filename(), name); },
        [](const fs::path& file, const fs::path& name) { fs::create_hard_link(file, name); },
    };
    const std::vector<std::string> orders[] = {
        {"a.csv", "b.csv", "a.csv"}, {"b.csv", "a.csv", "b.csv"}, {"a.csv", "b.csv"}};
    for (size_t kind = 0; kind < std::size(kinds); ++kind) {
        for (const std::vector<std::string>& order : orders) {
            for (const bool inTransaction : {false, true}) {
                TempFolder f;
                lh.currentpath = f.currentpath();
                f.write("a.csv", "old");
                kinds[kind](f.path() / "a.csv", f.path() / "b.csv");
                std::string script = inTransaction ? "transaction\n" : "";
                for (size_t i = 0; i < order.size(); ++i) {
                    script += "relation v\ninsert " + std::to_string(i + 1) + "\nwrite \"" + order[i] + "\"\n";
                }
                if (inTransaction) script += "end transaction";
                const std::string label = "kind " + std::to_string(kind) + ", " + order[0] + " first, " +
                                          (inTransaction ? "in a transaction" : "without");
                EXPECT_EQ(lh.Run(script), "") << label;
                const std::string last = "v\n" + std::to_string(order.size());
                EXPECT_EQ(f.read("a.csv"), last) << label;
                EXPECT_EQ(f.read("b.csv"), last) << label;
                EXPECT_EQ(fs::is_symlink(f.path() / "b.csv"), kind == 0) << label;
                EXPECT_EQ(fs::hard_link_count(f.path() / "a.csv"), kind == 0 ? 1u : 2u) << label;
                EXPECT_EQ(contentsOf(f).size(), 2u) << label << ": no temporary file left";
            }
        }
    }
}

// The bytes of the file at path, read in one go.
std::string wholeTextAt(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    std::string text(ec ? 0 : static_cast<size_t>(size), '\0');
    std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// A write over a file with a second link, on a full copy-on-write disk: it
// goes in place, and a write that fails part way there cannot write the old
// bytes back either (each needs new room). With 1 MB free no copy of the
// old text fits, with 3 MB one does and the new text does not. The error
// line says "not saved" only of a file that holds its old text, and
// otherwise what it holds and where its old text is kept whole.
TEST_F(FileCommands, AWriteInPlaceOnAFullCopyOnWriteDiskSaysTrulyWhatTheFileHolds) {
    std::string old = "id,text\n";
    std::string text = "id,text\n";
    for (int row = 0; old.size() < (size_t{2} << 20); ++row) {
        old += std::to_string(row) + ",an old row\n";
        text += std::to_string(row) + ",a NEW row\n";
    }
    for (const size_t free : {size_t{1} << 20, size_t{3} << 20}) {
        const std::string label = std::to_string(free >> 20) + " MB free";
        test::BtrfsImage disk;
        if (!disk.skipped().empty()) GTEST_SKIP() << disk.skipped();
        const fs::path at = disk.mount();
        std::ofstream(at / "new.csv", std::ios::binary) << text;
        std::ofstream(at / "a.csv", std::ios::binary) << old;
        fs::create_hard_link(at / "a.csv", at / "b.csv");
        disk.fillLeaving(free);
        LineHandler run;
        run.currentpath = at.string() + "/";
        run.readcache = std::make_shared<ReadCache>();
        const std::string output = run.Run("read \"new.csv\"\nwrite \"a.csv\"");
        ASSERT_NE(output, "") << label << ": written after all; fill the disk further";
        const std::string now = wholeTextAt(at / "a.csv");
        EXPECT_TRUE(wholeTextAt(at / "b.csv") == now) << label;
        if (now == old) {
            EXPECT_NE(output.find("File not saved a.csv ("), std::string::npos) << label << ": " << output;
        } else {
            EXPECT_EQ(output.find("not saved"), std::string::npos) << label << ": " << output;
            EXPECT_NE(output.find("its old text is kept in a.csv.kept-1"), std::string::npos)
                << label << ": " << output;
            EXPECT_TRUE(wholeTextAt(at / "a.csv.kept-1") == old) << label << ": the old text is not kept whole";
        }
    }
}

// The temporary name gets a file of its own: a link or a hard link already
// named tmp-a.csv is never written through, nor written over: it is kept
// as it is under a kept name the run gives (a hard link stays a name of
// a.csv, and shows what a.csv holds), so a commit leaves a.csv the new
// text and a rollback its old one.
TEST_F(FileCommands, TheTemporaryNameIsAFileOfItsOwn) {
    const std::function<void(const fs::path&)> kinds[] = {
        [](const fs::path& f) { fs::create_symlink("a.csv", f / "tmp-a.csv"); },
        [](const fs::path& f) { fs::create_symlink(f / "a.csv", f / "tmp-a.csv"); },
        [](const fs::path& f) { fs::create_hard_link(f / "a.csv", f / "tmp-a.csv"); },
    };
    for (size_t kind = 0; kind < std::size(kinds); ++kind) {
        for (const bool commit : {true, false}) {
            TempFolder f;
            lh.currentpath = f.currentpath();
            f.write("a.csv", "old");
            kinds[kind](f.path());
            const std::string out = lh.Run(std::string("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\n") +
                                           (commit ? "" : "assert all v == \"x\"\n") + "end transaction");
            lh.ResultShown();
            const std::string label = "kind " + std::to_string(kind) + (commit ? ", committed" : ", rolled back");
            const std::string kept =
                "{{error}}4 Transaction errror: tmp-a.csv, the name the transaction writes a.csv's new text under, "
                "held a file this run did not write: it is kept in tmp-a.csv.kept-1\n";
            if (commit) {
                EXPECT_EQ(out, kept) << label;
            } else {
                EXPECT_EQ(out.rfind(kept, 0), 0u) << label << ": " << out;
            }
            const std::string text = commit ? "v\n\"new\"" : "old";
            const std::string keptAs[] = {"-> a.csv", "-> " + (f.path() / "a.csv").string(), text};
            EXPECT_EQ(contentsOf(f),
                      (std::map<std::string, std::string>{{"a.csv", text}, {"tmp-a.csv.kept-1", keptAs[kind]}}))
                << label;
            EXPECT_FALSE(fs::is_symlink(f.path() / "a.csv")) << label;
        }
    }
}

// A target that another program changes after the checks (here: made a
// folder) fails the commit, which puts back the targets it moved already
// and says why: every target keeps its old contents and no temporary file
// stays.
TEST_F(FileCommands, AFailedMoveSaysWhy) {
    folder.write("a.csv", "old");
    folder.write("b.csv", "old");
    lh.commitFault = [this, swapped = false](std::string_view call) mutable {
        if (call != "renameat2" || swapped) return 0;
        swapped = true;
        fs::remove(folder.path() / "b.csv");
        fs::create_directories(folder.path() / "b.csv" / "inner");
        return 0;
    };
    EXPECT_EQ(lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nend transaction"),
              "{{error}}6 Transaction errror: File not saved b.csv (changed by another program during the commit)\n");
    EXPECT_EQ(folder.read("a.csv"), "old");
    EXPECT_EQ(contentsOf(folder), (std::map<std::string, std::string>{{"a.csv", "old"}, {"b.csv", "<folder>"}}));
}

// A run that an error ends inside a transaction leaves no temporary file, as
// a stopped run leaves none; every target keeps its old text.
TEST_F(FileCommands, ARunEndedByAnErrorInATransactionLeavesNoTemporaryFile) {
    folder.write("a.csv", "old");
    // A format wider than the cap fails while the text of b.csv is built.
    const std::string out =
        lh.Run("relation a\ninsert 1\ntransaction\nwrite \"a.csv\"\nformat a \"%200000000d\"\nwrite \"b.csv\"\necho 1");
    EXPECT_EQ(out.rfind("{{error}}6 Error : Format", 0), 0u) << out;
    EXPECT_EQ(contentsOf(folder), (std::map<std::string, std::string>{{"a.csv", "old"}}));
}

// ---- a transaction's commit, as a user who is not root ----

using Status = FileStatus;

// The commit of a transaction writes its files as the write command does:
// what writing in place would refuse, it refuses, and what that would keep
// of a file, it keeps.
class TransactionAsPlainUser : public FileCommands {
protected:
    void SetUp() override {
        FileCommands::SetUp();
        user.own(folder.path().string());
    }
    // A file of the folder, the user's unless owner is given.
    std::string file(const std::string& name, mode_t mode, std::optional<uid_t> owner = {},
                     std::optional<gid_t> group = {}) const {
        folder.write(name, "old");
        const std::string path = (folder.path() / name).string();
        if (owner) {
            (void)::chown(path.c_str(), *owner, group.value_or(user.gid));
        } else {
            user.own(path, group);
        }
        ::chmod(path.c_str(), mode);
        return path;
    }
    Status status(const std::string& name) const {
        const std::optional<Status> status = FileStatusOf((folder.path() / name).string());
        EXPECT_TRUE(status) << name;
        return status.value_or(Status{});
    }
    std::set<std::string> names() const {
        std::set<std::string> all;
        for (const auto& e : fs::directory_iterator(folder.path())) {
            // The transactions' lock file stays by design (TransactionFolderTest).
            if (e.path().filename() != ScriptFolder::kLockFile) all.insert(e.path().filename().string());
        }
        return all;
    }
    // Runs a transaction writing each file, as the user.
    std::optional<std::string> commit(const std::vector<std::string>& files) {
        std::string script = "relation v\ninsert \"new\"\ntransaction\n";
        for (const std::string& f : files) script += "write \"" + f + "\"\n";
        test::AsPlainUser as(user);
        if (!as.ok()) return std::nullopt;
        return lh.Run(script + "end transaction");
    }

    const test::PlainUser user = test::FindPlainUser();
    const std::string kNew = "v\n\"new\"";
};

#define COMMIT_AS_PLAIN_USER(out, files)                 \
    const std::optional<std::string> out = commit(files); \
    if (!out) GTEST_SKIP() << "this system refuses root the ids of a plain user"

// A folder the user may write but not read (mode 0300) can be neither
// locked against other runs nor searched for what a killed run left: a
// transaction there is refused before anything is written, and says why.
TEST_F(TransactionAsPlainUser, AFolderThatCannotBeReadTakesNoTransaction) {
    file("a.csv", 0644);
    ::chmod(folder.path().c_str(), 0300);
    COMMIT_AS_PLAIN_USER(out, (std::vector<std::string>{"a.csv"}));
    ::chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(*out,
              "{{error}}3 Error : Transaction not started: the script's folder cannot be locked against other runs "
              "(Permission denied)\n");
    EXPECT_EQ(names(), std::set<std::string>{"a.csv"});
    EXPECT_EQ(folder.read("a.csv"), "old");
}

// A file that writing in place could not open refuses the whole commit
// before its first file is replaced, first of the targets or not: every
// target keeps its old text and the temporary files go, as after a failed
// assertion.
TEST_F(TransactionAsPlainUser, ACommitOntoAFileTheUserMayNotWriteChangesNothing) {
    file("a.csv", 0644);
    file("ro.csv", 0444);
    std::vector<std::vector<std::string>> cases{{"ro.csv"}, {"a.csv", "ro.csv"}};
    if (user.canGiveFilesAway()) {
        file("roots.csv", 0644, uid_t{0}, gid_t{0});
        cases.push_back({"a.csv", "roots.csv", "ro.csv"});
    }
    const std::set<std::string> before = names();
    const Status a = status("a.csv");
    const Status ro = status("ro.csv");
    for (const std::vector<std::string>& files : cases) {
        const std::string label = files.back() + " among " + std::to_string(files.size());
        COMMIT_AS_PLAIN_USER(out, files);
        std::string refused;
        for (const std::string& f : files) {
            if (f != "a.csv") {
                refused += "{{error}}" + std::to_string(4 + files.size()) + " Transaction errror: File not saved " +
                           f + " (Permission denied)\n";
            }
        }
        EXPECT_EQ(*out, refused) << label;
        EXPECT_EQ(folder.read("a.csv"), "old") << label;
        EXPECT_EQ(folder.read("ro.csv"), "old") << label;
        EXPECT_EQ(status("a.csv"), a) << label;
        EXPECT_EQ(status("ro.csv"), ro) << label;
        EXPECT_EQ(names(), before) << label << ": no temporary file, no record";
    }
    if (user.canGiveFilesAway()) {
        EXPECT_EQ(folder.read("roots.csv"), "old");
        EXPECT_EQ(status("roots.csv").uid, 0u);
    }
}

// A committed file keeps its group, its permission bits and its extended
// attributes; a writable file of another user stays theirs and a file of
// several hard links stays one file (both written in place).
TEST_F(TransactionAsPlainUser, ACommitKeepsOwnerGroupAndHardLinks) {
    std::vector<std::string> files{"linked.csv"};
    file("linked.csv", 0640);
    fs::create_hard_link(folder.path() / "linked.csv", folder.path() / "other-name.csv");
    const Status linked = status("linked.csv");
    bool attribute = false;
    if (user.otherGroup) {
        const std::string path = file("group.csv", 0660, {}, *user.otherGroup);
        attribute = ::setxattr(path.c_str(), "user.vornic", "kept", 4, 0) == 0;
        files.push_back("group.csv");
    }
    std::optional<Status> theirs;
    if (user.canGiveFilesAway()) {
        file("theirs.csv", 0666, uid_t{0}, gid_t{0});
        theirs = status("theirs.csv");
        files.push_back("theirs.csv");
    }
    COMMIT_AS_PLAIN_USER(out, files);
    EXPECT_EQ(*out, "");
    for (const std::string& f : files) EXPECT_EQ(folder.read(f), kNew) << f;
    EXPECT_EQ(folder.read("other-name.csv"), kNew);
    EXPECT_EQ(status("linked.csv"), linked);
    if (user.otherGroup) {
        const Status group = status("group.csv");
        EXPECT_EQ(group.uid, user.uid);
        EXPECT_EQ(group.gid, *user.otherGroup);
        EXPECT_EQ(group.mode, 0660u);
        if (attribute) {
            char value[8] = {};
            EXPECT_EQ(::getxattr((folder.path() / "group.csv").c_str(), "user.vornic", value, sizeof value), 4);
            EXPECT_STREQ(value, "kept");
        }
    }
    if (theirs) {
        EXPECT_EQ(status("theirs.csv"), *theirs) << "root's still, the same file";
    }
}

// ---- import ----

TEST_F(FileCommands, ImportReadings) {
    folder.write("notes.txt", "one\r\ntwo\rthree");
    folder.write("d.json", "\xEF\xBB\xBF{\"a\":{\"b\":\"1\"}}");
    fs::create_directories(folder.path() / "sub");
    folder.write("sub/x.xml", "<r><i>1</i><i>2</i></r>");
    folder.write("p.wiki", "[[k::v]]");
    lh.Run("import \"notes.txt\"");
    EXPECT_EQ(top(lh), "line,text:one,1;two,2;three,3");
    lh.Run("import \"d.json\"");
    EXPECT_EQ(top(lh), "path,text:a:b,1");
    lh.Run("import \"sub/x.xml\"");
    EXPECT_EQ(top(lh), "path,text:r:1:i,1;r:2:i,2");
    lh.Run("import \"p.wiki\"");
    EXPECT_EQ(top(lh), "k:v");
}

TEST_F(FileCommands, ImportErrorLines) {
    folder.write("empty.txt", "");
    folder.write("bom.txt", "\xEF\xBB\xBF");
    folder.write("bad.json", "{");
    EXPECT_EQ(lh.Run("import\nimport \"\"\nimport \"missing.txt\"\nimport \"empty.txt\"\nimport \"bom.txt\"\n"
                     "import \"/etc/hostname\"\nimport \"../x.txt\"\nimport \"sub/../empty.txt\"\necho 1"),
              "{{error}}1 Error : Empty filename\n{{error}}2 Error : File does not exist\n"
              "{{error}}3 Error : File does not exist\n{{error}}4 Error : Empty file empty.txt\n"
              "{{error}}5 Error : Empty file bom.txt\n{{error}}6 Error : Invalid filename /etc/hostname\n"
              "{{error}}7 Error : Invalid filename ../x.txt\n{{error}}8 Error : Invalid filename sub/../empty.txt\n"
              "1\n\n");
    const std::string out = lh.Run("import \"bad.json\"\necho 1");
    EXPECT_EQ(out.rfind("{{error}}1 Error : ", 0), 0u);
    EXPECT_EQ(out.find("1\n\n"), std::string::npos) << "the exception ends the run";
    EXPECT_TRUE(lh.stack.empty());
}

// ---- template ----

TEST_F(FileCommands, TemplateExpandsAndKeepsTheRelation) {
    folder.write("list.txt", "{{each}}{{n}}-{{end}}");
    folder.write("layout", "{{first}}[{{n}}]{{end}}");
    folder.write("empty.txt", "");
    EXPECT_EQ(lh.Run("relation n\ninsert 1\ninsert 2\ntemplate \"list.txt\"\ntemplate \"layout\"\n"
                     "template \"empty.txt\"\necho \"!\""),
              "1-2-[1]!\n\n");
    EXPECT_EQ(top(lh), "n:1;2");
}

TEST_F(FileCommands, TemplateErrorsKeepTheRelation) {
    // Mended: the relation stays on the stack also when the file name's
    // expression fails.
    const struct {
        const char* line;
        const char* output;
    } cases[] = {
        {"template", "{{error}}2 Error : File does not exist  \n"},
        {"template \".txt\"", "{{error}}2 Error : Invalid filename .txt\n"},
        {"template \"parts/list.txt\"", "{{error}}2 Error : Invalid filename parts/list.txt\n"},
        {"template \"missing.txt\"", "{{error}}2 Error : File does not exist missing.txt\n"},
        {"template (((", nullptr},
        {"template nofunction(1)", nullptr},
    };
    for (const auto& c : cases) {
        const std::string out = lh.Run(std::string("relation n\n") + c.line);
        if (c.output != nullptr) {
            EXPECT_EQ(out, c.output) << c.line;
        } else {
            EXPECT_EQ(out.rfind("{{error}}2 Error : ", 0), 0u) << c.line << ": " << out;
        }
        EXPECT_EQ(lh.stack.size(), 1u) << c.line;
    }
    EXPECT_EQ(lh.Run("template \"x.txt\""), "{{error}}1 Error : Stack empty\n");
}

// ---- confinement ----

TEST_F(FileCommands, LinksLeadingOutsideAreRefused) {
    TempFolder outside;
    outside.write("x.csv", "a\n1");
    outside.write("x.txt", "{{each}}x{{end}}");
    fs::create_symlink(outside.path() / "x.csv", folder.path() / "in.csv");
    fs::create_symlink(outside.path() / "x.txt", folder.path() / "in.txt");
    fs::create_symlink(outside.path(), folder.path() / "out");
    EXPECT_EQ(lh.Run("read \"in.csv\"\nimport \"in.txt\"\nimport \"out/x.txt\"\nrelation a\ntemplate \"in.txt\"\n"
                     "write \"in.csv\""),
              "{{error}}1 Error : Invalid filename in.csv\n{{error}}2 Error : Invalid filename in.txt\n"
              "{{error}}3 Error : Invalid filename out/x.txt\n{{error}}5 Error : Invalid filename in.txt\n"
              "{{error}}6 Error : Invalid filename in.csv\n");
    EXPECT_EQ(outside.read("x.csv"), "a\n1");
    // A link that stays inside the folder is followed.
    folder.write("real.csv", "b\n2");
    fs::create_symlink(folder.path() / "real.csv", folder.path() / "alias.csv");
    EXPECT_EQ(lh.Run("read \"alias.csv\""), "");
    EXPECT_EQ(top(lh), "b:2");
}

}  // namespace
}  // namespace vornic::test
