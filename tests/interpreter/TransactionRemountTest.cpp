// A transaction killed part way on sshfs, which is then mounted again
// before the next run: the new mount usually takes the device number back
// and numbers the files anew from 2 in the order their names are looked
// up, so that the numbers the record gives can land on other files of the
// transaction's; and texts of one size written within one second bear one
// stamp. The next run ends every transaction all old or all new, loses no
// text and says nothing false; a record that keeps no digest and cannot
// be told is left, and its message names every file holding a target's
// texts. And a save by another client, of the same size within the same
// second, made during the commit, is kept and named.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../base/CaseSample.h"
#include "../base/FuseMount.h"
#include "../base/HangCeiling.h"
#include "../base/LackingFileSystem.h"
#include "InterpreterTestSupport.h"
#include "base/FileMoves.h"
#include "interpreter/ScriptFolder.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

const std::string kRemountNew = "v\n\"new\"";
const char* kRemountThreeTargets =
    "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nwrite \"c.csv\"\nend transaction\n";
// a.csv and c.csv written, then a transaction of the same size in the same
// run (their old texts given the new ones' stamps: remountKilledMidSwap).
const char* kRemountSameSize =
    "relation v\ninsert \"t1\"\nwrite \"a.csv\"\nwrite \"c.csv\"\nrelation v\ninsert \"t2\"\ntransaction\n"
    "write \"a.csv\"\nwrite \"b.csv\"\nwrite \"c.csv\"\nend transaction\n";
// The same where only a.csv had a text before (c.csv's is the user's,
// of another size).
const char* kRemountSameSizeOfA =
    "relation v\ninsert \"t1\"\nwrite \"a.csv\"\nrelation v\ninsert \"t2\"\ntransaction\n"
    "write \"a.csv\"\nwrite \"b.csv\"\nwrite \"c.csv\"\nend transaction\n";
const std::string kRemountT1 = "v\n\"t1\"";
const std::string kRemountT2 = "v\n\"t2\"";

std::string remountRead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The entries of dir, but the transactions' lock file (which stays by
// design) and the filler files (named "f" and a number). A file removed
// while the mount still had it open (its close reaches sshfs after the
// removal) lies under a name of sshfs's own until that close arrives:
// waited for.
std::set<std::string> remountEntries(const fs::path& dir) {
    (void)testsupport::pollUntil([&] {
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().filename().string().rfind(".fuse_hidden", 0) == 0) return false;
        }
        return true;
    });
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const bool filler =
            name.size() == 3 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1])) != 0;
        if (name == ScriptFolder::kLockFile || filler) continue;
        all.insert(name);
    }
    return all;
}

// The record's name in dir, empty where there is none.
std::string remountRecordName(const fs::path& dir) {
    const std::string prefix = ".vornic-transaction-";
    for (const std::string& name : remountEntries(dir)) {
        if (name.rfind(prefix, 0) == 0 && name.find('.', prefix.size()) == std::string::npos) return name;
    }
    return {};
}

// The folder on the mount, its forty filler files written where the
// server keeps them (so no look of this mount numbered them yet).
struct RemountFolder {
    FuseMount& mount;
    TempFolder folder;
    fs::path behind;
    explicit RemountFolder(FuseMount& m) : mount(m), folder(m.path()), behind(m.behind(folder.path().filename())) {
        for (int i = 0; i < 40; ++i) {
            std::ofstream(behind / ("f" + std::string(i < 10 ? "0" : "") + std::to_string(i)), std::ios::binary)
                << "filler";
        }
    }
    std::string record() const { return remountRecordName(behind); }
};

// A host whose beep does what the test asks, at that point of a script.
class RemountBeepHost : public RecordingHost {
public:
    explicit RemountBeepHost(std::function<void()> then) : then_(std::move(then)) {}
    void Beep(const std::string& melody) override {
        RecordingHost::Beep(melody);
        then_();
    }

private:
    std::function<void()> then_;
};

// Runs script in folder in a child, killed before the first file call of
// its commit at which stop() holds (exit 0); 3 where the run ended first.
// The script's beeps call beep, where given.
int remountKilledWhen(const TempFolder& folder, const char* script, std::function<bool()> stop,
                      std::function<void()> beep = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        RemountBeepHost host(beep ? beep : [] {});
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        if (beep) lh.mythread = &host;
        lh.commitFault = [&stop](std::string_view) {
            if (stop()) ::_exit(0);
            return 0;
        };
        lh.Run(script);
        ::_exit(3);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The fields of the record's lines that begin with what and name temp
// (the last such line).
std::vector<std::string> remountLine(const std::string& record, const std::string& what, const std::string& temp) {
    std::istringstream in(record);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
        if (fields.size() >= 2 && fields[0] == what && fields[1] == temp) found = fields;
    }
    return found;
}

// The inode number in an identity's text ("DEV:INO:TYPE:BORN").
ino_t remountNumber(const std::string& id) {
    const size_t first = id.find(':');
    return first == std::string::npos ? 0 : static_cast<ino_t>(std::stoull(id.substr(first + 1)));
}

// The numbers the record gives a.csv's new file and its old one.
std::pair<ino_t, ino_t> remountNumbers(const RemountFolder& f) {
    const std::string text = remountRead(f.behind / f.record());
    const std::vector<std::string> file = remountLine(text, "file", "tmp-a.csv");
    const std::vector<std::string> target = remountLine(text, "target", "tmp-a.csv");
    return {file.size() > 3 ? remountNumber(file[3]) : 0, target.size() > 3 ? remountNumber(target[3]) : 0};
}

// Mounts f's mount again, with the device number it had, and looks names
// up so that each name of wanted gets the number given with it: the
// folder first, then fillers to pass the numbers between. False (with a
// failure) where the mount would not take its number back or the numbers
// came otherwise.
bool remountLanding(RemountFolder& f, std::vector<std::pair<std::string, ino_t>> wanted) {
    struct stat st {};
    if (::stat(f.mount.path().c_str(), &st) != 0) return false;
    const dev_t before = st.st_dev;
    // (The number the old mount freed is free only once its client has
    // let go, and another mount of the machine's may take it meanwhile:
    // mounted again until it is the mount's again.)
    bool failed = false;
    const bool same = testsupport::pollUntil([&] {
        failed = !f.mount.remount(true);
        return failed || (::stat(f.mount.path().c_str(), &st) == 0 && st.st_dev == before);
    });
    if (failed) {
        ADD_FAILURE() << "sshfs could not be mounted again";
        return false;
    }
    if (!same) {
        ADD_FAILURE() << "the mount never took its device number back";
        return false;
    }
    std::sort(wanted.begin(), wanted.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
    if (::lstat(f.folder.path().c_str(), &st) != 0) return false;
    ino_t next = st.st_ino + 1;
    int filler = 0;
    for (const auto& [name, number] : wanted) {
        while (next < number) {
            if (filler == 40) {
                ADD_FAILURE() << "too few fillers to reach number " << number;
                return false;
            }
            const std::string fill = "f" + std::string(filler < 10 ? "0" : "") + std::to_string(filler);
            ++filler;
            if (::lstat((f.folder.path() / fill).c_str(), &st) != 0 || st.st_ino != next) {
                ADD_FAILURE() << fill << " took number " << st.st_ino << ", not " << next;
                return false;
            }
            ++next;
        }
        if (::lstat((f.folder.path() / name).c_str(), &st) != 0 || st.st_ino != number) {
            ADD_FAILURE() << name << " took number " << st.st_ino << ", not " << number;
            return false;
        }
        next = number + 1;
    }
    return true;
}

std::string remountReopen(const TempFolder& folder) {
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    return lh.Run("echo \"reopened\"");
}

// sshfs mounted again gives a.csv the number the record gives its old
// file and the record's name for it the number of its new file, or the
// other way round: killed just after a.csv's swap or just before it, the
// next run completes the transaction, every target new, with no message
// (before, it deleted a.csv's old text and said a target was changed by
// another program, or left a.csv old and b.csv and c.csv new and said
// a.csv was written by another program).
TEST(TransactionRemountedOverSshfs, NumbersThatLandOnOtherFilesAreNoIdentity) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    if (::geteuid() != 0) GTEST_SKIP() << "only root mounts sshfs again here";
    for (const bool swapped : {true, false}) {
        const std::string label = swapped ? "killed just after a.csv's swap" : "killed just before a.csv's swap";
        // (Numbered from the start again, so that the kill's numbers are
        // ones the fillers reach.)
        if (!swapped) {
            ASSERT_TRUE(mount.remount(true)) << label;
        }
        RemountFolder f(mount);
        std::ofstream(f.behind / "a.csv", std::ios::binary) << "old";
        std::ofstream(f.behind / "c.csv", std::ios::binary) << "old";
        const int status = remountKilledWhen(f.folder, kRemountThreeTargets, [&] {
            const std::string record = f.record();
            if (record.empty() || remountRead(f.behind / record).find("\ncommit\n") == std::string::npos) return false;
            // Before the swap: at once. After it: once a.csv holds the new
            // text and its old one is under the record's name, no spare.
            return !swapped ||
                   (remountRead(f.behind / "a.csv") == kRemountNew &&
                    remountRead(f.behind / (record + ".n0")) == "old" && !fs::exists(f.behind / (record + ".x0")));
        });
        ASSERT_EQ(status, 0) << label;
        const std::string record = f.record();
        ASSERT_FALSE(record.empty()) << label;
        const auto [fresh, old] = remountNumbers(f);
        ASSERT_TRUE(fresh != 0 && old != 0 && fresh != old) << label;
        // Each file gets the number the record gives the other.
        const std::string newAt = swapped ? "a.csv" : record + ".n0";
        const std::string oldAt = swapped ? record + ".n0" : "a.csv";
        ASSERT_TRUE(remountLanding(f, {{newAt, old}, {oldAt, fresh}})) << label;
        EXPECT_EQ(remountReopen(f.folder), "reopened\n\n") << label;
        EXPECT_EQ(remountEntries(f.behind), (std::set<std::string>{"a.csv", "b.csv", "c.csv"})) << label;
        for (const char* name : {"a.csv", "b.csv", "c.csv"}) {
            EXPECT_EQ(remountRead(f.behind / name), kRemountNew) << label << ": " << name;
        }
        if (HasFailure()) return;
    }
}

// Whether the record gives the old and new files of each of the targets
// written twice one stamp.
bool remountOneStamp(const RemountFolder& f, const std::vector<std::string>& temps) {
    const std::string text = remountRead(f.behind / f.record());
    for (const std::string& temp : temps) {
        const std::vector<std::string> file = remountLine(text, "file", temp);
        const std::vector<std::string> target = remountLine(text, "target", temp);
        if (file.size() <= 4 || target.size() <= 4 || file[4] != target[4]) return false;
    }
    return true;
}

// Kills the same-size script in the middle of a.csv's swap by moves
// (a.csv moved to the spare name, the new file not yet moved in), the old
// text of each target written twice given its new text's stamp as the
// transaction ends, as two writes within one second give it: set through
// the mount, which then shows it at once (in whole seconds, as the SFTP
// protocol carries times).
bool remountKilledMidSwap(FuseMount& mount, std::unique_ptr<RemountFolder>& made,
                          const char* script = kRemountSameSize) {
    made = std::make_unique<RemountFolder>(mount);
    RemountFolder* f = made.get();
    const bool bothTied = script == kRemountSameSize;
    if (!bothTied) std::ofstream(f->behind / "c.csv", std::ios::binary) << "old";
    std::string beeping = script;
    beeping.insert(beeping.find("end transaction"), "beep\n");
    const std::vector<std::string> tied =
        bothTied ? std::vector<std::string>{"a.csv", "c.csv"} : std::vector<std::string>{"a.csv"};
    const fs::path at = f->folder.path();
    const int status = remountKilledWhen(
        f->folder, beeping.c_str(),
        [f] {
            const std::string record = f->record();
            return !record.empty() && !fs::exists(f->behind / "a.csv") && fs::exists(f->behind / (record + ".x0")) &&
                   fs::exists(f->behind / (record + ".n0"));
        },
        [&tied, &at] {
            for (const std::string& name : tied) {
                struct stat st {};
                if (::stat((at / ("tmp-" + name)).c_str(), &st) != 0) ::_exit(5);
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                if (::utimensat(AT_FDCWD, (at / name).c_str(), times, 0) != 0) ::_exit(5);
            }
        });
    EXPECT_EQ(status, 0);
    if (status != 0) return false;
    std::vector<std::string> temps;
    for (const std::string& name : tied) temps.push_back("tmp-" + name);
    if (remountOneStamp(*f, temps)) return true;
    ADD_FAILURE() << "the old and new texts of a target written twice bear no one stamp in the record";
    return false;
}

// Old and new texts of one size written within one second bear one stamp
// on sshfs: killed between the moves of a.csv's swap and mounted again,
// the record's numbers landing on the wrong texts, the next run tells the
// files by the digests the record keeps and completes the transaction,
// with no message and nothing left (before, every run said the texts
// could not be told apart, a.csv stayed missing and the record and its
// targets were held for good).
TEST(TransactionRemountedOverSshfs, TextsOfOneStampAreToldByTheirDigests) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    if (::geteuid() != 0) GTEST_SKIP() << "only root mounts sshfs again here";
    std::unique_ptr<RemountFolder> f;
    ASSERT_TRUE(remountKilledMidSwap(mount, f));
    const std::string record = f->record();
    ASSERT_EQ(remountRead(f->behind / (record + ".x0")), kRemountT1);
    ASSERT_EQ(remountRead(f->behind / (record + ".n0")), kRemountT2);
    const auto [fresh, old] = remountNumbers(*f);
    ASSERT_TRUE(remountLanding(*f, {{record + ".n0", old}, {record + ".x0", fresh}}));
    EXPECT_EQ(remountReopen(f->folder), "reopened\n\n");
    EXPECT_EQ(remountEntries(f->behind), (std::set<std::string>{"a.csv", "b.csv", "c.csv"}));
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) EXPECT_EQ(remountRead(f->behind / name), kRemountT2) << name;
    // A later transaction of the same targets goes.
    LineHandler lh;
    lh.currentpath = f->folder.currentpath();
    EXPECT_EQ(lh.Run("relation v\ninsert \"t3\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nend transaction\n"
                     "echo \"ended\""),
              "ended\n\n");
    EXPECT_EQ(remountRead(f->behind / "a.csv"), "v\n\"t3\"");
}

// A record that keeps no digest (written before records kept them), its
// targets' texts of one stamp, killed in the middle of a.csv's swap by
// moves and mounted again: a.csv, missing, is told by the names the swap
// left (what went to the spare name left the target: its old text). Where
// that is all, the run completes the transaction. Where c.csv, whose swap
// had not begun, has texts of one stamp too, it and its new file under
// the record's name can be told by nothing: the run moves nothing (no
// target is taken forward before it gives up), and its message names
// every file holding each target's texts, and that a.csv is missing
// (before, every run left such a record, naming none of those files and
// not saying a.csv was gone).
TEST(TransactionRemountedOverSshfs, ARecordWithoutDigestsIsToldByItsNamesOrNamesEveryFileOfItsTexts) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    if (::geteuid() != 0) GTEST_SKIP() << "only root mounts sshfs again here";
    for (const bool cTied : {false, true}) {
        const std::string label = cTied ? "c.csv's texts of one stamp too" : "a.csv's texts alone of one stamp";
        // (Numbered from the start again for the second.)
        if (cTied) {
            ASSERT_TRUE(mount.remount(true)) << label;
        }
        std::unique_ptr<RemountFolder> f;
        ASSERT_TRUE(remountKilledMidSwap(mount, f, cTied ? kRemountSameSize : kRemountSameSizeOfA)) << label;
        const std::string record = f->record();
        {
            // The record as one written before digests: rewritten in
            // place, so that it keeps its number behind the mount.
            const std::string text = remountRead(f->behind / record);
            std::string without;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("digest\t", 0) != 0) without += line + "\n";
            }
            std::fstream(f->behind / record, std::ios::in | std::ios::out | std::ios::binary) << without;
            fs::resize_file(f->behind / record, without.size());
        }
        ASSERT_TRUE(mount.remount(true)) << label;
        const std::string out = remountReopen(f->folder);
        if (!cTied) {
            EXPECT_EQ(out, "reopened\n\n") << label;
            EXPECT_EQ(remountEntries(f->behind), (std::set<std::string>{"a.csv", "b.csv", "c.csv"})) << label;
            for (const char* name : {"a.csv", "b.csv", "c.csv"}) {
                EXPECT_EQ(remountRead(f->behind / name), kRemountT2) << label << ": " << name;
            }
            continue;
        }
        EXPECT_NE(out.find("could be neither completed nor undone"), std::string::npos) << out;
        EXPECT_NE(
            out.find("; a.csv is missing: its new text is in " + record + ".n0, its old text in " + record + ".x0;"),
            std::string::npos)
            << out;
        EXPECT_NE(out.find("c.csv: this mount numbered its files anew, and its old and new texts bear one size and "
                           "time, so that they cannot be told apart; its old and new texts are in c.csv and " +
                           record + ".n2, which holds which is not known"),
                  std::string::npos)
            << out;
        // Nothing moved: every file is as the kill left it.
        EXPECT_FALSE(fs::exists(f->behind / "a.csv"));
        EXPECT_FALSE(fs::exists(f->behind / "b.csv"));
        EXPECT_EQ(remountRead(f->behind / "c.csv"), kRemountT1);
        EXPECT_EQ(remountRead(f->behind / (record + ".x0")), kRemountT1);
        EXPECT_EQ(remountRead(f->behind / (record + ".n0")), kRemountT2);
        EXPECT_EQ(remountRead(f->behind / (record + ".n2")), kRemountT2);
    }
}

// Another client saves a.csv (a new file renamed over it where the server
// keeps it) after the commit's check, of the size of a.csv's old text and
// in its second: the commit, which took a.csv's digest, tells that file
// from the old text it saw, keeps it under a kept name and names it
// (before, it was moved aside and removed as the old text, with no word).
TEST(TransactionRemountedOverSshfs, AnotherClientsSaveOfTheSameStampIsKeptAndNamed) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    RemountFolder f(mount);
    std::ofstream(f.behind / "a.csv", std::ios::binary) << "old";
    struct stat st {};
    ASSERT_EQ(::stat((f.behind / "a.csv").c_str(), &st), 0);
    bool saved = false;
    LineHandler lh;
    lh.currentpath = f.folder.currentpath();
    lh.commitFault = [&](std::string_view) {
        const std::string record = f.record();
        if (saved || record.empty() || remountRead(f.behind / record).find("\ncommit\n") == std::string::npos) {
            return 0;
        }
        saved = true;
        const fs::path made = f.behind / "saving";
        std::ofstream(made, std::ios::binary) << "OLD";
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        EXPECT_EQ(::utimensat(AT_FDCWD, made.c_str(), times, 0), 0);
        fs::rename(made, f.behind / "a.csv");
        return 0;
    };
    const std::string out = lh.Run(std::string(kRemountThreeTargets) + "echo \"ended\"");
    lh.ResultShown();
    ASSERT_TRUE(saved);
    EXPECT_NE(out.find("a.csv was written by another program during the commit: that text is kept in a.csv.kept-1"),
              std::string::npos)
        << out;
    EXPECT_EQ(remountRead(f.behind / "a.csv.kept-1"), "OLD") << out;
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) EXPECT_EQ(remountRead(f.behind / name), kRemountNew) << name;
    EXPECT_EQ(remountEntries(f.behind), (std::set<std::string>{"a.csv", "a.csv.kept-1", "b.csv", "c.csv"})) << out;
}

// The same where that save lands on c.csv between the commit's check and
// the commit's first read of c.csv's old text (at its first file call,
// before it comes to c.csv): the check took the old text's digest itself,
// so the save is kept and named (before, the commit read the save's text
// as c.csv's old one, and removed it with no word).
TEST(TransactionRemountedOverSshfs, ASaveOfTheSameStampJustAfterTheCheckIsKeptAndNamed) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    RemountFolder f(mount);
    std::ofstream(f.behind / "a.csv", std::ios::binary) << "old";
    std::ofstream(f.behind / "c.csv", std::ios::binary) << "old";
    struct stat st {};
    ASSERT_EQ(::stat((f.behind / "c.csv").c_str(), &st), 0);
    bool saved = false;
    LineHandler lh;
    lh.currentpath = f.folder.currentpath();
    lh.commitFault = [&](std::string_view) {
        if (saved) return 0;
        saved = true;
        const fs::path made = f.behind / "saving";
        std::ofstream(made, std::ios::binary) << "OLD";
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        EXPECT_EQ(::utimensat(AT_FDCWD, made.c_str(), times, 0), 0);
        fs::rename(made, f.behind / "c.csv");
        return 0;
    };
    const std::string out = lh.Run(std::string(kRemountThreeTargets) + "echo \"ended\"");
    lh.ResultShown();
    ASSERT_TRUE(saved);
    EXPECT_NE(out.find("c.csv was written by another program during the commit: that text is kept in c.csv.kept-1"),
              std::string::npos)
        << out;
    EXPECT_EQ(remountRead(f.behind / "c.csv.kept-1"), "OLD") << out;
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) EXPECT_EQ(remountRead(f.behind / name), kRemountNew) << name;
    EXPECT_EQ(remountEntries(f.behind), (std::set<std::string>{"a.csv", "b.csv", "c.csv", "c.csv.kept-1"})) << out;
}

// The same on a local folder, through the seam that makes the program
// take hard links for other files (as on sshfs): a kill at each call of
// the commit, with a.csv's and c.csv's old texts bearing their new texts'
// stamp, and then either every file given a new number (its text and
// stamp kept), or two files of a.csv's swapping numbers (as a remount's
// numbering may make them): the next run ends every transaction all old or
// all new, says no other program acted, and leaves nothing (before, a
// record was left for good, or the targets were left mixed).
// Sets the times of name in folder to those of st.
void remountTimes(const TempFolder& folder, const std::string& name, const struct stat& st) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder.path() / name).c_str(), times, 0), 0) << name;
}

// Gives name a new inode number, its text and times kept.
void remountRenumber(const TempFolder& folder, const std::string& name) {
    struct stat st {};
    ASSERT_EQ(::lstat((folder.path() / name).c_str(), &st), 0) << name;
    const std::string text = folder.read(name);
    folder.write(name + ".anew", text);
    remountTimes(folder, name + ".anew", st);
    fs::rename(folder.path() / (name + ".anew"), folder.path() / name);
}

// Swaps the inode numbers of two names, each keeping its text and times.
void remountSwapNumbers(const TempFolder& folder, const std::string& x, const std::string& y) {
    struct stat sx {};
    struct stat sy {};
    ASSERT_EQ(::lstat((folder.path() / x).c_str(), &sx), 0) << x;
    ASSERT_EQ(::lstat((folder.path() / y).c_str(), &sy), 0) << y;
    const std::string tx = folder.read(x), ty = folder.read(y);
    ASSERT_EQ(
        ::renameat2(AT_FDCWD, (folder.path() / x).c_str(), AT_FDCWD, (folder.path() / y).c_str(), RENAME_EXCHANGE), 0);
    folder.write(x, tx);
    folder.write(y, ty);
    remountTimes(folder, x, sx);
    remountTimes(folder, y, sy);
}

TEST(TransactionRemountedLocally, AKillAtAnyCallThenNumbersAnewOrSwappedEndsAllOldOrAllNew) {
    const LackingFileSystem seam(FileSystemLacks{true, true, true});
    const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const std::string old = "v\n\"old\"";  // as long as the new text
    std::string script = kRemountThreeTargets;
    script.insert(script.find("end transaction"), "beep\n");
    for (const bool swap : {false, true}) {
        const std::string how = swap ? "two of a.csv's files swapping numbers" : "numbered anew";
        const testsupport::CaseSample sample("remounted locally, " + how);
        std::set<bool> outcomes;
        size_t k = 0;
        for (;; ++k) {
            ASSERT_LT(k, 200u) << how << ": the commit never ended";
            if (!sample.runs(k)) continue;
            TempFolder folder(parent);
            folder.write("a.csv", old);
            folder.write("c.csv", old);
            const pid_t child = ::fork();
            if (child == 0) {
                RemountBeepHost host([&] {
                    // The old texts given the new one's stamp, as the check nears.
                    struct stat st {};
                    if (::lstat((folder.path() / "tmp-a.csv").c_str(), &st) != 0) ::_exit(5);
                    remountTimes(folder, "a.csv", st);
                    remountTimes(folder, "c.csv", st);
                });
                LineHandler lh;
                lh.currentpath = folder.currentpath();
                lh.mythread = &host;
                lh.commitFault = [k, calls = size_t{0}](std::string_view) mutable {
                    if (calls++ == k) ::_exit(0);
                    return 0;
                };
                lh.Run(script);
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 3) break;
            const std::string label = how + ", killed at call " + std::to_string(k);
            ASSERT_EQ(WEXITSTATUS(status), 0) << label;
            const std::string record = remountRecordName(folder.path());
            ASSERT_FALSE(record.empty()) << label;
            if (swap) {
                std::vector<std::string> mine;
                for (const std::string& name : {std::string("a.csv"), record + ".n0", record + ".x0"}) {
                    if (folder.exists(name)) mine.push_back(name);
                }
                if (mine.size() < 2) continue;
                remountSwapNumbers(folder, mine[0], mine[1]);
            } else {
                for (const std::string& name : remountEntries(folder.path())) {
                    if (name != ScriptFolder::kLockFile) remountRenumber(folder, name);
                }
            }
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            const std::string out = lh.Run("echo \"reopened\"");
            lh.ResultShown();
            EXPECT_EQ(out, "reopened\n\n") << label;
            const bool committed = folder.exists("b.csv");
            std::set<std::string> want{"a.csv", "c.csv"};
            if (committed) want.insert("b.csv");
            EXPECT_EQ(remountEntries(folder.path()), want) << label;
            for (const std::string& name : want) {
                EXPECT_EQ(folder.read(name), committed ? kRemountNew : old) << label << ": " << name;
            }
            outcomes.insert(committed);
            if (HasFailure()) return;
        }
        EXPECT_GT(k, 10u) << how << ": every step of every target is a call of its own";
        EXPECT_TRUE(outcomes.count(true)) << how << ": some kill came once the commit was marked";
    }
}

// On a folder whose numbers are no identity (the seam, as on sshfs), a
// file under one of a killed commit's own names that bears the number the
// record gives a file of the transaction's, but not its stamp (a mount
// mounted again gave the number to another file; here, another program
// wrote that file): the next run ends the transaction and keeps that text
// under a kept name it gives, where before it removed it by the number.
// Under the name the commit moved the new file aside to (which the undoing
// looks at), under another of the record's names (which only the clean-up
// of its names looks at), and, once every target is in place, under the
// name of the kept copy of a target written in place.
TEST(TransactionRemountedLocally, AFileUnderARecordsNumberButNotItsStampIsKeptAndNamed) {
    const LackingFileSystem seam(FileSystemLacks{true, true, true});
    const std::string racers = "another program's text, longer";
    const char* script = "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"h.csv\"\nend transaction\n";
    const struct {
        const char* label;
        bool done;              // killed once every target is in place, else before the commit is marked
        const char* written;    // the record's name written over: n (moved aside) or o (kept copy)
        const char* movedTo;    // where it is moved first (another of the record's names), or nothing
        const char* keptUnder;  // the target the kept name is of
    } cases[] = {
        {"the new file moved aside, undone", false, "n0", nullptr, "a.csv"},
        {"the new file under another of the record's names, undone", false, "n0", "n7", "a.csv"},
        {"the copy of a target written in place, completed", true, "o1", nullptr, "h.csv"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("a.csv", "old");
        folder.write("h.csv", "old");
        fs::create_hard_link(folder.path() / "h.csv", folder.path() / "h2.csv");
        const int status = remountKilledWhen(folder, script, [&] {
            const std::string record = remountRecordName(folder.path());
            if (record.empty() || !folder.exists(record + "." + c.written)) return false;
            const std::string text = folder.read(record);
            return c.done ? text.find("\ndone\n") != std::string::npos : text.find("\ncommit\n") == std::string::npos;
        });
        ASSERT_EQ(status, 0) << c.label;
        const std::string record = remountRecordName(folder.path());
        ASSERT_FALSE(record.empty()) << c.label;
        std::string at = record + "." + c.written;
        ASSERT_TRUE(folder.exists(at)) << c.label;
        if (c.movedTo != nullptr) {
            const std::string to = record + "." + c.movedTo;
            fs::rename(folder.path() / at, folder.path() / to);
            at = to;
        }
        // Written over in place: the file keeps its number, not its stamp.
        { std::fstream(folder.path() / at, std::ios::in | std::ios::out | std::ios::binary) << racers; }
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        const std::string out = lh.Run("echo \"reopened\"");
        lh.ResultShown();
        const std::string kept = std::string(c.keptUnder) + ".kept-1";
        EXPECT_NE(out.find("is kept in " + kept), std::string::npos) << c.label << ": " << out;
        EXPECT_TRUE(folder.exists(kept)) << c.label << ": " << out;
        if (folder.exists(kept)) {
            EXPECT_EQ(folder.read(kept), racers) << c.label;
        }
        const std::string want = c.done ? kRemountNew : "old";
        EXPECT_EQ(folder.read("a.csv"), want) << c.label << ": " << out;
        EXPECT_EQ(folder.read("h.csv"), want) << c.label << ": " << out;
        EXPECT_EQ(remountEntries(folder.path()), (std::set<std::string>{"a.csv", "h.csv", "h2.csv", kept}))
            << c.label << ": " << out;
    }
}

}  // namespace
}  // namespace vornic::test
