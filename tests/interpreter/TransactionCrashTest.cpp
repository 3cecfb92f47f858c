// Transactions across a crash: a run killed during the commit (after k of
// n renames, for every k) or before it leaves a record that the next run
// in the folder completes or undoes, so every target is all old or all new
// and no temporary file stays, and a completed commit keeps hard links as
// the commit does. A crash is a forked child that ends with _exit at the
// fault point. Also: a stop during the commit, records that name files
// outside the folder or a link as a temporary file, and a record whose
// transaction still runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "../base/FuseMount.h"
#include "InterpreterTestSupport.h"
#include "base/FileMoves.h"
#include "base/RunControl.h"
#include "interpreter/TransactionRecord.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

const std::string kTargets[] = {"a.csv", "b.csv", "c.csv"};
const std::string kNew = "v\n\"new\"";  // what the write command makes of it

// Writes the three targets with new contents in one transaction.
const char* kScript =
    "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nwrite \"c.csv\"\n"
    "beep\nend transaction\n";

std::set<std::string> names(const TempFolder& folder) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder.path())) {
        // The transactions' lock file stays by design (TransactionFolderTest).
        if (e.path().filename() != ScriptFolder::kLockFile) all.insert(e.path().filename().string());
    }
    return all;
}

// Runs the script in a child process that prepare sets up and that is
// expected to end through _exit(0) at its fault point.
void crashIn(const TempFolder& folder, const std::function<void(LineHandler&)>& prepare) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        prepare(lh);
        lh.Run(kScript);
        ::_exit(3);  // the fault point was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not stop at its fault point";
}

// The next run in the folder, after the crash.
std::string reopen(const TempFolder& folder) {
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    return lh.Run("echo \"reopened\"");
}

// Every target old, or every target new, and nothing else in the folder.
void expectWhole(const TempFolder& folder, bool committed, const std::string& label) {
    std::set<std::string> contents;
    for (const std::string& t : kTargets) contents.insert(folder.read(t));
    EXPECT_EQ(contents, std::set<std::string>{committed ? kNew : "old"}) << label;
    EXPECT_EQ(names(folder), std::set<std::string>(std::begin(kTargets), std::end(kTargets))) << label;
}

void writeTargets(const TempFolder& folder) {
    for (const std::string& t : kTargets) folder.write(t, "old");
}

// The host that stands in for a kill during the writes: the beep line.
class DyingHost : public RecordingHost {
public:
    void Beep(const std::string&) override { ::_exit(0); }
};

// The commit's seam that acts once k of its targets are moved: before the
// first move for k = 0, else at the next file call after the k-th. (Each
// temporary file is first moved aside, a rename of its own.)
template <class Act>
FileCallFault afterRenames(size_t k, Act act) {
    return [k, act, renamed = size_t{0}](std::string_view call) mutable {
        const size_t aside = std::size(kTargets);
        if (renamed >= aside && renamed - aside == k && (k > 0 || call == "renameat2")) act();
        if (call == "renameat2") ++renamed;
        return 0;
    };
}

TEST(TransactionCrash, AKillDuringTheCommitIsCompletedByTheNextRun) {
    for (size_t k = 0; k <= std::size(kTargets); ++k) {
        TempFolder folder;
        writeTargets(folder);
        crashIn(folder, [k](LineHandler& lh) { lh.commitFault = afterRenames(k, [] { ::_exit(0); }); });
        if (k > 0 && k < std::size(kTargets)) {
            EXPECT_EQ(folder.read("a.csv"), kNew);
            EXPECT_EQ(folder.read("c.csv"), "old") << "the kill came between two renames";
        }
        EXPECT_EQ(reopen(folder), "reopened\n\n");
        expectWhole(folder, true, "killed after " + std::to_string(k) + " renames");
    }
}

// A failure that ends the run part way through a marked commit (no memory,
// at any point of it) is no rollback: the record and the temporary files
// stay, and the next run completes the commit.
TEST(TransactionCrash, AFailureDuringTheCommitIsCompletedByTheNextRun) {
    for (size_t k = 0; k < std::size(kTargets); ++k) {
        TempFolder folder;
        writeTargets(folder);
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.commitFault = afterRenames(k, [] { throw std::bad_alloc(); });
        EXPECT_EQ(lh.Run(kScript), "{{error}}8 Error : std::bad_alloc\n") << k;
        EXPECT_EQ(reopen(folder), "reopened\n\n");
        expectWhole(folder, true, "failed after " + std::to_string(k) + " renames");
    }
}

// The next run completes the commit as the commit itself would have: a
// target of several hard links stays one file, written in place.
TEST(TransactionCrash, TheCompletedCommitKeepsHardLinks) {
    TempFolder folder;
    writeTargets(folder);
    fs::create_hard_link(folder.path() / "b.csv", folder.path() / "b-too.csv");
    crashIn(folder, [](LineHandler& lh) { lh.commitFault = afterRenames(0, [] { ::_exit(0); }); });
    EXPECT_EQ(reopen(folder), "reopened\n\n");
    EXPECT_EQ(folder.read("b.csv"), kNew);
    EXPECT_EQ(folder.read("b-too.csv"), kNew);
    EXPECT_EQ(fs::hard_link_count(folder.path() / "b.csv"), 2u);
    EXPECT_EQ(names(folder), (std::set<std::string>{"a.csv", "b.csv", "b-too.csv", "c.csv"}));
}

TEST(TransactionCrash, AKillBeforeTheCommitIsUndoneByTheNextRun) {
    TempFolder folder;
    writeTargets(folder);
    DyingHost host;
    crashIn(folder, [&host](LineHandler& lh) { lh.mythread = &host; });
    EXPECT_TRUE(folder.exists("tmp-a.csv"));
    EXPECT_EQ(reopen(folder), "reopened\n\n");
    expectWhole(folder, false, "killed before the commit");
}

TEST(TransactionCrash, AStopDuringTheCommitDoesNotHalveIt) {
    TempFolder folder;
    writeTargets(folder);
    std::atomic<bool> stop{false};
    StopFlagScope scope(stop);
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    lh.commitFault = afterRenames(1, [&stop] { stop.store(true); });
    EXPECT_THROW(lh.Run(std::string(kScript) + "echo after"), RunStopped);
    expectWhole(folder, true, "stopped after one rename");
}

// A file written under name, then renamed to carry the writer's mark: its
// own inode number after "PREFIX-" (".a.csv.vornic-PID-", say).
std::string marked(const TempFolder& folder, const std::string& prefix, const std::string& text) {
    folder.write("unmarked", text);
    struct stat st {};
    EXPECT_EQ(::stat((folder.path() / "unmarked").c_str(), &st), 0);
    const std::string name = prefix + std::to_string(st.st_ino);
    fs::rename(folder.path() / "unmarked", folder.path() / name);
    return name;
}

pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(TransactionCrash, AKilledWritersTemporaryFileGoesAtTheNextRun) {
    TempFolder folder;
    const std::string dead = std::to_string(deadPid());
    const std::string stale = marked(folder, ".a.csv.vornic-" + dead + "-", "half");
    const std::string live = marked(folder, ".a.csv.vornic-" + std::to_string(::getpid()) + "-", "being written");
    reopen(folder);
    EXPECT_FALSE(folder.exists(stale));
    EXPECT_TRUE(folder.exists(live));
}

// What a kill just after a file was made leaves, where the file system
// makes none without a name: an empty file under the writer's provisional
// name (or under the mover's, whose probe learns what a link keeps), and a
// record under its provisional name with at most its first line. The next
// run removes them. A file of the user's under such a name that holds
// more stays, as do those of a process that still runs and a record whose
// lock is held (by a child that took its descriptor along, say).
void provisionalNamesGoIn(const std::filesystem::path& parent, const std::string& label) {
    TempFolder folder(parent);
    folder.write("a.csv", "old");
    const std::string dead = std::to_string(deadPid());
    const std::string live = std::to_string(::getpid());
    const std::pair<std::string, std::string> gone[] = {
        {".a.csv.vornic-" + dead + "-p0", ""},
        {".vornic-link-probe.vornic-" + dead + "-p1", ""},
        {".vornic-transaction-" + dead + "-s0", ""},
        {".vornic-transaction-" + dead + "-s1", "vornic transaction 3\n"},
        {".vornic-transaction-" + dead + "-s2", "vornic trans"},
    };
    const std::pair<std::string, std::string> stay[] = {
        {".a.csv.vornic-" + dead + "-p2", "the user's"},
        {".a.csv.vornic-" + live + "-p3", ""},
        {".vornic-transaction-" + dead + "-s3", "vornic transaction 3\nthe user's"},
        {".vornic-transaction-" + dead + "-s4", "the user's"},
        {".vornic-transaction-" + live + "-s5", "vornic transaction 3\n"},
        {".vornic-transaction-" + dead + "-s6", "vornic transaction 3\n"},  // its lock held
    };
    std::set<std::string> want{"a.csv"};
    for (const auto& [name, text] : gone) folder.write(name, text);
    for (const auto& [name, text] : stay) {
        folder.write(name, text);
        want.insert(name);
    }
    const int locked = ::open((folder.path() / stay[5].first).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    EXPECT_EQ(reopen(folder), "reopened\n\n") << label;
    EXPECT_EQ(names(folder), want) << label;
    for (const auto& [name, text] : stay) EXPECT_EQ(folder.read(name), text) << label << ": " << name;
    ::close(locked);
}

TEST(TransactionCrash, ProvisionalNamesAKillLeftGoAtTheNextRun) {
    SetFileSystemLacks({.unnamedFiles = true});
    provisionalNamesGoIn(std::filesystem::temp_directory_path(), "local, named at once");
    SetFileSystemLacks({});
    // (On the mounts that show every file under another owner too: there
    // a kill leaves the names under that owner.)
    for (const FuseKind kind : {FuseKind::Bindfs, FuseKind::Sshfs, FuseKind::BindfsOfNobody, FuseKind::SshfsOfNobody}) {
        FuseMount mount(kind);
        if (!mount.skipped().empty()) {
            std::cout << "skipped: " << mount.skipped() << "\n";
            continue;
        }
        provisionalNamesGoIn(mount.path(), mount.name());
    }
}

// Files of the user's whose names only look like the program's own (no
// mark, or another file's) are never taken for its records or temporary
// files, by a run that recovers or by a write.
TEST(TransactionCrash, LookAlikeNamesOfTheUsersStay) {
    TempFolder folder;
    const std::string dead = std::to_string(deadPid());
    const std::string names[] = {".vornic-transaction-" + dead + "-0", ".vornic-transaction-1-1",
                                 ".a.csv.vornic-" + dead + "-0",       ".vornic-transaction-1-1.0",
                                 ".a.csv.vornic-" + dead + "-p0",      ".vornic-transaction-" + dead + "-s0"};
    for (const std::string& name : names) folder.write(name, "the user's");
    // A record's first line, in a file that is no record of ours.
    folder.write(".vornic-transaction-1-2", "vornic transaction 2\nfile\ttmp-a.csv\ta.csv\t0:0:0:0\n");
    folder.write("tmp-a.csv", "the user's");
    EXPECT_EQ(reopen(folder), "reopened\n\n");
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    EXPECT_EQ(lh.Run("relation v\ninsert 1\nwrite \"a.csv\""), "");
    for (const std::string& name : names) EXPECT_EQ(folder.read(name), "the user's") << name;
    EXPECT_TRUE(folder.exists(".vornic-transaction-1-2"));
    EXPECT_EQ(folder.read("tmp-a.csv"), "the user's");
}

// Records that a crash could not have left: a name outside the folder, or
// a temporary name that is not "tmp-" and its target. None is acted on,
// and each stays, for the user, reported at every run. What a link under a
// temporary name leads to is no reason to leave a record: the record goes,
// and neither the link nor what it leads to is touched.
TEST(TransactionCrash, ARecordNamingFilesOutsideTheFolderIsRefused) {
    struct Case {
        std::string entry;    // temp, tab, target
        std::string refused;  // empty: acted on, the link left as it is
    };
    const Case cases[] = {
        {"tmp-../x.csv\t../x.csv", "../x.csv"},
        {"tmp-l.csv\tl.csv", ""},  // a link leading outside
        {"tmp-i.csv\ti.csv", ""},  // a link inside: no file a write made
        {"tmp-a.csv\tout.csv", "tmp-a.csv"},
        {"a.csv\tb.csv", "a.csv"},
        {"tmp-/etc/x\t/etc/x", "/etc/x"},
    };
    for (const Case& c : cases) {
        TempFolder outside;
        outside.write("x.csv", "outside");
        outside.write("tmp-../x.csv", "forged");
        TempFolder folder;
        folder.write("a.csv", "a");
        folder.write("b.csv", "b");
        folder.write("tmp-a.csv", "ta");
        fs::create_symlink(outside.path() / "x.csv", folder.path() / "tmp-l.csv");
        fs::create_symlink(outside.path() / "x.csv", folder.path() / "out.csv");
        fs::create_symlink("a.csv", folder.path() / "tmp-i.csv");
        const std::string record =
            marked(folder, ".vornic-transaction-1-",
                   "vornic transaction 2\nfile\ttmp-a.csv\ta.csv\t0:0:0:0\nfile\t" + c.entry + "\t0:0:0:0\ncommit\n");
        const std::string report = c.refused.empty() ? ""
                                                     : "{{error}}1 Transaction errror: the record " + record +
                                                           " of an interrupted transaction names " + c.refused +
                                                           ", a file it may not touch: not acted on\n";
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(reopen(folder), report + "reopened\n\n") << c.entry << ", run " << run;
        }
        EXPECT_EQ(folder.read("a.csv"), "a") << c.entry;
        EXPECT_EQ(folder.read("b.csv"), "b") << c.entry;
        EXPECT_EQ(folder.read("tmp-a.csv"), "ta") << c.entry;
        EXPECT_EQ(outside.read("x.csv"), "outside") << c.entry;
        EXPECT_EQ(fs::read_symlink(folder.path() / "tmp-l.csv"), outside.path() / "x.csv") << c.entry;
        EXPECT_EQ(fs::read_symlink(folder.path() / "tmp-i.csv"), "a.csv") << c.entry;
        EXPECT_EQ(folder.exists(record), !c.refused.empty()) << c.entry;
    }
}

// Every entry of folder with its text, but the transactions' lock file.
std::map<std::string, std::string> entriesWithText(const std::filesystem::path& folder) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename() == ScriptFolder::kLockFile) continue;
        std::ifstream in(e.path(), std::ios::binary);
        all[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

// Records that name anything but a plain entry of the folder, in each line
// that carries a name, planted in folders made in parent, and the next run
// in each: the record is left as it is and named, and nothing is moved, in
// the folder or out of it. Left alone, each record would be ended, the
// file it moved aside removed. bearsItsMark: the record bears it (else it
// is one that no longer does, where the mount numbers its files anew,
// which is ended by its stamps). every: each name in each line (else each
// line with one of the names in turn).
void recordNamesRefusedIn(const std::filesystem::path& parent, const std::string& road, bool bearsItsMark, bool every) {
    // A line of the record, BAD standing for the name refused.
    const std::string lines[] = {
        "file\tBAD\ta.csv\tID\tSTAMP",      "file\ttmp-x.csv\tBAD\tID\tSTAMP",  "aside\tBAD\tRECORD.n1\tRECORD.x1",
        "aside\ttmp-a.csv\tBAD\tRECORD.x0", "aside\ttmp-a.csv\tRECORD.n0\tBAD", "copy\tBAD\tRECORD.p0\tID",
        "copy\ttmp-a.csv\tBAD\tID",         "backup\tBAD\tRECORD.o0\tID",       "backup\ttmp-a.csv\tBAD\tID",
        "backupstamp\tBAD\tSTAMP",          "target\tBAD\texchange\tID\tSTAMP", "writing\tBAD\tSTAMP",
        "inplace\tBAD\tnew\tSTAMP",
    };
    TempFolder within(parent);
    const fs::path outside = within.path() / "outside";
    fs::create_directory(outside);
    // The name, and as the message shows it.
    const std::pair<std::string, std::string> bad[] = {
        {"../outside/x", "../outside/x"},
        {"tmp-../outside/x", "tmp-../outside/x"},
        {(outside / "x").string(), (outside / "x").string()},
        {"tmp-" + (outside / "x").string(), "tmp-" + (outside / "x").string()},
        {"..", ".."},
        {".", "."},
        {"", "an empty name"},
        {std::string("a\0.csv", 6), "a\\x00.csv"},
    };
    for (size_t l = 0; l < std::size(lines); ++l) {
        for (size_t b = 0; b < std::size(bad); ++b) {
            const auto& [name, shown] = bad[b];
            // (An empty spare name is a record of the version before's.)
            if ((!every && l % std::size(bad) != b) || (name.empty() && lines[l].ends_with("\tBAD"))) continue;
            const std::string label = road + ": " + lines[l] + ", BAD " + shown;
            TempFolder folder(within.path());
            folder.write("a.csv", "new");
            folder.write("moved aside", "old");
            folder.write("another", "another program's");
            const auto id = [&](const std::string& file) {
                return FileIdentity::At(AT_FDCWD, (folder.path() / file).string()).text();
            };
            const auto stamp = [&](const std::string& file) {
                return FileStamp::At(AT_FDCWD, (folder.path() / file).string()).text();
            };
            std::string line = lines[l];
            line.replace(line.find("BAD"), 3, name);
            if (const size_t at = line.find("ID"); at != std::string::npos) line.replace(at, 2, id("a.csv"));
            if (const size_t at = line.find("STAMP"); at != std::string::npos) line.replace(at, 5, stamp("a.csv"));
            std::string text = "vornic transaction 3\nfile\ttmp-a.csv\ta.csv\t" + id("a.csv") + "\t" + stamp("a.csv") +
                               "\naside\ttmp-a.csv\tRECORD.n0\tRECORD.x0\n" + line + "\ntarget\ttmp-a.csv\texchange\t" +
                               id("moved aside") + "\t" + stamp("moved aside") + "\ncommit\ndone\n";
            // (Unmarked: a file of the folder's bears no number this small.)
            const std::string prefix = std::string(TransactionRecord::kPrefix) + "1-";
            const std::string record = bearsItsMark ? marked(folder, prefix, "") : prefix + "1";
            for (size_t at = text.find("RECORD"); at != std::string::npos; at = text.find("RECORD", at)) {
                text.replace(at, 6, record);
            }
            folder.write(record, text);
            ASSERT_EQ(::chmod((folder.path() / record).c_str(), 0600), 0);
            fs::rename(folder.path() / "moved aside", folder.path() / (record + ".n0"));
            fs::rename(folder.path() / "another", folder.path() / (record + ".n1"));
            const std::map<std::string, std::string> before = entriesWithText(folder.path());

            EXPECT_EQ(reopen(folder), "{{error}}1 Transaction errror: the record " + record +
                                          " of an interrupted transaction names " + shown +
                                          ", a file it may not touch: not acted on\nreopened\n\n")
                << label;
            EXPECT_EQ(entriesWithText(folder.path()), before) << label;
            EXPECT_TRUE(fs::is_empty(outside)) << label;
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Where a record is read, every name it gives is checked, for every road
// that then acts on it (before, a record that no longer bore its mark,
// ended by its stamps, moved a file under its own names to the kept name
// of an "aside" line's "tmp-../outside/x", out of the folder): one that
// bears its mark, and one that does not where no link keeps a file one
// file.
TEST(TransactionCrash, ARecordNamingAnythingButAPlainEntryInAnyLineIsLeftAndNamed) {
    recordNamesRefusedIn(fs::temp_directory_path(), "a local disk", true, true);
    SetFileSystemLacks({.linkIdentity = true});
    recordNamesRefusedIn(fs::temp_directory_path(), "no link keeps a file", false, true);
    SetFileSystemLacks({});
}

// The same over sshfs, where the record no longer bears its mark once the
// mount numbers it anew (each line once, as each case there costs much).
TEST(TransactionOverSshfs, ARecordNamingAnythingButAPlainEntryIsLeftAndNamed) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) {
        std::cout << "skipped: " << mount.skipped() << "\n";
        GTEST_SKIP() << mount.skipped();
    }
    recordNamesRefusedIn(mount.path(), mount.name(), false, false);
}

TEST(TransactionCrash, ARecordOfATransactionThatStillRunsIsLeftAlone) {
    TempFolder folder;
    folder.write("a.csv", "old");
    TransactionRecord running;
    ASSERT_EQ(running.Open(folder.currentpath()), 0);
    folder.write("tmp-a.csv", "new");
    running.Wrote("tmp-a.csv", "a.csv", FileIdentity::At(AT_FDCWD, (folder.path() / "tmp-a.csv").string()));
    EXPECT_EQ(reopen(folder), "reopened\n\n");
    EXPECT_EQ(folder.read("tmp-a.csv"), "new");
    EXPECT_EQ(names(folder).size(), 3u) << "a.csv, tmp-a.csv and the record";
    running.Discard();
    EXPECT_EQ(names(folder), (std::set<std::string>{"a.csv", "tmp-a.csv"}));
}

// What a recovery says of a record it ended is told each time it is
// said: a later record under the same name (the same process, the inode
// number used again) is another transaction, however alike the two
// reports read. Here the record's inode, kept by a second name outside the
// folder, comes back under its name during the run's own commit, as a new
// record whose target another program has replaced since: the recovery at
// the next transaction's start undoes it and says so, as the run's start
// did of the first.
TEST(TransactionCrash, ARecordUnderTheNameOfOneEndedEarlierInTheRunIsReported) {
    TempFolder keep;
    keep.write("record", "");
    keep.write("old", "the old c.csv");
    TempFolder folder;
    folder.write("c.csv", "another program's");
    struct stat st {};
    ASSERT_EQ(::stat((keep.path() / "record").c_str(), &st), 0);
    const std::string record = ".vornic-transaction-" + std::to_string(deadPid()) + "-" + std::to_string(st.st_ino);
    const auto at = [](const fs::path& path) { return FileIdentity::At(AT_FDCWD, path.string()); };
    const auto stamped = [](const fs::path& path) { return FileStamp::At(AT_FDCWD, path.string()); };
    // A transaction of c.csv killed as its commit began.
    const auto plant = [&] {
        folder.write("tmp-c.csv", "new");
        const fs::path temp = folder.path() / "tmp-c.csv";
        keep.write("record", "vornic transaction 3\nfile\ttmp-c.csv\tc.csv\t" + at(temp).text() + "\t" +
                                 stamped(temp).text() + "\ntarget\ttmp-c.csv\texchange\t" +
                                 at(keep.path() / "old").text() + "\t" + stamped(keep.path() / "old").text() +
                                 "\ncommit\n");
        fs::create_hard_link(keep.path() / "record", folder.path() / record);
    };
    plant();
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    // (The seam is the recovery's too: the first call once the record is
    // gone is the run's own commit's.)
    lh.commitFault = [&, planted = false](std::string_view) mutable {
        if (!planted && !folder.exists(record)) {
            plant();
            planted = true;
        }
        return 0;
    };
    const std::string out = lh.Run(
        "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nend transaction\n"
        "transaction\nwrite \"b.csv\"\nend transaction\n");
    const std::string told = "{{error}}1 Transaction errror: the transaction of the record " + record +
                             " was undone: a target was changed by another program since its commit began\n";
    EXPECT_EQ(out, told + told);
    EXPECT_EQ(folder.read("c.csv"), "another program's");
    EXPECT_EQ(names(folder), (std::set<std::string>{"a.csv", "b.csv", "c.csv"}));
}

}  // namespace
}  // namespace vornic::test
