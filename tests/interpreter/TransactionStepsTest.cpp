// The commit step by step: a kill at each of its file calls, or each call
// failing, in a transaction with a target that exists, one that is new and
// one of two hard links, ends with every target all old or all new (after
// the next run, for a kill) and nothing of the commit's left; a failure
// says why. And the commit against another program: a target or a
// temporary file swapped during the commit loses no text and moves nothing
// that is not the transaction's, at one chosen moment and under a racer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
#include <thread>
#include <tuple>
#include <vector>

#include "../base/BtrfsImage.h"
#include "../base/CaseSample.h"
#include "../base/FuseMount.h"
#include "../base/HangCeiling.h"
#include "../base/LackingFileSystem.h"
#include "../base/PlainUser.h"
#include "InterpreterTestSupport.h"
#include "base/Descriptor.h"
#include "base/FileIdentity.h"
#include "base/FileMoves.h"
#include "interpreter/TransactionRecord.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

const std::string kStepsNew = "v\n\"new\"";
// a.csv exists (exchanged), n.csv is new (takes the free name), h.csv has a
// second name h2.csv (written in place).
const char* kStepsScript =
    "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"n.csv\"\nwrite \"h.csv\"\nend transaction\n";

// linked false: h.csv has no second name (for a file system that shows no
// file with one, where the writer cannot know to write it in place).
void stepsSetUp(const TempFolder& folder, bool linked = true) {
    folder.write("a.csv", "old");
    folder.write("h.csv", "old");
    if (linked) fs::create_hard_link(folder.path() / "h.csv", folder.path() / "h2.csv");
}

std::set<std::string> stepsEntries(const TempFolder& folder) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder.path())) {
        // The transactions' lock file stays by design (TransactionFolderTest).
        if (e.path().filename() != ScriptFolder::kLockFile) all.insert(e.path().filename().string());
    }
    return all;
}

// The name of the run's record in folder, empty where there is none.
std::string stepsRecordName(const TempFolder& folder) {
    const std::string prefix = ".vornic-transaction-";
    for (const std::string& name : stepsEntries(folder)) {
        if (name.rfind(prefix, 0) == 0 && name.find('.', prefix.size()) == std::string::npos) return name;
    }
    return {};
}

// Whether every target is new (true) or old (false); fails the test for a mix.
bool stepsWhole(const TempFolder& folder, const std::string& label, bool linked = true) {
    const bool committed = folder.exists("n.csv");
    const std::string want = committed ? kStepsNew : "old";
    EXPECT_EQ(folder.read("a.csv"), want) << label;
    EXPECT_EQ(folder.read("h.csv"), want) << label;
    if (linked) {
        EXPECT_TRUE(fs::equivalent(folder.path() / "h.csv", folder.path() / "h2.csv")) << label << ": still one file";
    }
    if (committed) {
        EXPECT_EQ(folder.read("n.csv"), kStepsNew) << label;
    }
    return committed;
}

void stepsNothingLeft(const TempFolder& folder, const std::string& label, bool linked = true) {
    std::set<std::string> want{"a.csv", "h.csv"};
    if (linked) want.insert("h2.csv");
    if (folder.exists("n.csv")) want.insert("n.csv");
    EXPECT_EQ(stepsEntries(folder), want) << label;
}

std::string stepsReopen(const TempFolder& folder) {
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    std::string out = lh.Run("echo \"reopened\"");
    lh.ResultShown();
    return out;
}

// The file systems a commit meets: a local one, and ones that lack
// renames with flags, files without a name, or both (file systems in user
// space, network ones), as the seam makes them.
const struct StepsFileSystem {
    const char* name;
    FileSystemLacks lacks;
} kStepsFileSystems[] = {
    {"local", {}},
    {"no rename flags", {true, false}},
    {"no unnamed files", {false, true}},
    {"neither", {true, true}},
    {"links taken for other files", {true, true, true}},
};

// Where the tables of kills and failures make their folders: in memory,
// where the machine has a file system there. It takes the roads a disk's
// does, and a kill loses nothing that a sync would have kept, so the
// thousands of syncs of a table need cost nothing.
std::filesystem::path stepsInMemory() {
    return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
}

// Runs the three-target transaction (or script) in folder, in a child
// process whose fault seam is fault: the child's exit status (3 where the
// commit ended with fault never ending it).
// (With atLeast given: 4 where the commit made no more calls than that.)
int stepsRunInChild(const TempFolder& folder, FileCallFault fault, size_t atLeast = 0,
                    const char* script = kStepsScript) {
    const pid_t child = ::fork();
    if (child == 0) {
        size_t calls = 0;
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.commitFault = [&calls, &fault](std::string_view call) {
            ++calls;
            return fault(call);
        };
        lh.Run(script);
        ::_exit(calls <= atLeast && atLeast > 0 ? 4 : 3);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A kill at each call of the commit in turn, in folders made inside parent:
// after the next run every target is all old (a kill before the commit is
// marked) or all new (after), and nothing of the commit's is left.
void stepsKillTable(const std::filesystem::path& parent, const std::string& fs, bool linked = true) {
    std::set<bool> outcomes;
    const testsupport::CaseSample sample("kill " + fs);
    size_t k = 0;
    for (;; ++k) {
        ASSERT_LT(k, 400u) << fs << ": the commit never ended";
        if (!sample.runs(k)) continue;
        TempFolder folder(parent);
        stepsSetUp(folder, linked);
        const int status = stepsRunInChild(folder, [k, calls = size_t{0}](std::string_view) mutable {
            if (calls++ == k) ::_exit(0);
            return 0;
        });
        const std::string label = fs + ": killed at call " + std::to_string(k);
        if (status == 3) {
            EXPECT_TRUE(stepsWhole(folder, label, linked));
            stepsNothingLeft(folder, label, linked);
            break;
        }
        ASSERT_EQ(status, 0) << label;
        EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
        outcomes.insert(stepsWhole(folder, label, linked));
        stepsNothingLeft(folder, label, linked);
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(k, 10u) << fs << ": every step of every target is a call of its own";
    EXPECT_EQ(outcomes, (std::set<bool>{false, true})) << fs << ": undone before the commit is marked, completed after";
}

// Each call of the commit failing in turn (EIO): the targets are all old
// and the run says why, or all new where the failure came once every
// target was in place; what was left the next run removes.
void stepsFailureTable(const std::filesystem::path& parent, const std::string& fs, bool linked = true) {
    std::set<bool> outcomes;
    const testsupport::CaseSample sample("failure " + fs);
    for (size_t k = 0;; ++k) {
        ASSERT_LT(k, 400u) << fs << ": the commit never ended";
        if (!sample.runs(k)) continue;
        TempFolder folder(parent);
        stepsSetUp(folder, linked);
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        bool failed = false;
        lh.commitFault = [k, &failed, calls = size_t{0}](std::string_view) mutable {
            if (calls++ != k) return 0;
            failed = true;
            return EIO;
        };
        const std::string out = lh.Run(kStepsScript);
        if (!failed) break;
        const std::string label = fs + ": failed at call " + std::to_string(k) + ": " + out;
        const bool committed = stepsWhole(folder, label, linked);
        outcomes.insert(committed);
        if (committed) {
            EXPECT_EQ(out, "") << label;
        } else {
            EXPECT_NE(out.find("Transaction errror: "), std::string::npos) << label;
            EXPECT_NE(out.find("(Input/output error)"), std::string::npos) << label;
            stepsNothingLeft(folder, label, linked);
        }
        // What a failure left for later (an old file that would not go) the
        // next run removes.
        EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
        EXPECT_EQ(stepsWhole(folder, label, linked), committed) << label;
        stepsNothingLeft(folder, label, linked);
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(outcomes, (std::set<bool>{false, true}))
        << fs << ": moves undone before the end, old files left after it";
}

TEST(TransactionSteps, AKillAtAnyCallOfTheCommitEndsAllOldOrAllNew) {
    for (const StepsFileSystem& fs : kStepsFileSystems) {
        LackingFileSystem seam(fs.lacks);
        stepsKillTable(stepsInMemory(), fs.name);
        if (HasFailure()) break;
    }
}

TEST(TransactionSteps, AFailureAtAnyCallOfTheCommitEndsAllOldOrAllNewAndSaysWhy) {
    for (const StepsFileSystem& fs : kStepsFileSystems) {
        LackingFileSystem seam(fs.lacks);
        stepsFailureTable(stepsInMemory(), fs.name);
        if (HasFailure()) break;
    }
}

// Two faults in one commit: a call failing (a full disk or an I/O error,
// by turns) and then a kill at any later call. Whatever the failure left
// undone or unrecorded, the next run ends every target alike, and nothing
// is left. Some thousand runs.
void stepsFailThenKillTable(const StepsFileSystem& fs) {
    LackingFileSystem seam(fs.lacks);
    const testsupport::CaseSample sample(std::string("failure then kill ") + fs.name);
    const std::filesystem::path parent = stepsInMemory();
    for (size_t k = 0;; ++k) {
        ASSERT_LT(k, 400u) << fs.name << ": the commit never ended";
        const int err = k % 2 == 0 ? ENOSPC : EIO;
        size_t j = k + 1;
        for (;; ++j) {
            ASSERT_LT(j, 400u) << fs.name << ": the commit never ended";
            if (!sample.runs(k, j)) continue;
            TempFolder folder(parent);
            stepsSetUp(folder);
            // Killed at call j (0), ended without (3), or the commit had
            // no call k (4: every failure has been tried).
            const int status = stepsRunInChild(
                folder,
                [k, j, err, calls = size_t{0}](std::string_view) mutable {
                    const size_t call = calls++;
                    if (call == j) ::_exit(0);
                    return call == k ? err : 0;
                },
                k);
            if (status == 4) return;
            const std::string label = std::string(fs.name) + ": " + std::strerror(err) + " at call " +
                                      std::to_string(k) + ", killed at call " + std::to_string(j);
            ASSERT_TRUE(status == 0 || status == 3) << label;
            EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
            stepsWhole(folder, label);
            stepsNothingLeft(folder, label);
            if (::testing::Test::HasFailure()) return;
            if (status == 3) break;  // the run ended before call j: no later call
        }
    }
}

TEST(TransactionSteps, AFailureAndThenAKillAtAnyLaterCallEndAllOldOrAllNew) {
    stepsFailThenKillTable(kStepsFileSystems[0]);
}

TEST(TransactionSteps, AFailureAndThenAKillAtAnyLaterCallEndAllOldOrAllNewWithoutRenameFlags) {
    stepsFailThenKillTable(kStepsFileSystems[3]);
}

// Memory running out (or any other exception) at each call before the
// commit is marked, where the commit keeps the old text of the target
// written in place among others: the commit is undone as for a call that
// failed, says why, and leaves nothing of its own, record or moved file.
TEST(TransactionSteps, AnExceptionBeforeTheCommitIsMarkedUndoesItAndLeavesNothing) {
    for (const StepsFileSystem& fs : {kStepsFileSystems[0], kStepsFileSystems[3]}) {
        LackingFileSystem seam(fs.lacks);
        for (size_t k = 0;; ++k) {
            ASSERT_LT(k, 400u) << fs.name << ": the commit was never marked";
            TempFolder folder;
            stepsSetUp(folder);
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            bool thrown = false;
            lh.commitFault = [&, calls = size_t{0}](std::string_view) mutable {
                const std::string record = stepsRecordName(folder);
                if (calls++ == k && (record.empty() || folder.read(record).find("\ncommit\n") == std::string::npos)) {
                    thrown = true;
                    throw std::bad_alloc();
                }
                return 0;
            };
            const std::string out = lh.Run(kStepsScript);
            if (!thrown) break;
            const std::string label = std::string(fs.name) + ": thrown at call " + std::to_string(k) + ": " + out;
            EXPECT_NE(out.find("Transaction errror: "), std::string::npos) << label;
            EXPECT_NE(out.find(" (Cannot allocate memory)"), std::string::npos) << label;
            EXPECT_FALSE(stepsWhole(folder, label)) << label;
            stepsNothingLeft(folder, label);
            if (HasFailure()) return;
        }
    }
}

// Runs the transaction of stepsSetUp in folder and kills it at the first
// call once its record holds line (by default, once it says the commit
// began): the child's exit status.
int stepsKilledOnceMarked(const TempFolder& folder, std::string_view line = "\ncommit\n") {
    return stepsRunInChild(folder, [&folder, line](std::string_view) {
        const std::string record = stepsRecordName(folder);
        if (!record.empty() && folder.read(record).find(line) != std::string::npos) ::_exit(0);
        return 0;
    });
}

// A commit's seam under which memory runs out where a target is written in
// place.
int stepsOutOfMemoryInPlace(std::string_view call) {
    if (call == "pwrite") throw std::bad_alloc();
    return 0;
}

// Memory running out in the recovery's write in place of a target (the
// old text of a file written in place is held whole): the run goes on, the
// record stays, the message says where each target stands, and a later run
// ends the transaction.
TEST(TransactionSteps, AnExceptionInTheRecoverysWriteInPlaceLeavesTheRecordAndTheRunGoesOn) {
    TempFolder folder;
    stepsSetUp(folder);
    ASSERT_EQ(stepsKilledOnceMarked(folder), 0);
    const std::string record = stepsRecordName(folder);
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    lh.commitFault = stepsOutOfMemoryInPlace;
    const std::string out = lh.Run("echo \"went on\"");
    EXPECT_NE(out.find("the transaction of the record " + record +
                       " could be neither completed nor undone (Cannot allocate memory): left for a later run; "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("; h.csv holds its old text, its new text is in " + record + ".n2"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), size_t{9})), "went on\n\n") << out;
    EXPECT_EQ(stepsRecordName(folder), record);
    EXPECT_EQ(stepsReopen(folder), "reopened\n\n");
    stepsWhole(folder, "after the next run");  // all old (the record says undo) or all new
    stepsNothingLeft(folder, "after the next run");
}

// A transaction that the run's recovery could not end keeps its targets
// from a later transaction's commit, which says why and changes nothing:
// else the earlier one would be ended against the later one's files, its
// targets told as changed by another program. The next run ends it.
TEST(TransactionSteps, ATransactionTheRecoveryLeftKeepsItsTargetsFromALaterCommit) {
    TempFolder folder;
    stepsSetUp(folder);
    ASSERT_EQ(stepsKilledOnceMarked(folder), 0);
    const std::string record = stepsRecordName(folder);
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    lh.commitFault = stepsOutOfMemoryInPlace;
    const std::string out =
        lh.Run("relation v\ninsert \"later\"\ntransaction\nwrite \"x.csv\"\nwrite \"a.csv\"\nend transaction");
    EXPECT_NE(out.find("the transaction of the record " + record + " could be neither completed nor undone"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("{{error}}6 Transaction errror: File not saved a.csv (an earlier transaction in this folder "
                       "that could not be ended names it: a later run ends that one first)"),
              std::string::npos)
        << out;
    // (Where the recovery left it: the report says.)
    EXPECT_NE(out.find("; a.csv holds its new text, "), std::string::npos) << out;
    EXPECT_EQ(folder.read("a.csv"), kStepsNew) << out;
    EXPECT_FALSE(folder.exists("x.csv")) << out;
    EXPECT_EQ(stepsRecordName(folder), record);
    EXPECT_EQ(stepsReopen(folder), "reopened\n\n");
    stepsWhole(folder, "after the next run");
    stepsNothingLeft(folder, "after the next run");
}

// A run killed at each call between the record's line that a write in
// place has begun and the line that it ended, where every target holds
// one side whole: before the write's first byte, its in-place target
// (h.csv) the first, every target old; after its last byte, h.csv the
// last, every target new. Then the user makes the targets read-only (a
// plain user: root may write them all the same). The next run leaves them
// as they are and ends the transaction on the side they are on, and
// nothing of it stays (before, the record and its files stayed, every
// later run said it could be neither completed nor undone, and no later
// transaction of those targets was committed). With the targets writable
// again, a transaction commits.
TEST(TransactionSteps, ReadOnlyTargetsAfterAKillInAWriteInPlaceEndTheTransaction) {
    const PlainUser user = FindPlainUser();
    const auto mode = [](const TempFolder& folder, mode_t bits) {
        for (const char* name : {"a.csv", "h.csv"}) {
            ASSERT_EQ(::chmod((folder.path() / name).c_str(), bits), 0) << name;
        }
    };
    for (const bool first : {true, false}) {
        const std::string writes = first ? "write \"h.csv\"\nwrite \"a.csv\"\nwrite \"n.csv\"\n"
                                         : "write \"a.csv\"\nwrite \"n.csv\"\nwrite \"h.csv\"\n";
        const std::string script = "relation v\ninsert \"new\"\ntransaction\n" + writes + "end transaction\n";
        size_t points = 0;
        for (size_t after = 0;; ++after) {
            ASSERT_LT(after, 40u) << "the write never ended";
            const std::string label = std::string(first ? "h.csv first" : "h.csv last") + ", killed at call " +
                                      std::to_string(after) + " after the line";
            TempFolder folder(stepsInMemory());
            user.own(folder.path().string());
            AsPlainUser as(user);
            if (!as.ok()) GTEST_SKIP() << "this system refuses root the ids of a plain user";
            stepsSetUp(folder);
            const int status = stepsRunInChild(
                folder,
                [&folder, after, calls = size_t{0}, seen = false](std::string_view) mutable {
                    const std::string record = stepsRecordName(folder);
                    seen = seen ||
                           (!record.empty() && folder.read(record).find("\nwriting\ttmp-h.csv\t") != std::string::npos);
                    if (seen && calls++ == after) ::_exit(0);
                    return 0;
                },
                0, script.c_str());
            ASSERT_EQ(status, 0) << label;
            if (folder.read(stepsRecordName(folder)).find("\ninplace\t") != std::string::npos) break;
            if (folder.read("h.csv") != (first ? "old" : kStepsNew)) continue;
            ++points;
            mode(folder, 0444);
            const std::string out = stepsReopen(folder);
            EXPECT_EQ(out.substr(out.size() - std::min(out.size(), size_t{10})), "reopened\n\n") << label;
            EXPECT_EQ(out.find("neither completed nor undone"), std::string::npos) << label << ": " << out;
            EXPECT_EQ(stepsWhole(folder, label), !first) << label << ": every target on the side h.csv is on";
            stepsNothingLeft(folder, label);
            EXPECT_EQ(fs::status(folder.path() / "h.csv").permissions() & fs::perms::all, fs::perms(0444)) << label;
            mode(folder, 0644);
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            EXPECT_EQ(lh.Run("relation v\ninsert \"later\"\ntransaction\n" + writes + "end transaction\n"), "")
                << label;
            for (const char* name : {"a.csv", "n.csv", "h.csv"}) {
                EXPECT_EQ(folder.read(name), "v\n\"later\"") << label << ": " << name;
            }
            if (HasFailure()) return;
        }
        // (Before its first byte: the line, and the write's reservation of
        // room; after its last: its cut and its sync.)
        EXPECT_GT(points, 1u) << (first ? "h.csv first" : "h.csv last");
    }
}

// A file of the user's under the name a copy of an old text takes until it
// is whole (".pK"), written while the commit was under way, and the run
// then killed: the next run ends the transaction and leaves that file, which
// its record never named, with its text.
TEST(TransactionSteps, AFileOfTheUsersUnderACopysProvisionalNameStays) {
    for (const StepsFileSystem& fs : kStepsFileSystems) {
        LackingFileSystem seam(fs.lacks);
        TempFolder folder;
        stepsSetUp(folder);
        // Killed at the first call once the commit is marked, the file
        // written just before.
        ASSERT_EQ(
            stepsRunInChild(folder,
                            [&](std::string_view) {
                                const std::string record = stepsRecordName(folder);
                                if (!record.empty() && folder.read(record).find("\ncommit\n") != std::string::npos) {
                                    folder.write(record + ".p0", "mine");
                                    ::_exit(0);
                                }
                                return 0;
                            }),
            0)
            << fs.name;
        const std::string planted = stepsRecordName(folder) + ".p0";
        ASSERT_EQ(folder.read(planted), "mine") << fs.name;
        EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << fs.name;
        EXPECT_TRUE(stepsWhole(folder, fs.name)) << fs.name;
        EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "n.csv", "h.csv", "h2.csv", planted}))
            << fs.name;
        EXPECT_EQ(folder.read(planted), "mine") << fs.name;
    }
}

// A kill at any call of the recovery that completes a commit leaves a state
// that the run after completes as well.
TEST(TransactionSteps, AKillDuringTheRecoveryIsRecoveredInTurn) {
    for (const StepsFileSystem& fs : kStepsFileSystems) {
        LackingFileSystem seam(fs.lacks);
        const testsupport::CaseSample sample(std::string("recovery ") + fs.name);
        for (size_t j = 0;; ++j) {
            ASSERT_LT(j, 400u) << fs.name << ": the recovery never ended";
            if (!sample.runs(j)) continue;
            TempFolder folder(stepsInMemory());
            stepsSetUp(folder);
            // Killed once the first target is being moved (after the three
            // temporary files are moved aside and the old text of the one
            // written in place is kept, and the commit is marked): the
            // record is marked, the moves half done. (How many renames a
            // move takes depends on the road.)
            ASSERT_EQ(
                stepsRunInChild(folder,
                                [&folder, renamed = 0](std::string_view call) mutable {
                                    if (renamed == 1) ::_exit(0);
                                    if (call == "renameat2" &&
                                        folder.read(stepsRecordName(folder)).find("\ncommit\n") != std::string::npos) {
                                        ++renamed;
                                    }
                                    return 0;
                                }),
                0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                LineHandler lh;
                lh.currentpath = folder.currentpath();
                lh.commitFault = [j, calls = size_t{0}](std::string_view) mutable {
                    if (calls++ == j) ::_exit(0);
                    return 0;
                };
                lh.Run("echo \"recovering\"");
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            const std::string label = std::string(fs.name) + ": recovery killed at call " + std::to_string(j);
            if (WEXITSTATUS(status) == 3) {
                EXPECT_TRUE(stepsWhole(folder, label));
                stepsNothingLeft(folder, label);
                break;
            }
            ASSERT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
            EXPECT_TRUE(stepsWhole(folder, label));
            stepsNothingLeft(folder, label);
            if (HasFailure()) return;
        }
    }
}

// ---- a full disk ----

// What a message tells of target, written in place (link is its second
// name), against what it holds (the whole of the run's output, where each
// target's state follows "; "): its old text or its new one only where it
// holds that text whole; otherwise that it was written only in part and
// where its old text is kept, which that file holds whole. Never another
// program: none ran.
void stepsToldAsItIs(const TempFolder& folder, const std::string& out, const std::string& target,
                     const std::string& link, const std::string& old, const std::string& fresh,
                     const std::string& label) {
    EXPECT_EQ(out.find("another program"), std::string::npos) << label << ": " << out;
    const std::string now = folder.read(target);
    EXPECT_TRUE(folder.read(link) == now) << label << ": " << target << " and " << link << " are one file";
    const bool toldOld = out.find(target + " holds its old text") != std::string::npos;
    const bool toldNew = out.find(target + " holds its new text") != std::string::npos;
    EXPECT_EQ(toldOld, toldOld && now == old) << label << ": told old, holds " << now.size() << " bytes: " << out;
    EXPECT_EQ(toldNew, toldNew && now == fresh) << label << ": told new, holds " << now.size() << " bytes: " << out;
    if (now == old || now == fresh) return;
    const std::string torn =
        target + " was written only in part (the commit's write in place of it was cut short): its old text is in ";
    const size_t at = out.find(torn);
    ASSERT_NE(at, std::string::npos) << label << ": " << target << " holds " << now.size()
                                     << " bytes of neither: " << out;
    const size_t from = at + torn.size();
    const std::string kept = out.substr(from, out.find(',', from) - from);
    EXPECT_TRUE(folder.read(kept) == old) << label << ": " << kept << " is not the old text whole";
}

// A write in place that a kill cut short, a target left torn (here the new
// text written over a longer old one, not yet cut to its length), and the
// next run's write of it refused before its first byte (a full disk): that
// run says the target is written only in part and where its old text is,
// never that it holds its old text (it bears the stamp it had before that
// run's own write, which was no stamp of its old text). A run with room
// ends the transaction.
TEST(TransactionSteps, ATargetACutShortWriteLeftTornIsToldAsSoUntilARunEndsIt) {
    const std::string old = "id,text\n1,an old text longer than the new one\n";
    TempFolder folder;
    folder.write("a.csv", "old");
    folder.write("h.csv", old);
    fs::create_hard_link(folder.path() / "h.csv", folder.path() / "h2.csv");
    ASSERT_EQ(stepsRunInChild(folder,
                              [&](std::string_view call) {
                                  if (call == "ftruncate" &&
                                      folder.read(stepsRecordName(folder)).find("\nwriting\t") != std::string::npos) {
                                      ::_exit(0);
                                  }
                                  return 0;
                              }),
              0);
    ASSERT_EQ(folder.read("h.csv"), kStepsNew + old.substr(kStepsNew.size())) << "torn";
    const std::string record = stepsRecordName(folder);
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    lh.commitFault = [](std::string_view call) { return call == "pwrite" ? ENOSPC : 0; };
    const std::string out = lh.Run("echo \"again\"");
    EXPECT_NE(out.find("the transaction of the record " + record +
                       " could be neither completed nor undone (No space left on device)"),
              std::string::npos)
        << out;
    stepsToldAsItIs(folder, out, "h.csv", "h2.csv", old, kStepsNew, "the run with a full disk");
    EXPECT_EQ(stepsRecordName(folder), record);
    // (That run, its write refused, undoes the transaction where it can:
    // the record may say either.)
    EXPECT_EQ(stepsReopen(folder), "reopened\n\n");
    const bool committed = folder.exists("n.csv");
    EXPECT_EQ(folder.read("a.csv"), committed ? kStepsNew : "old");
    EXPECT_EQ(folder.read("h.csv"), committed ? kStepsNew : old);
    EXPECT_TRUE(fs::equivalent(folder.path() / "h.csv", folder.path() / "h2.csv"));
    stepsNothingLeft(folder, "after a run with room");
}

// The commit's own write in place that fails (a full disk) leaving bytes of
// neither text where it began (as a device may that loses a write): that
// is the commit's doing, not another program's, so its undoing writes the
// old text back from its copy, and the run says only why it failed.
TEST(TransactionSteps, WhatTheCommitsOwnFailedWriteInPlaceLeftIsPutBack) {
    TempFolder folder;
    stepsSetUp(folder);
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    lh.commitFault = [&, failed = false](std::string_view call) mutable {
        if (call != "pwrite" || failed) return 0;
        failed = true;
        const Descriptor fd(::open((folder.path() / "h.csv").c_str(), O_WRONLY | O_CLOEXEC));
        EXPECT_EQ(::pwrite(fd.get(), "\0\0", 2, 0), 2);
        return ENOSPC;
    };
    const std::string out = lh.Run(kStepsScript);
    EXPECT_EQ(out, "{{error}}7 Transaction errror: File not saved h.csv (No space left on device)\n");
    EXPECT_FALSE(stepsWhole(folder, "undone"));
    stepsNothingLeft(folder, "undone");
}

// A transaction on a full copy-on-write disk (where each byte written over
// needs new room) of a.csv, n.csv (new) and c.csv, which has a second name
// and so is written in place: 2 MB old texts, 3 MB new ones, and the disk
// all but full. The commit's write of c.csv runs out of room part way and
// cannot put the old text back either. The run says what c.csv holds
// and where its old text is, and so does the next one with the disk still
// full (which cannot end the transaction either); a run with room ends it,
// every target all old or all new, nothing of the commit's left.
TEST(TransactionOnAFullDisk, ATargetTornInPlaceIsToldAsItIsAndARunWithRoomEndsIt) {
    std::string old = "id,text\n";
    std::string source = "id,text\n";
    for (int row = 0; old.size() < (size_t{2} << 20); ++row) old += std::to_string(row) + ",an old row\n";
    for (int row = 0; source.size() < (size_t{3} << 20); ++row) source += std::to_string(row) + ",a NEW row\n";
    const char* script =
        "read \"new.csv\"\ntransaction\nwrite \"a.csv\"\nwrite \"n.csv\"\nwrite \"c.csv\"\nend transaction\n";
    // The text a write of that relation gives, as written where there is room.
    std::string fresh;
    {
        TempFolder roomy;
        roomy.write("new.csv", source);
        LineHandler lh;
        lh.currentpath = roomy.currentpath();
        lh.readcache = std::make_shared<ReadCache>();
        ASSERT_EQ(lh.Run("read \"new.csv\"\nwrite \"x.csv\""), "");
        fresh = roomy.read("x.csv");
    }
    const auto run = [](const TempFolder& folder, const std::string& text, FileCallFault fault = {}) {
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.readcache = std::make_shared<ReadCache>();
        lh.commitFault = std::move(fault);
        return lh.Run(text);
    };
    // Where the disk runs out among the steps differs from run to run by a
    // megabyte or so (when the file system gives back what was removed):
    // with 15 MB free from the start the commit may be refused before it
    // changes a thing, or cut short anywhere. So that the write in place
    // surely runs out part way, the other cases fill the disk further as
    // it begins (as another program's writes would), down to a megabyte
    // or two.
    const struct {
        size_t free;     // as the run begins
        size_t atWrite;  // as the write in place begins (0: as it is)
    } cases[] = {{size_t{32} << 20, size_t{1} << 20}, {size_t{32} << 20, size_t{2} << 20}, {size_t{15} << 20, 0}};
    // (The sanitizer build, where each case takes seconds over the
    // megabytes, runs the first alone.)
    const size_t count = testsupport::CaseSample::strideOfThisBuild() == 1 ? std::size(cases) : 1;
    for (size_t i = 0; i < count; ++i) {
        const auto& c = cases[i];
        const std::string label = std::to_string(c.free >> 10) + " kB free" +
                                  (c.atWrite == 0 ? "" : ", " + std::to_string(c.atWrite >> 10) + " kB at the write");
        BtrfsImage disk(true);
        if (!disk.skipped().empty()) GTEST_SKIP() << disk.skipped();
        TempFolder folder(disk.mount());
        folder.write("new.csv", source);
        folder.write("a.csv", old);
        folder.write("c.csv", old);
        fs::create_hard_link(folder.path() / "c.csv", folder.path() / "c2.csv");
        disk.fillLeaving(c.free);
        const std::string out = run(folder, script, [&, filled = false](std::string_view call) mutable {
            if (call == "pwrite" && !filled && c.atWrite != 0) disk.fillLeaving(c.atWrite);
            filled = filled || call == "pwrite";
            return 0;
        });
        const bool torn = folder.read("c.csv") != old && folder.read("c.csv") != fresh;
        EXPECT_TRUE(torn || c.atWrite == 0) << label << ": c.csv is whole, the write was not cut short: " << out;
        stepsToldAsItIs(folder, out, "c.csv", "c2.csv", old, fresh, label + ", the commit");
        // The next run, the disk still full.
        stepsToldAsItIs(folder, run(folder, "echo \"again\""), "c.csv", "c2.csv", old, fresh, label + ", the next run");
        // And one with room.
        fs::remove(disk.mount() / "fill");
        const std::string last = run(folder, "echo \"with room\"");
        EXPECT_EQ(last, "with room\n\n") << label;
        const bool committed = folder.exists("n.csv");
        const std::string& want = committed ? fresh : old;
        EXPECT_TRUE(folder.read("a.csv") == want) << label << (committed ? ": new" : ": old");
        EXPECT_TRUE(folder.read("c.csv") == want) << label << (committed ? ": new" : ": old");
        EXPECT_TRUE(fs::equivalent(folder.path() / "c.csv", folder.path() / "c2.csv")) << label;
        if (committed) {
            EXPECT_TRUE(folder.read("n.csv") == fresh) << label;
        }
        std::set<std::string> wantNames{"new.csv", "a.csv", "c.csv", "c2.csv"};
        if (committed) wantNames.insert("n.csv");
        EXPECT_EQ(stepsEntries(folder), wantNames) << label;
        if (HasFailure()) return;
    }
}

// ---- real file systems in user space ----

// The entries of a folder as the server of a mount keeps them, with their
// link counts there (a mount may show another count, or none).
std::map<std::string, nlink_t> stepsLinksAt(const std::filesystem::path& folder) {
    std::map<std::string, nlink_t> links;
    for (const auto& e : fs::directory_iterator(folder)) {
        struct stat st {};
        EXPECT_EQ(::lstat(e.path().c_str(), &st), 0) << e.path();
        // The transactions' lock file stays by design (TransactionFolderTest).
        if (e.path().filename() != ScriptFolder::kLockFile) links[e.path().filename().string()] = st.st_nlink;
    }
    return links;
}

// The commit's tables on a mount, and runs as a user makes them: a
// rollback, commits of an existing file and a new one, and plain writes
// over one file. Nothing of the program's is left, on the mount nor on the
// server behind it, and the next transaction writes again.
void stepsOnAMount(FuseKind kind) {
    FuseMount mount(kind);
    if (!mount.skipped().empty()) {
        std::cout << "skipped: " << mount.skipped() << "\n";
        GTEST_SKIP() << mount.skipped();
    }
    {
        // What the mount offers, so that the tables below take the roads
        // they are meant for: no rename flags, and no link that keeps a
        // file one file (sshfs numbers each path anew; on bindfs the
        // kernel holds the new name as a file of its own, with a link
        // count and a size of its own until it asks again).
        TempFolder probe(mount.path());
        probe.write("a", "a");
        const std::string a = (probe.path() / "a").string();
        const std::string b = (probe.path() / "b").string();
        EXPECT_NE(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE), 0);
        EXPECT_TRUE(FlagUnsupported(errno)) << std::strerror(errno);
        const int held = ::open(probe.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        EXPECT_FALSE(LinksKeepIdentity(held)) << mount.name();
        ::close(held);
        EXPECT_EQ(stepsEntries(probe), std::set<std::string>{"a"}) << "the probe's files are gone";
    }
    const bool linked = mount.showsHardLinks();
    stepsKillTable(mount.path(), mount.name(), linked);
    stepsFailureTable(mount.path(), mount.name(), linked);

    TempFolder folder(mount.path());
    const std::filesystem::path server = mount.behind(folder.path().filename());
    folder.write("a.csv", "old");
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    const std::string failed =
        lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nassert all v == \"x\"\nend transaction\n");
    EXPECT_NE(failed.find("Transaction errror"), std::string::npos) << failed;
    EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv"}));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(
            lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nend transaction\n"), "")
            << mount.name() << " round " << round;
        EXPECT_EQ(folder.read("a.csv"), kStepsNew);
        EXPECT_EQ(folder.read("b.csv"), kStepsNew);
        EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "b.csv"})) << "round " << round;
        EXPECT_EQ(stepsLinksAt(server), (std::map<std::string, nlink_t>{{"a.csv", 1}, {"b.csv", 1}}))
            << mount.name() << " round " << round;
    }
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(lh.Run("relation v\ninsert \"z" + std::to_string(round) + "\"\nwrite \"z.csv\"\n"), "");
        EXPECT_EQ(folder.read("z.csv"), "v\n\"z" + std::to_string(round) + "\"");
    }
    EXPECT_EQ(stepsLinksAt(server), (std::map<std::string, nlink_t>{{"a.csv", 1}, {"b.csv", 1}, {"z.csv", 1}}))
        << mount.name() << ": only the files written, one name each";
}

TEST(TransactionOnAMirroredFolder, TheCommitsTablesHoldWhereRenamesTakeNoFlags) { stepsOnAMount(FuseKind::Bindfs); }

// A foreign disk's file system with its permissions kept: no rename flags,
// hard links shown as such.
TEST(TransactionOnAForeignDisk, TheCommitsTablesHoldOnAnNtfsImage) { stepsOnAMount(FuseKind::Ntfs3g); }

// sshfs gives every path an inode number of its own: a hard link's new
// name there looks like another file, so the commit and the writer move
// by plain renames (whose inode number follows the file), never a link.
TEST(TransactionOverSshfs, TheCommitsTablesHoldWhereLinksLookLikeOtherFiles) { stepsOnAMount(FuseKind::Sshfs); }

// Why a test of sshfs numbering its files anew cannot run here (no such
// mount, or no way to make the kernel forget its files); empty where it
// can.
std::string stepsRenumberingSkipped(const FuseMount& mount) {
    if (!mount.skipped().empty()) {
        std::cout << "skipped: " << mount.skipped() << "\n";
        return mount.skipped();
    }
    if (!mount.forget()) return "only root can make the kernel forget a mount's files";
    return {};
}

// Makes the kernel forget mount's files that no program holds (only that
// mount's: FuseMount::forget) until renumbered() holds: the mount hears of
// what the kernel forgot only after a while, and a look at a file before
// then takes it up again under its old number.
bool stepsForgetUntil(const FuseMount& mount, const std::function<bool()>& renumbered) {
    return testsupport::pollUntil([&] { return mount.forget() && renumbered(); });
}

// The inode number of the entry name of folder as the mount gives it now
// (0: none there).
ino_t stepsInode(const TempFolder& folder, const std::string& name) {
    struct stat st {};
    return ::lstat((folder.path() / name).c_str(), &st) == 0 ? st.st_ino : 0;
}

// Whether the entry name of folder, a record's or one of the writer's,
// which end in the inode number their file had, no longer bears that
// mark.
bool stepsNumberedAnew(const TempFolder& folder, const std::string& name) {
    const ino_t now = stepsInode(folder, name);
    return now != 0 && name.substr(name.rfind('-') + 1) != std::to_string(now);
}

const char* kStepsTwoTargets =
    "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"n.csv\"\nend transaction\n";

// Runs the two-target transaction in folder (a.csv there, n.csv new) on
// mount and kills it at the call after-th from the first at which its
// record holds line: the child's exit status, as stepsRunInChild's. The
// record is read where the mount's server keeps it: read through the
// mount, a listing and a file's size may come from sshfs's caches, which
// can show the record without its last line for a while.
int stepsKilledAfter(const FuseMount& mount, const TempFolder& folder, std::string_view line, size_t after) {
    const fs::path behind = mount.behind(folder.path().filename());
    return stepsRunInChild(
        folder,
        [behind, line, after, calls = size_t{0}, seen = false](std::string_view) mutable {
            const std::string prefix = ".vornic-transaction-";
            for (const auto& e : fs::directory_iterator(behind)) {
                const std::string name = e.path().filename().string();
                if (seen || name.rfind(prefix, 0) != 0 || name.find('.', prefix.size()) != std::string::npos) continue;
                std::ifstream in(e.path(), std::ios::binary);
                seen = std::string(std::istreambuf_iterator<char>(in), {}).find(line) != std::string::npos;
            }
            if (seen && calls++ == after) ::_exit(0);
            return 0;
        },
        0, kStepsTwoTargets);
}

// Kills the two-target transaction on mount (stepsKilledAfter) at each
// call in turn from the first at which its record holds line, has the
// kernel forget its inodes until the record left is numbered anew, and
// hands the folder to check, which runs the next run and looks at what it
// made. The calls end where past(folder, status) says the kill came after
// what the table is of: how many there were.
size_t stepsEachKillNumberedAnew(const FuseMount& mount, const std::string& what, std::string_view line,
                                 const std::function<bool(const TempFolder&, int status)>& past,
                                 const std::function<void(const TempFolder&, const std::string& label)>& check) {
    const testsupport::CaseSample sample(what);
    for (size_t after = 0;; ++after) {
        if (after == 60) {
            ADD_FAILURE() << what << ": the kills never came past it";
            return after;
        }
        if (!sample.runs(after)) continue;
        const std::string label = what + ": killed at call " + std::to_string(after);
        TempFolder folder(mount.path());
        folder.write("a.csv", "old");
        const int status = stepsKilledAfter(mount, folder, line, after);
        if (past(folder, status)) return after;
        EXPECT_EQ(status, 0) << label;
        EXPECT_TRUE(mount.forget()) << label;
        if (const std::string record = stepsRecordName(folder); !record.empty()) {
            EXPECT_TRUE(stepsForgetUntil(mount, [&] { return stepsNumberedAnew(folder, record); })) << label;
        }
        if (!::testing::Test::HasFailure()) check(folder, label);
        if (::testing::Test::HasFailure()) return after;
    }
}

// sshfs numbers its files anew each time it is mounted, and, on the same
// mount, once the kernel forgets a file: a transaction killed after its
// commit began, not yet done, can no longer be told by the identities its
// record gives. The next run knows each file by the stamp the record gives
// it and completes the transaction (before, it left the record and its
// files for good, every later run saying so).
TEST(TransactionOverSshfs, ARecordNumberedAnewBeforeItsCommitWasDoneIsEndedByItsStamps) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    for (const bool remount : {true, false}) {
        const std::string label = remount ? "mounted again" : "its files forgotten";
        TempFolder folder(mount.path());
        folder.write("a.csv", "old");
        ASSERT_EQ(stepsKilledAfter(mount, folder, "\ncommit\n", 0), 0) << label;
        const std::string record = stepsRecordName(folder);
        ASSERT_FALSE(record.empty());
        if (remount) {
            ASSERT_TRUE(mount.remount());
        } else if (!mount.forget()) {
            std::cout << "skipped: only root can make the kernel forget a mount's files\n";
            continue;
        }
        ASSERT_TRUE(stepsNumberedAnew(folder, record) ||
                    stepsForgetUntil(mount, [&] { return stepsNumberedAnew(folder, record); }))
            << label;
        EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
        EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "n.csv"})) << label;
        EXPECT_EQ(folder.read("a.csv"), kStepsNew) << label;
        EXPECT_EQ(folder.read("n.csv"), kStepsNew) << label;
    }
}

// Once the record says every target is in place, all that is left of the
// transaction is its old files, under the record's own names: renumbered,
// the record is still ended by the next run, whatever call of that removal
// the kill came at, and a file under those names that does not bear the
// stamp the record gives its old file (another program wrote it since) is
// kept for the user under a visible name, and named.
TEST(TransactionOverSshfs, ACompletedTransactionWhoseFilesWereNumberedAnewIsEnded) {
    FuseMount mount(FuseKind::Sshfs);
    if (const std::string why = stepsRenumberingSkipped(mount); !why.empty()) GTEST_SKIP() << why;
    const size_t calls = stepsEachKillNumberedAnew(
        mount, "kill after done, numbered anew", "\ndone\n",
        [](const TempFolder&, int status) { return status == 3; },  // the commit ended first
        [](const TempFolder& folder, const std::string& label) {
            EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
            EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "n.csv"})) << label;
            EXPECT_EQ(folder.read("a.csv"), kStepsNew) << label;
            EXPECT_EQ(folder.read("n.csv"), kStepsNew) << label;
        });
    if (HasFailure()) return;
    EXPECT_GT(calls, 1u) << "the old files' removal is a call of its own";

    TempFolder folder(mount.path());
    folder.write("a.csv", "old");
    ASSERT_EQ(stepsKilledAfter(mount, folder, "\ndone\n", 0), 0);
    const std::string record = stepsRecordName(folder);
    ASSERT_EQ(folder.read(record + ".n0"), "old") << "a.csv's old file, moved aside";
    folder.write(record + ".n0", "another program's");
    ASSERT_TRUE(stepsForgetUntil(mount, [&] { return stepsNumberedAnew(folder, record); }));
    EXPECT_EQ(stepsReopen(folder), "{{error}}1 Transaction errror: the transaction of the record " + record +
                                       " was done; a file under one of its names that it cannot tell for its own (this "
                                       "mount numbers its files anew) is kept in a.csv.kept-1\nreopened\n\n");
    EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "a.csv.kept-1", "n.csv"}));
    EXPECT_EQ(folder.read("a.csv.kept-1"), "another program's");
    EXPECT_EQ(folder.read("a.csv"), kStepsNew);
}

// Gives each entry of folder whose name begins with prefix a new inode
// number, its text, mode and times kept, as a mount that numbers its files
// anew does once the kernel forgets them; but those named in held, which
// a program holds open, and the kernel therefore keeps.
void stepsNumberAnew(const TempFolder& folder, const std::string& prefix, const std::set<std::string>& held = {}) {
    for (const std::string& name : stepsEntries(folder)) {
        if (name.rfind(prefix, 0) != 0 || held.count(name) != 0) continue;
        const fs::path from = folder.path() / name;
        const fs::path to = folder.path() / (name + ".anew");
        struct stat st {};
        ASSERT_EQ(::lstat(from.c_str(), &st), 0) << name;
        folder.write(name + ".anew", folder.read(name));
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0) << name;
        ASSERT_EQ(::chmod(to.c_str(), st.st_mode & 07777), 0) << name;
        fs::rename(to, from);
    }
}

// A transaction that the run's recovery could not end keeps its targets
// from a later commit, as above, also where the mount numbered its files
// anew since the kill and the recovery knew them by their stamps (before,
// the later commit went over a.csv there, and the next run ended the
// earlier transaction against the later one's files).
TEST(TransactionSteps, ATransactionNumberedAnewThatTheRecoveryLeftKeepsItsTargetsFromALaterCommit) {
    LackingFileSystem seam({true, true, true});
    TempFolder folder(stepsInMemory());
    stepsSetUp(folder, false);
    ASSERT_EQ(stepsKilledOnceMarked(folder), 0);
    const std::string record = stepsRecordName(folder);
    ASSERT_FALSE(record.empty());
    stepsNumberAnew(folder, "");
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    // The recovery's first line in the record fails: it leaves the
    // transaction.
    lh.commitFault = [writes = 0](std::string_view call) mutable { return call == "write" && writes++ == 0 ? EIO : 0; };
    const std::string out =
        lh.Run("relation v\ninsert \"later\"\ntransaction\nwrite \"x.csv\"\nwrite \"a.csv\"\nend transaction");
    EXPECT_NE(out.find(" was completed, its old files left for a later run (Input/output error)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("{{error}}6 Transaction errror: File not saved a.csv (an earlier transaction in this folder "
                       "that could not be ended names it: a later run ends that one first)"),
              std::string::npos)
        << out;
    EXPECT_FALSE(folder.exists("x.csv")) << out;
    EXPECT_EQ(folder.read("a.csv"), kStepsNew) << out;
    EXPECT_EQ(stepsReopen(folder), "reopened\n\n");
    stepsWhole(folder, "after the next run", false);
    stepsNothingLeft(folder, "after the next run", false);
}

// A target written in place keeps its old text in a copy under the
// record's own names until the commit is done, and the record gives that
// copy's stamp once it is whole: where the mount numbered the record's
// files anew, the next run ends a completed transaction by those stamps,
// whatever call of the removal of its old files the kill came at, and
// removes that copy with the rest (before, it was kept for the user under
// a visible name, as a file the run could not tell for its own).
TEST(TransactionSteps, ACompletedTransactionNumberedAnewRemovesTheCopyOfATextWrittenInPlace) {
    LackingFileSystem seam({true, true, true});
    size_t after = 0;
    for (;; ++after) {
        ASSERT_LT(after, 40u) << "the commit never ended";
        const std::string label = "killed at call " + std::to_string(after) + " after the record said done";
        TempFolder folder(stepsInMemory());
        stepsSetUp(folder);
        const int status = stepsRunInChild(folder, [&, calls = size_t{0}](std::string_view) mutable {
            const std::string record = stepsRecordName(folder);
            if (!record.empty() && folder.read(record).find("\ndone\n") != std::string::npos && calls++ == after) {
                ::_exit(0);
            }
            return 0;
        });
        if (status == 3) break;
        ASSERT_EQ(status, 0) << label;
        const std::string record = stepsRecordName(folder);
        if (after == 0) {
            ASSERT_TRUE(folder.exists(record + ".o2")) << "h.csv's old text, kept while in place";
        }
        if (!record.empty()) stepsNumberAnew(folder, record);
        EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
        EXPECT_TRUE(stepsWhole(folder, label)) << label;
        stepsNothingLeft(folder, label);
        if (HasFailure()) return;
    }
    EXPECT_GT(after, 2u) << "each old file's removal is a call of its own";

    // The copy alone numbered anew (the record and the rest held open):
    // it is still told by its stamp, not left under the record's name.
    TempFolder folder(stepsInMemory());
    stepsSetUp(folder);
    ASSERT_EQ(stepsKilledOnceMarked(folder, "\ndone\n"), 0);
    stepsNumberAnew(folder, stepsRecordName(folder) + ".o");
    EXPECT_EQ(stepsReopen(folder), "reopened\n\n");
    EXPECT_TRUE(stepsWhole(folder, "the copy alone numbered anew"));
    stepsNothingLeft(folder, "the copy alone numbered anew");
}

// The kernel may forget the files a record names and not the record (one
// a program held open meanwhile, here the test): the record bears its
// mark, and the identities it gives hold no more. A file under a name of
// the record's own bears the stamp the record gives it under another
// number: the next run knows it by that stamp, and ends the transaction,
// killed once the commit began or once it was done (before, a record whose
// commit had begun was left for good).
TEST(TransactionOverSshfs, ARecordWhoseFilesAloneWereNumberedAnewIsEndedByTheirStamps) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    if (!mount.forget()) GTEST_SKIP() << "only root can make the kernel forget a mount's files";
    for (const bool done : {false, true}) {
        const std::string label = done ? "killed once done" : "killed once the commit began";
        TempFolder folder(mount.path());
        folder.write("a.csv", "old");
        ASSERT_EQ(stepsKilledAfter(mount, folder, done ? "\ndone\n" : "\ncommit\n", 0), 0) << label;
        const std::string record = stepsRecordName(folder);
        ASSERT_FALSE(record.empty());
        // (Closed on every road out, as the mount must be unmounted.)
        Descriptor holding(::open((folder.path() / record).c_str(), O_RDONLY | O_CLOEXEC));
        const ino_t aside = stepsInode(folder, record + ".n0");
        ASSERT_NE(aside, 0u) << label;
        ASSERT_TRUE(testsupport::pollUntil([&] {
            return mount.forget() && stepsInode(folder, record + ".n0") != aside;
        })) << label
            << ": a.csv's file, moved aside, numbered anew";
        EXPECT_FALSE(stepsNumberedAnew(folder, record)) << label;
        const std::string out = stepsReopen(folder);
        holding.reset();
        EXPECT_EQ(out, "reopened\n\n") << label;
        EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "n.csv"})) << label;
        EXPECT_EQ(folder.read("a.csv"), kStepsNew) << label;
    }
}

// The kernel may forget the targets and not the files under the record's
// names (programs held them open meanwhile, here the test): a target then
// bears, under another number, the stamp the commit's check saw or the one
// the write gave its new file. That is still the transaction's own file:
// the next run ends the transaction, killed once its commit began or once
// it was done, and says nothing of another program (before, it undid a
// transaction it could complete, or, once done, said each target was
// replaced by another program just after the commit placed it). Only this
// mount forgets.
TEST(TransactionOverSshfs, TargetsAloneNumberedAnewAreStillTheTransactionsOwn) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    if (!mount.forget()) GTEST_SKIP() << "only root can make the kernel forget a mount's files";
    for (const char* line : {"\ncommit\n", "\ndone\n"}) {
        TempFolder folder(mount.path());
        folder.write("a.csv", "old");
        ASSERT_EQ(stepsKilledAfter(mount, folder, line, 0), 0) << line;
        const std::string record = stepsRecordName(folder);
        ASSERT_FALSE(record.empty()) << line;
        // (Closed on every road out: a file held open keeps the mount from
        // being unmounted, and its server from ending.)
        std::vector<Descriptor> held;
        for (const std::string& name : stepsEntries(folder)) {
            if (name.rfind(record, 0) == 0)
                held.emplace_back(::open((folder.path() / name).c_str(), O_RDONLY | O_CLOEXEC));
        }
        const ino_t target = stepsInode(folder, "a.csv");
        ASSERT_TRUE(stepsForgetUntil(mount, [&] { return stepsInode(folder, "a.csv") != target; }))
            << line << ": a.csv numbered anew";
        const std::string out = stepsReopen(folder);
        held.clear();
        EXPECT_EQ(out, "reopened\n\n") << line;
        EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "n.csv"})) << line;
        EXPECT_EQ(folder.read("a.csv"), kStepsNew) << line;
        EXPECT_EQ(folder.read("n.csv"), kStepsNew) << line;
    }
}

// A transaction's write killed once its text was whole and named in the
// record, before its rename, leaves the file under the writer's name
// (".tmp-a.csv.vornic-PID-INO"), whose mark, its inode number, sshfs
// changes once the kernel forgets the file. The next run knows it by what
// the record says of that write (its number then, its stamp) and removes
// it, and the record, whose commit never began, goes: where the record was
// numbered anew too, and where it kept its number (held open meanwhile).
TEST(TransactionOverSshfs, AWritersFileNumberedAnewIsToldByTheRecordAndRemoved) {
    FuseMount mount(FuseKind::Sshfs);
    if (const std::string why = stepsRenumberingSkipped(mount); !why.empty()) GTEST_SKIP() << why;
    for (const bool recordHeld : {false, true}) {
        const std::string label = recordHeld ? "the record kept its number" : "the record numbered anew";
        TempFolder folder(mount.path());
        folder.write("a.csv", "old");
        const pid_t child = ::fork();
        if (child == 0) {
            TransactionRecord record;
            const int held = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (held < 0 || record.Open(held) != 0) ::_exit(1);
            WriteFileAtomically(held, "tmp-a.csv", kStepsNew, AtPath::NewEntry,
                                [&](const FileIdentity& id, const FileStamp& stamp) {
                                    record.Wrote("tmp-a.csv", "a.csv", id, stamp);
                                    ::_exit(0);
                                });
            ::_exit(2);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label;
        const std::string record = stepsRecordName(folder);
        ASSERT_FALSE(record.empty());
        std::string written;
        for (const std::string& name : stepsEntries(folder)) {
            if (name.rfind(".tmp-a.csv.vornic-", 0) == 0) written = name;
        }
        ASSERT_FALSE(written.empty()) << label << ": the write's file under the writer's name";
        // (Closed on every road out: a file held open keeps the mount from
        // being unmounted, and its server from ending.)
        Descriptor holding(recordHeld ? ::open((folder.path() / record).c_str(), O_RDONLY | O_CLOEXEC) : -1);
        ASSERT_TRUE(stepsForgetUntil(mount, [&] { return stepsNumberedAnew(folder, written); })) << label;
        ASSERT_EQ(stepsNumberedAnew(folder, record), !recordHeld) << label;
        const std::string out = stepsReopen(folder);
        holding.reset();
        EXPECT_EQ(out, "reopened\n\n") << label;
        EXPECT_EQ(stepsEntries(folder), std::set<std::string>{"a.csv"}) << label;
        EXPECT_EQ(folder.read("a.csv"), "old") << label;
    }
}

// A transaction killed before its commit began has touched no target:
// its files are its writes', under their temporary names or moved aside
// under the record's, and the record gives each one's stamp. Numbered
// anew, they are told by those stamps, so the next run still undoes it,
// whatever call of the commit's preparation the kill came at, and leaves
// nothing behind (before, it left the record and every file for good,
// and a later commit of those targets was refused for it). A file the user
// wrote since under a temporary name, a name the user sees, stays.
TEST(TransactionOverSshfs, ATransactionNumberedAnewBeforeItsCommitBeganIsUndone) {
    FuseMount mount(FuseKind::Sshfs);
    if (const std::string why = stepsRenumberingSkipped(mount); !why.empty()) GTEST_SKIP() << why;
    const size_t calls = stepsEachKillNumberedAnew(
        mount, "kill before the commit, numbered anew", "\naside\t",
        [](const TempFolder& folder, int) {  // the commit began first
            return folder.read(stepsRecordName(folder)).find("\ncommit\n") != std::string::npos;
        },
        [](const TempFolder& folder, const std::string& label) {
            EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
            EXPECT_EQ(stepsEntries(folder), std::set<std::string>{"a.csv"}) << label;
            EXPECT_EQ(folder.read("a.csv"), "old") << label;
        });
    if (HasFailure()) return;
    EXPECT_GT(calls, 2u) << "each file's move aside is a call of its own";

    TempFolder folder(mount.path());
    folder.write("a.csv", "old");
    ASSERT_EQ(stepsKilledAfter(mount, folder, "\naside\t", 0), 0);
    const std::string record = stepsRecordName(folder);
    ASSERT_EQ(folder.read("tmp-n.csv"), kStepsNew) << "n.csv's write, not yet moved aside";
    folder.write("tmp-n.csv", "the user's");
    ASSERT_TRUE(stepsForgetUntil(mount, [&] { return stepsNumberedAnew(folder, record); }));
    EXPECT_EQ(stepsReopen(folder), "reopened\n\n");
    EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "tmp-n.csv"}));
    EXPECT_EQ(folder.read("tmp-n.csv"), "the user's");
}

// A write killed before anything named its file (a transaction's, before
// its record did; a plain write's) leaves it under the writer's name,
// whose inode number sshfs changes once the kernel forgets the file. The
// access time the writer gave it still tells it: the next write of that
// file removes it (before, it stayed for good).
TEST(TransactionOverSshfs, AWritersFileLeftBeforeAnythingNamedItGoesWithTheNextWrite) {
    FuseMount mount(FuseKind::Sshfs);
    if (const std::string why = stepsRenumberingSkipped(mount); !why.empty()) GTEST_SKIP() << why;
    const struct {
        const char* name;
        const char* script;
        std::set<std::string> after;
    } cases[] = {
        {"tmp-a.csv", kStepsTwoTargets, {"a.csv", "n.csv"}},
        {"b.csv", "relation v\ninsert \"new\"\nwrite \"b.csv\"\n", {"a.csv", "b.csv"}},
    };
    for (const auto& c : cases) {
        TempFolder folder(mount.path());
        folder.write("a.csv", "old");
        const pid_t child = ::fork();
        if (child == 0) {
            const int held = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            TransactionRecord record;
            if (held < 0 || record.Open(held) != 0) ::_exit(1);
            WriteFileAtomically(held, c.name, kStepsNew, AtPath::NewEntry,
                                [](const FileIdentity&, const FileStamp&) { ::_exit(0); });
            ::_exit(2);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        std::string written;
        for (const std::string& name : stepsEntries(folder)) {
            if (name.rfind("." + std::string(c.name) + ".vornic-", 0) == 0) written = name;
        }
        ASSERT_FALSE(written.empty()) << c.name << ": the write's file under the writer's name";
        ASSERT_TRUE(stepsForgetUntil(mount, [&] { return stepsNumberedAnew(folder, written); })) << c.name;

        LineHandler lh;
        lh.currentpath = folder.currentpath();
        EXPECT_EQ(lh.Run(c.script), "") << c.name;
        EXPECT_EQ(stepsEntries(folder), c.after) << c.name;
    }
}

// The entries of folder that this process holds open (by path alone too).
std::set<std::string> stepsHeldOpen(const TempFolder& folder) {
    std::set<std::string> held;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path to = fs::read_symlink(e.path(), ec);
        if (!ec && to.parent_path() == folder.path()) held.insert(to.filename().string());
    }
    return held;
}

// The three-target transaction where no file shows a second name (a.csv
// and h.csv exchanged, n.csv new), with forget(folder) at one call of its
// commit, each call in turn (with namesOnly, each call that renames, links
// or removes a name): the kernel forgetting the files no program
// holds, which the mount numbers anew. No other program acts, and neither
// the run nor the next one says one did; every target ends all old or all
// new, and nothing is left under a name of the program's (before, the
// commit took its own files under new numbers for another program's: it
// left the targets mixed, removed its record and left an old text under
// a hidden name, named nowhere).
void stepsForgottenAtEachCall(const fs::path& parent, const std::string& what,
                              const std::function<void(const TempFolder&)>& forget, bool namesOnly = false) {
    const testsupport::CaseSample sample(what);
    std::set<bool> outcomes;
    size_t k = 0;
    for (;; ++k) {
        ASSERT_LT(k, 400u) << what << ": the commit never ended";
        if (!sample.runs(k)) continue;
        TempFolder folder(parent);
        stepsSetUp(folder, false);
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        bool reached = false;
        lh.commitFault = [&, calls = size_t{0}](std::string_view call) mutable {
            if (namesOnly && call != "renameat2" && call != "linkat" && call != "unlinkat") return 0;
            if (calls++ == k) {
                reached = true;
                forget(folder);
            }
            return 0;
        };
        const std::string out = lh.Run(kStepsScript);
        if (!reached) break;
        const std::string label = what + ": forgotten at call " + std::to_string(k);
        EXPECT_EQ(out, "") << label;
        EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
        outcomes.insert(stepsWhole(folder, label, false));
        stepsNothingLeft(folder, label, false);
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(k, 6u) << what << ": every step of every target is a call of its own";
    EXPECT_EQ(outcomes, std::set<bool>{true}) << what << ": no step was refused";
}

TEST(TransactionSteps, FilesNumberedAnewAtAnyCallOfTheCommitEndAllNew) {
    LackingFileSystem seam({true, true, true});
    stepsForgottenAtEachCall(stepsInMemory(), "numbered anew at a call",
                             [](const TempFolder& folder) { stepsNumberAnew(folder, "", stepsHeldOpen(folder)); });
}

TEST(TransactionOverSshfs, FilesForgottenAtAnyCallOfTheCommitEndAllNew) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    {
        TempFolder probe(mount.path());
        probe.write("a", "a");
        const ino_t was = stepsInode(probe, "a");
        if (!mount.forget()) GTEST_SKIP() << "only root can make the kernel forget a mount's files";
        ASSERT_TRUE(stepsForgetUntil(mount, [&] { return stepsInode(probe, "a") != was; }))
            << "a file forgotten is numbered anew";
    }
    stepsForgottenAtEachCall(
        mount.path(), "sshfs forgetting at a call", [&mount](const TempFolder&) { EXPECT_TRUE(mount.forget()); }, true);
}

// The three-target transaction where no file shows a second name, killed
// at each call of its commit that renames, links or removes a name, in
// turn; then the kernel forgets what the kill left (this mount's files
// alone), and sshfs numbers it anew, the record among it. The next run
// still ends the transaction by the stamps its record gives, all old or
// all new, leaves nothing, and says nothing (before, a record numbered
// anew once its commit began was left for good, its targets mixed).
TEST(TransactionOverSshfs, AKillAtAnyCallOfTheCommitThenForgottenEndsAllOldOrAllNew) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    if (!mount.forget()) GTEST_SKIP() << "only root can make the kernel forget a mount's files";
    const testsupport::CaseSample sample("sshfs kill, then forgotten");
    std::set<bool> outcomes;
    size_t k = 0;
    for (;; ++k) {
        ASSERT_LT(k, 200u) << "the commit never ended";
        if (!sample.runs(k)) continue;
        TempFolder folder(mount.path());
        stepsSetUp(folder, false);
        const int status = stepsRunInChild(folder, [k, calls = size_t{0}](std::string_view call) mutable {
            if (call != "renameat2" && call != "linkat" && call != "unlinkat") return 0;
            if (calls++ == k) ::_exit(0);
            return 0;
        });
        const std::string label = "killed at call " + std::to_string(k);
        if (status == 3) {
            EXPECT_TRUE(stepsWhole(folder, label, false));
            stepsNothingLeft(folder, label, false);
            break;
        }
        ASSERT_EQ(status, 0) << label;
        if (const std::string record = stepsRecordName(folder); !record.empty()) {
            ASSERT_TRUE(stepsForgetUntil(mount, [&] { return stepsNumberedAnew(folder, record); }))
                << label << ": the record numbered anew";
        }
        EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
        outcomes.insert(stepsWhole(folder, label, false));
        stepsNothingLeft(folder, label, false);
        if (HasFailure()) return;
    }
    EXPECT_EQ(outcomes, (std::set<bool>{false, true})) << "undone before the commit is marked, completed after";
}

// A host that stands in for the kernel forgetting files at the script's
// beep.
class ForgettingHost : public RecordingHost {
public:
    explicit ForgettingHost(std::function<void()> forget) : forget_(std::move(forget)) {}
    void Beep(const std::string& melody) override {
        RecordingHost::Beep(melody);
        forget_();
    }

private:
    std::function<void()> forget_;
};

// The three-target transaction where no file shows a second name, with
// forget(folder) once its texts are written, before "end transaction"
// checks its temporary files: numbered anew, each still bears the stamp
// its write gave it, and is the write's own (before, the commit was
// refused: "its temporary file tmp-a.csv was replaced").
void stepsForgottenBeforeTheCheck(const fs::path& parent, const std::string& what,
                                  const std::function<void(const TempFolder&)>& forget) {
    TempFolder folder(parent);
    stepsSetUp(folder, false);
    ForgettingHost host([&] { forget(folder); });
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    lh.mythread = &host;
    std::string script = kStepsScript;
    script.insert(script.find("end transaction"), "beep\n");
    EXPECT_EQ(lh.Run(script), "") << what;
    EXPECT_TRUE(stepsWhole(folder, what, false)) << what;
    stepsNothingLeft(folder, what, false);
}

TEST(TransactionSteps, TemporaryFilesNumberedAnewBeforeTheCommitAreStillTheTransactionsOwn) {
    LackingFileSystem seam({true, true, true});
    stepsForgottenBeforeTheCheck(stepsInMemory(), "numbered anew", [](const TempFolder& folder) {
        const ino_t was = stepsInode(folder, "tmp-a.csv");
        stepsNumberAnew(folder, "", stepsHeldOpen(folder));
        EXPECT_NE(stepsInode(folder, "tmp-a.csv"), was);
    });
}

TEST(TransactionOverSshfs, TemporaryFilesForgottenBeforeTheCommitAreStillTheTransactionsOwn) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    if (!mount.forget()) GTEST_SKIP() << "only root can make the kernel forget a mount's files";
    stepsForgottenBeforeTheCheck(mount.path(), "sshfs forgetting", [&mount](const TempFolder& folder) {
        const ino_t was = stepsInode(folder, "tmp-a.csv");
        EXPECT_TRUE(stepsForgetUntil(mount, [&] { return stepsInode(folder, "tmp-a.csv") != was; }))
            << "tmp-a.csv numbered anew";
    });
}

// A target whose old text bears the stamp its new one does (the same size,
// written within the time a stamp tells apart), with every file no
// program holds numbered anew at one call of the commit, each call in
// turn: where a file under a new number bears that stamp, which of the two
// it is is told by the digests of the two texts that the record keeps.
// Neither run says another program acted; every target ends new, and no
// record is left (before, such a target was said to be
// replaced by another program, or taken for put back, and the record went
// with the old text hidden; later, the record was left for good, as its
// texts could not be told apart).
TEST(TransactionSteps, AnOldAndANewTextOfOneStampNumberedAnewAreNeverTakenForAnotherProgramsOrForOneAnother) {
    LackingFileSystem seam({true, true, true});
    const std::string old = "v\n\"old\"";  // as long as the new text
    const testsupport::CaseSample sample("one stamp, numbered anew");
    std::set<std::string> outcomes;
    for (size_t k = 0;; ++k) {
        ASSERT_LT(k, 400u) << "the commit never ended";
        if (!sample.runs(k)) continue;
        TempFolder folder(stepsInMemory());
        stepsSetUp(folder, false);
        ForgettingHost host([&] {
            // The old text given the new one's stamp, once the check is near.
            folder.write("a.csv", old);
            struct stat st {};
            ASSERT_EQ(::lstat((folder.path() / "tmp-a.csv").c_str(), &st), 0);
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, (folder.path() / "a.csv").c_str(), times, 0), 0);
        });
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.mythread = &host;
        bool reached = false;
        lh.commitFault = [&, calls = size_t{0}](std::string_view) mutable {
            if (calls++ == k) {
                reached = true;
                stepsNumberAnew(folder, "", stepsHeldOpen(folder));
            }
            return 0;
        };
        std::string script = kStepsScript;
        script.insert(script.find("end transaction"), "beep\n");
        const std::string out = lh.Run(script);
        if (!reached) break;
        const std::string label = "numbered anew at call " + std::to_string(k) + ": " + out;
        EXPECT_EQ(out.find("another program"), std::string::npos) << label;
        const std::string next = stepsReopen(folder);
        EXPECT_EQ(next.find("another program"), std::string::npos) << label << next;
        if (stepsRecordName(folder).empty()) {
            const bool committed = folder.exists("n.csv");
            EXPECT_EQ(folder.read("a.csv"), committed ? kStepsNew : old) << label;
            EXPECT_EQ(folder.read("h.csv"), committed ? kStepsNew : "old") << label;
            stepsNothingLeft(folder, label, false);
            outcomes.insert(committed ? "all new" : "all old");
        } else {
            ADD_FAILURE() << label << ": the record is left: " << next;
        }
        if (HasFailure()) return;
    }
    // (Nothing but the numbers changes during the commit: it completes.)
    EXPECT_EQ(outcomes, (std::set<std::string>{"all new"}));
}

// A mount that shows every file under another owner (nobody): the run's
// own records show that owner too, and a killed transaction there is
// completed or undone by the next run as on a local disk.
TEST(TransactionOnAMountOfAnotherOwner, TheCommitsTablesHoldWhereEveryFileShowsAnotherOwner) {
    stepsOnAMount(FuseKind::BindfsOfNobody);
}

// The same over sshfs from a server that runs as another user, without a
// map of users: every file shows the server's owner.
TEST(TransactionOnAMountOfAnotherOwner, TheCommitsTablesHoldOverSshfsFromAServerOfAnotherUser) {
    stepsOnAMount(FuseKind::SshfsOfNobody);
}

// ---- another program acting during the commit ----

// Exchanges the entries a and b of folder, as an editor's atomic save does.
bool exchange(const TempFolder& folder, const char* a, const char* b) {
    return ::renameat2(AT_FDCWD, (folder.path() / a).c_str(), AT_FDCWD, (folder.path() / b).c_str(), RENAME_EXCHANGE) ==
           0;
}

// Another program that keeps swapping two names of a folder on a thread of
// its own while it runs; held between the test's runs, so that the test
// looks at a folder at rest. Ended and joined however the test ends.
class Racer {
public:
    Racer(const TempFolder& folder, const char* a, const char* b)
        : thread_([this, &folder, a, b] {
              while (!done_) {
                  if (paused_) {
                      idle_ = true;
                      std::this_thread::yield();
                      continue;
                  }
                  idle_ = false;
                  exchange(folder, a, b);
              }
          }) {}
    ~Racer() {
        done_ = true;
        thread_.join();
    }
    void run() {
        idle_ = false;
        paused_ = false;
    }
    // Holds the racer; false should it not come to rest.
    bool hold() {
        paused_ = true;
        return testsupport::pollUntil([this] { return idle_.load(); });
    }

private:
    std::atomic<bool> paused_{true};
    std::atomic<bool> idle_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The targets' and the temporary files' moments: a program swaps the
// second target, or a temporary file, with a file of its own just before
// the commit's first rename. The commit moves nothing, undoes nothing it
// need not, and says why; the other program's files are as it left them,
// but for one swapped under a temporary name, which the run keeps under a
// kept name and names.
TEST(TransactionSteps, AFileSwappedDuringTheCommitRefusesItAndLosesNothing) {
    const struct {
        const char* swapped;
        const char* with;
        std::string target;  // the one the commit says it could not save
    } cases[] = {
        {"t3.csv", "other.csv", "t3.csv"}, {"tmp-t1.csv", "other.csv", "t1.csv"}, {"tmp-t3.csv", "q", "t3.csv"}};
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("t1.csv", "old t1");
        folder.write("t3.csv", "old t3");
        folder.write("other.csv", "other");
        ASSERT_EQ(::mkfifo((folder.path() / "q").c_str(), 0666), 0);
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.commitFault = [&, done = false](std::string_view call) mutable {
            if (call == "renameat2" && !done) {
                EXPECT_TRUE(exchange(folder, c.swapped, c.with));
            }
            done = done || call == "renameat2";
            return 0;
        };
        const std::string out =
            lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"t1.csv\"\nwrite \"t3.csv\"\nend transaction");
        const std::string label = std::string(c.swapped) + " swapped with " + c.with;
        // What was swapped under a temporary name is no longer left under
        // a name of the program's: it is kept, and named.
        const bool underTemporaryName = std::string(c.swapped).rfind("tmp-", 0) == 0;
        EXPECT_EQ(out, "{{error}}6 Transaction errror: File not saved " + c.target +
                           " (changed by another program during the commit)\n" +
                           (underTemporaryName ? "{{error}}6 Transaction errror: a file another program put under a "
                                                 "name of the transaction's for " +
                                                     c.target + " is kept in " + c.target + ".kept-1\n"
                                               : std::string()))
            << label;
        EXPECT_EQ(folder.read("t1.csv"), "old t1") << label;
        // What the other program swapped stays where it put it, and no
        // text is lost: the new one may be where it was swapped to.
        std::multiset<std::string> texts;
        int fifos = 0;
        for (const auto& e : fs::directory_iterator(folder.path())) {
            if (e.is_fifo()) ++fifos;
            if (e.is_regular_file()) texts.insert(folder.read(e.path().filename().string()));
        }
        EXPECT_EQ(fifos, 1) << label << ": the FIFO is never removed nor replaced";
        for (const char* text : {"old t1", "old t3", "other"}) EXPECT_EQ(texts.count(text), 1u) << label << text;
        if (std::string(c.swapped) == "t3.csv") {
            EXPECT_EQ(folder.read("t3.csv"), "other") << label;
            EXPECT_EQ(folder.read("other.csv"), "old t3") << label;
        }
    }
}

// Another program puts a file of its own under the record's name that the
// commit moves a temporary file aside to, in the moment before the move:
// the commit is refused, and that file, which the refusal moves where the
// user sees it, under a kept name of its target's, is named in the run's
// message (before, only the refusal was).
TEST(TransactionSteps, AFileTheRefusedCommitKeepsForTheUserIsNamed) {
    for (const StepsFileSystem& fs : kStepsFileSystems) {
        LackingFileSystem seam(fs.lacks);
        TempFolder folder(stepsInMemory());
        folder.write("a.csv", "old");
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.commitFault = [&, planted = false](std::string_view) mutable {
            const std::string record = stepsRecordName(folder);
            if (!planted && !record.empty() && folder.read(record).find("\naside\t") != std::string::npos) {
                planted = true;
                folder.write(record + ".n0", "another program's");
            }
            return 0;
        };
        EXPECT_EQ(lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nend transaction"),
                  "{{error}}5 Transaction errror: File not saved a.csv (changed by another program during the commit)\n"
                  "{{error}}5 Transaction errror: a file another program put under a name of the transaction's for "
                  "a.csv is kept in a.csv.kept-1\n")
            << fs.name;
        lh.ResultShown();
        EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "a.csv.kept-1"})) << fs.name;
        EXPECT_EQ(folder.read("a.csv"), "old") << fs.name;
        EXPECT_EQ(folder.read("a.csv.kept-1"), "another program's") << fs.name;
    }
}

// A run of kStepsScript in folder, set up here, that leaves its
// transaction for the next run: another program saves its file "theirs"
// over a.csv once a.csv is placed, h.csv's write in place fails, and so
// does the undo of n.csv; a.csv's old text is kept in a.csv.kept-1. The
// run's output; its page is out where shown.
std::string stepsRunLeftStuck(const TempFolder& folder, bool shown) {
    stepsSetUp(folder);
    folder.write("theirs", "their text");
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    lh.commitFault = [&folder, saved = false](std::string_view call) mutable {
        if (!saved && folder.read("a.csv") == kStepsNew) {
            saved = true;
            fs::rename(folder.path() / "theirs", folder.path() / "a.csv");
        }
        const std::string record = stepsRecordName(folder);
        const bool undoing = !record.empty() && folder.read(record).find("\nundo\n") != std::string::npos;
        return (saved && call == "pwrite") || (undoing && (call == "unlinkat" || call == "renameat2")) ? EIO : 0;
    };
    std::string out = lh.Run(kStepsScript);
    if (shown) lh.ResultShown();
    return out;
}

// What the steps note on a road that leaves the record for the next run
// is named as on every other: another program saves n.csv by rename just
// after the commit, or the recovery that completes it after a kill, moved
// its new file there (by a link, where renames take no flags: the steps
// see the save before they move on), and every record write after that
// fails, so the run leaves the transaction. Its message names the save;
// the next run ends the transaction, n.csv keeping that program's text,
// the others new, nothing else left. (Before, only the state of each
// target was said on those roads.)
TEST(TransactionSteps, WhatTheStepsNoteIsNamedOnceWhereTheRunLeavesTheRecord) {
    const std::string replaced =
        "n.csv was replaced by another program just after the commit placed it: it keeps that program's text\n";
    for (const StepsFileSystem& sys : {kStepsFileSystems[1], kStepsFileSystems[3]}) {
        LackingFileSystem seam(sys.lacks);
        for (const bool recovering : {false, true}) {
            const std::string label = std::string(sys.name) + (recovering ? ", in a recovery" : "");
            TempFolder folder(stepsInMemory());
            stepsSetUp(folder);
            folder.write("theirs", "their text");
            if (recovering) {
                ASSERT_EQ(stepsKilledOnceMarked(folder), 0) << label;
            }
            bool saved = false;
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.commitFault = [&](std::string_view call) {
                if (!saved && folder.exists("n.csv") && folder.read("n.csv") == kStepsNew) {
                    saved = true;
                    fs::rename(folder.path() / "theirs", folder.path() / "n.csv");
                }
                return saved && call == "write" ? EIO : 0;
            };
            const std::string out = lh.Run(recovering ? "echo \"reopened\"" : kStepsScript);
            lh.ResultShown();
            ASSERT_TRUE(saved) << label;
            // (Said once, after where each target stands.)
            const std::string said =
                recovering ? "; " + replaced + "reopened\n\n" : "\n{{error}}7 Transaction errror: " + replaced;
            EXPECT_EQ(out.substr(out.size() - std::min(out.size(), said.size())), said) << label << ": " << out;
            EXPECT_NE(
                out.find(recovering ? "left for a later run" : "the next run in this folder ends the transaction"),
                std::string::npos)
                << label << ": " << out;
            EXPECT_EQ(out.find(replaced), out.rfind(replaced)) << label << ": " << out;
            const std::string settled = stepsReopen(folder);
            EXPECT_EQ(settled.substr(settled.size() - std::min(settled.size(), size_t{10})), "reopened\n\n") << label;
            EXPECT_EQ(folder.read("n.csv"), "their text") << label;
            EXPECT_EQ(folder.read("a.csv"), kStepsNew) << label;
            EXPECT_EQ(folder.read("h.csv"), kStepsNew) << label;
            EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "n.csv", "h.csv", "h2.csv"})) << label;
        }
    }
    // And what the steps note that the message's account of a target says
    // already is said once: a.csv, saved over once it was placed, has its
    // old text kept under a kept name as h.csv's write fails and the
    // commit is undone, which fails for n.csv. The run that ends the record
    // says it again only where that message's page never came out.
    for (const bool shown : {true, false}) {
        TempFolder folder(stepsInMemory());
        const std::string out = stepsRunLeftStuck(folder, shown);
        const std::string kept =
            "a.csv was changed by another program since the commit began: it keeps that text, and its old text is "
            "kept in a.csv.kept-1";
        EXPECT_NE(out.find("the next run in this folder ends the transaction"), std::string::npos) << out;
        EXPECT_NE(out.find(kept), std::string::npos) << out;
        EXPECT_EQ(out.find(kept), out.rfind(kept)) << out;
        const std::string next = stepsReopen(folder);
        if (shown) {
            EXPECT_EQ(next, "reopened\n\n");
        } else {
            EXPECT_NE(next.find("Transaction errror: a.csv.kept-1 holds a text of a.csv that the transaction of the "
                                "record "),
                      std::string::npos)
                << next;
            EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << "named twice";
        }
        EXPECT_EQ(folder.read("a.csv"), "their text");
        EXPECT_EQ(folder.read("a.csv.kept-1"), "old");
        EXPECT_EQ(folder.read("h.csv"), "old");
        EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "a.csv.kept-1", "h.csv", "h2.csv"}));
    }
}

// A record that a commit left for the next run, its page out (so marked
// as said), is ended by a later run, which keeps a text of its own there:
// the user's notes found under n.csv's temporary name, where its undo puts
// n.csv's new file back. That run ends before its page is out: the run
// after it names the notes' kept name, and not what the first page said.
TEST(TransactionSteps, ATextKeptByTheRunThatEndsASaidRecordIsNamedWhereItsPageNeverCameOut) {
    for (const StepsFileSystem& sys : {kStepsFileSystems[0], kStepsFileSystems[3]}) {
        LackingFileSystem seam(sys.lacks);
        TempFolder folder(stepsInMemory());
        {
            // As above, the page out.
            const std::string out = stepsRunLeftStuck(folder, true);
            ASSERT_NE(out.find("the next run in this folder ends the transaction"), std::string::npos)
                << sys.name << ": " << out;
        }
        const std::string record = stepsRecordName(folder);
        ASSERT_NE(folder.read(record).find("\nsaid\n"), std::string::npos) << sys.name;
        folder.write("tmp-n.csv", "the user's notes");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            const std::string out = lh.Run("echo \"reopened\"");
            ::_exit(out.find(".kept-1") != std::string::npos ? 0 : 4);  // before its page is out
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sys.name << ": the run kept nothing";
        EXPECT_EQ(folder.read("n.csv.kept-1"), "the user's notes") << sys.name;
        const std::string next = stepsReopen(folder);
        EXPECT_NE(
            next.find("Transaction errror: n.csv.kept-1 holds a text of n.csv that the transaction of the record " +
                      record + " kept there for the user\n"),
            std::string::npos)
            << sys.name << ": " << next;
        EXPECT_EQ(next.find("a.csv.kept-1"), std::string::npos) << sys.name << ": said by the first page: " << next;
        EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << sys.name << ": named twice";
        EXPECT_EQ(stepsRecordName(folder), "") << sys.name;
    }
}

// Another program that holds a target open writes it, through its
// descriptor, at the moment the commit exchanges it with its new file, or
// just after. Its text is never lost: the target keeps it and nothing is
// saved (the commit sees it before it moves on), or, where the write lands
// on the old file once it has left the target, that file is kept under a
// name of its own beside the target (a.csv.kept-1), the run says so, and
// the next transaction that writes the target leaves it there.
TEST(TransactionSteps, ATargetWrittenByAnotherProgramDuringTheExchangeKeepsItsText) {
    const struct {
        const char* label;
        int after;  // calls after the exchange's own at which it writes
    } cases[] = {{"just before the exchange", 0}, {"just after it", 1}};
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("a.csv", "old");
        folder.write("b.csv", "old");
        const int theirs = ::open((folder.path() / "a.csv").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(theirs, 0);
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        int countdown = -1;
        lh.commitFault = [&](std::string_view call) {
            const std::string record = stepsRecordName(folder).empty() ? "" : folder.read(stepsRecordName(folder));
            if (countdown < 0 && call == "renameat2" && record.find("\ncommit\n") != std::string::npos) {
                countdown = c.after;
            }
            if (countdown == 0) {
                EXPECT_EQ(::pwrite(theirs, "their text", 10, 0), 10);
                countdown = -2;
            } else if (countdown > 0) {
                --countdown;
            }
            return 0;
        };
        const std::string out =
            lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nend transaction");
        lh.ResultShown();
        ::close(theirs);
        ASSERT_EQ(countdown, -2) << c.label << ": it wrote";
        std::multiset<std::string> texts;
        for (const std::string& name : stepsEntries(folder)) texts.insert(folder.read(name));
        EXPECT_EQ(texts.count("their text"), 1u) << c.label << ": " << out;
        if (folder.read("a.csv") == "their text") {
            EXPECT_EQ(out,
                      "{{error}}6 Transaction errror: File not saved a.csv (changed by another program during the "
                      "commit)\n")
                << c.label;
            EXPECT_EQ(folder.read("b.csv"), "old") << c.label;
            EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "b.csv"})) << c.label;
        } else {
            EXPECT_EQ(out,
                      "{{error}}6 Transaction errror: a.csv was written by another program during the commit: "
                      "that text is kept in a.csv.kept-1\n")
                << c.label;
            EXPECT_EQ(folder.read("a.csv.kept-1"), "their text") << c.label;
            EXPECT_EQ(folder.read("a.csv"), kStepsNew) << c.label;
            EXPECT_EQ(folder.read("b.csv"), kStepsNew) << c.label;
            EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "b.csv", "a.csv.kept-1"})) << c.label;
            LineHandler again;
            again.currentpath = folder.currentpath();
            EXPECT_EQ(again.Run("relation v\ninsert \"again\"\ntransaction\nwrite \"a.csv\"\nend transaction"), "")
                << c.label;
            again.ResultShown();
            EXPECT_EQ(folder.read("a.csv.kept-1"), "their text") << c.label << ": the next run keeps it";
        }
    }
}

// Another program saves a target by rename (as editors do) once the
// commit, or the recovery that completes it after a kill, has placed the
// target's new file there, at the first file call after. The target keeps
// that program's file (another user's, where the test runs as root: a
// file of uid 4002's in root's run, and root's, mode 0666, in a plain
// user's run in the user's own folder): it counts as placed, the other
// targets are new, the user is told, and no file of the transaction's nor
// of that program's is left elsewhere.
TEST(TransactionSteps, ATargetSavedByAnotherProgramJustAfterItWasPlacedKeepsThatFile) {
    const PlainUser user = FindPlainUser();
    for (const StepsFileSystem& sys : {kStepsFileSystems[0], kStepsFileSystems[1], kStepsFileSystems[4]}) {
        LackingFileSystem seam(sys.lacks);
        for (const auto& [target, recovering, plain] : {std::tuple{"a.csv", false, false},
                                                        {"n.csv", false, false},
                                                        {"a.csv", true, false},
                                                        {"n.csv", true, false},
                                                        {"a.csv", false, true},
                                                        {"n.csv", true, true}}) {
            if (plain && !user.canGiveFilesAway()) continue;  // (root only: the other file is root's)
            const std::string label = std::string(sys.name) + ", " + target + (recovering ? ", in a recovery" : "") +
                                      (plain ? ", a plain user's run" : "");
            TempFolder folder;
            folder.write("theirs", "their text");
            if (plain) {
                user.own(folder.path().string());
                ASSERT_EQ(::chmod((folder.path() / "theirs").c_str(), 0666), 0);
            } else if (::geteuid() == 0) {
                ASSERT_EQ(::chown((folder.path() / "theirs").c_str(), 4002, 4002), 0);
            }
            std::optional<AsPlainUser> as;
            if (plain) {
                as.emplace(user);
                if (!as->ok()) GTEST_SKIP() << "this system refuses root the ids of a plain user";
            }
            stepsSetUp(folder);
            const FileIdentity theirs = FileIdentity::At(AT_FDCWD, (folder.path() / "theirs").string());
            bool saved = false;
            const FileCallFault save = [&](std::string_view) {
                if (!saved && folder.exists(target) && folder.read(target) == kStepsNew) {
                    saved = true;
                    fs::rename(folder.path() / "theirs", folder.path() / target);
                }
                return 0;
            };
            if (recovering) {
                ASSERT_EQ(stepsKilledOnceMarked(folder), 0) << label;
            }
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.commitFault = save;
            const std::string out = lh.Run(recovering ? "echo \"reopened\"" : kStepsScript);
            ASSERT_TRUE(saved) << label << ": " << out;
            EXPECT_NE(out.find(std::string(target) +
                               " was replaced by another program just after the commit placed it: it keeps that "
                               "program's text"),
                      std::string::npos)
                << label << ": " << out;
            EXPECT_EQ(out.find("not saved"), std::string::npos) << label << ": " << out;
            EXPECT_EQ(FileIdentity::At(AT_FDCWD, (folder.path() / target).string()), theirs) << label;
            EXPECT_EQ(folder.read(target), "their text") << label;
            for (const char* other : {"a.csv", "n.csv", "h.csv"}) {
                if (std::string(other) != target) {
                    EXPECT_EQ(folder.read(other), kStepsNew) << label << other;
                }
            }
            EXPECT_EQ(stepsEntries(folder), (std::set<std::string>{"a.csv", "n.csv", "h.csv", "h2.csv"})) << label;
            if (HasFailure()) return;
        }
    }
}

// An editor saves a target behind a mirror's mount (in the folder the
// mount mirrors: it writes a file of its own and renames it onto the
// target) at each file call of the commit in turn: among them the moment
// the commit takes the target's free name, once the old file has left it
// (the three moves of an exchange) or before the new target is made, and
// the moment it removes a name the old file had. The mirror keeps what it
// learnt of a free name for a while (an option a user may give it), so
// that a look through the mount may still find the name free. The
// editor's text is never lost: it is at the target, or kept under a name
// the run gives. Saved before the commit's file held the target, the run
// names the target; where it says the target was not saved, every other
// target is old, else every one is new. The next run leaves nothing of the
// commit's but texts kept for the user.
TEST(TransactionOnAMirroredFolder, AnEditorsSaveAtAnyCallOfTheCommitKeepsItsText) {
    FuseMount mount(FuseKind::Bindfs, "negative_timeout=600");
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    const auto textBehind = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const std::string target : {"a.csv", "n.csv"}) {
        const testsupport::CaseSample sample("an editor's save on a mirror, " + target);
        for (size_t k = 0;; ++k) {
            ASSERT_LT(k, 400u) << target << ": the commit never ended";
            if (!sample.runs(k)) continue;
            TempFolder folder(mount.path());
            stepsSetUp(folder);
            const fs::path server = mount.behind(folder.path().filename());
            bool saved = false;
            bool placed = false;  // the target held its new text when it was saved
            std::string calls;    // their names, up to the save
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.commitFault = [&, n = size_t{0}](std::string_view call) mutable {
                if (!saved) calls.append(" ").append(call);
                if (n++ == k) {
                    placed = textBehind(server / target) == kStepsNew;
                    std::ofstream(server / ".their-save", std::ios::binary) << "their text";
                    fs::rename(server / ".their-save", server / target);
                    saved = true;
                }
                return 0;
            };
            const std::string out = lh.Run(kStepsScript);
            lh.ResultShown();
            if (!saved) break;
            const std::string label = target + " saved at call " + std::to_string(k) + " (" + calls + "): " + out;
            const std::string keptIn = "that text is kept in ";
            const size_t kept = out.find(keptIn);
            const std::string keptAs =
                kept == std::string::npos
                    ? target
                    : out.substr(kept + keptIn.size(), out.find('\n', kept) - kept - keptIn.size());
            EXPECT_EQ(textBehind(server / keptAs), "their text") << label;
            const bool committed = out.find("not saved") == std::string::npos;
            // (Saved once the target held its new file, the editor's file
            // replaced that of the commit's: the mirror's kernel may show
            // the commit's file there a while longer, and the run then
            // says nothing of it.)
            if (!placed) {
                EXPECT_NE(out.find(" " + target + " "), std::string::npos) << label;
            }
            for (const char* other : {"a.csv", "n.csv", "h.csv"}) {
                if (other == target) continue;
                if (committed) {
                    EXPECT_EQ(textBehind(server / other), kStepsNew) << label << other;
                } else {
                    EXPECT_EQ(textBehind(server / other), std::string(other == std::string("n.csv") ? "" : "old"))
                        << label << other;
                }
            }
            // The old text of a.csv is kept where only the commit had it.
            if (target == "a.csv" && out.find("its old text is kept in a.csv.kept-1") != std::string::npos) {
                EXPECT_EQ(textBehind(server / "a.csv.kept-1"), "old") << label;
            }
            EXPECT_EQ(stepsReopen(folder), "reopened\n\n") << label;
            std::set<std::string> left = stepsEntries(folder);
            std::erase_if(left, [](const std::string& name) { return name.rfind("a.csv.kept-", 0) == 0; });
            std::set<std::string> want{"a.csv", "h.csv", "h2.csv"};
            if (committed || target == "n.csv") want.insert("n.csv");
            EXPECT_EQ(left, want) << label;
            if (HasFailure()) return;
        }
    }
}

// Another program of the user's, stopped at each file call of the commit
// in turn, puts a file of its own under every free name the commit uses or
// may use (the record's own names for moved-aside files, spare names and
// kept old texts; the temporary names), and then lets it go on. The commit
// ends all old or all new, says which, and keeps every such file: where
// it stood, or under a kept name of its target's where a swap left it,
// which the run names; the next run leaves nothing of the commit's.
void stepsPlantTable(const std::string& fs) {
    const testsupport::CaseSample sample("plant " + fs);
    for (size_t k = 0;; ++k) {
        ASSERT_LT(k, 400u) << fs << ": the commit never ended";
        if (!sample.runs(k)) continue;
        TempFolder folder(stepsInMemory());
        stepsSetUp(folder);
        std::set<std::string> planted;
        bool reached = false;
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.commitFault = [&, calls = size_t{0}](std::string_view) mutable {
            if (calls++ != k) return 0;
            reached = true;
            const std::string record = stepsRecordName(folder);
            std::vector<std::string> names{"tmp-a.csv", "tmp-n.csv", "tmp-h.csv"};
            for (const char* what : {".n", ".x", ".o"}) {
                for (int i = 0; i < 3 && !record.empty(); ++i) names.push_back(record + what + std::to_string(i));
            }
            for (const std::string& name : names) {
                const int fd = ::open((folder.path() / name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
                if (fd < 0) continue;
                EXPECT_EQ(::write(fd, "mine", 4), 4);
                ::close(fd);
                planted.insert(name);
            }
            return 0;
        };
        const std::string out = lh.Run(kStepsScript);
        lh.ResultShown();
        if (!reached) break;
        const std::string label = fs + ": planted at call " + std::to_string(k) + ": " + out;
        const bool left = out.find("the next run in this folder ends the transaction") != std::string::npos;
        if (!left) {
            const bool committed = stepsWhole(folder, label);
            // Said which: nothing but what was kept, or why it was not saved.
            EXPECT_EQ(out.find("not saved") != std::string::npos, !committed) << label;
        }
        const std::string settled = stepsReopen(folder);
        EXPECT_EQ(settled.substr(settled.size() - std::min(settled.size(), size_t{10})), "reopened\n\n") << label;
        stepsWhole(folder, label + ", then " + settled);
        // Every planted file is still there with its text; nothing else of
        // the commit's is.
        std::set<std::string> want{"a.csv", "h.csv", "h2.csv"};
        if (folder.exists("n.csv")) want.insert("n.csv");
        size_t mine = 0;
        for (const std::string& name : stepsEntries(folder)) {
            if (want.count(name)) continue;
            EXPECT_TRUE(planted.count(name) || name.find(".csv.kept-") != std::string::npos) << label << ": " << name;
            EXPECT_EQ(folder.read(name), "mine") << label << ": " << name;
            ++mine;
        }
        EXPECT_EQ(mine, planted.size()) << label;
        // A file moved to a kept name is named by the run that moved it.
        for (const std::string& name : stepsEntries(folder)) {
            if (name.find(".csv.kept-") == std::string::npos) continue;
            EXPECT_NE((out + settled).find(" " + name), std::string::npos)
                << label << ", then " << settled << ": " << name;
        }
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(TransactionSteps, FilesPutUnderTheCommitsNamesAtAnyCallStayAndTheTargetsEndAlike) {
    for (const StepsFileSystem& fs : kStepsFileSystems) {
        LackingFileSystem seam(fs.lacks);
        stepsPlantTable(fs.name);
        if (HasFailure()) break;
    }
}

// A racer that keeps swapping the second target with a file of its own
// while two-file transactions run: each run commits both files with its own
// text (found under one name or the other), or says why and commits none;
// where the racer keeps it from putting the first back, it completes the
// commit and says so, or says where each target stands and leaves the
// transaction to the next run, which ends it. Where the racer keeps the
// next run's recovery from ending it too, that run says where each target
// stands and commits nothing over them (a commit that did would have the
// earlier transaction ended against its files, t1.csv then told as
// changed by another program). No text is lost and no temporary file
// stays; a file of the racer's that a move left under a name of the
// transaction's is kept under a kept name, and the run says so.
TEST(TransactionSteps, ARacerSwappingATargetLosesNoText) {
    TempFolder folder;
    folder.write("t1.csv", "start");
    folder.write("t3.csv", "start");
    folder.write("z.csv", "z");
    Racer racer(folder, "t3.csv", "z.csv");
    std::set<std::string> last{"start"};  // what t1.csv may hold
    int committed = 0;                    // how often the racer let a commit through, for the log
    const testsupport::CaseSample sample("racer on a target");
    for (int run = 0; run < 200; ++run) {
        if (!sample.runs(run)) continue;
        const std::string text = "run" + std::to_string(run);
        racer.run();
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        const std::string out = lh.Run("relation v\ninsert \"" + text +
                                       "\"\ntransaction\nwrite \"t1.csv\"\nwrite \"t3.csv\"\nend transaction");
        lh.ResultShown();
        ASSERT_TRUE(racer.hold());
        const std::string label = "run " + std::to_string(run) + ": " + out;
        const std::string written = "v\n\"" + text + "\"";
        // The new text of t3.csv under one of the names the racer and the
        // commit move it between, never gone.
        const auto found = [&] {
            for (const std::string& name : stepsEntries(folder)) {
                if ((name == "t3.csv" || name == "z.csv" || name.rfind("t3.csv.kept-", 0) == 0) &&
                    folder.read(name) == written) {
                    return true;
                }
            }
            return false;
        };
        // What the run's start said of the run before (ended one way or
        // the other: t1.csv may hold either text), and what this run's own
        // commit said.
        const size_t own = out.find("{{error}}6 ");
        std::string mine = own == std::string::npos ? std::string() : out.substr(own);
        // What the run says it kept of the racer's, or that the racer
        // replaced t3.csv once it was placed, is no failure of the commit.
        for (const std::string note :
             {"{{error}}6 Transaction errror: t3.csv was replaced by another program just after the commit placed "
              "it: it keeps that program's text\n",
              "{{error}}6 Transaction errror: a file another program put under a name of the transaction's for "
              "t3.csv is kept in "}) {
            for (size_t at; (at = mine.find(note)) != std::string::npos;) {
                mine.erase(at, mine.find('\n', at) + 1 - at);
            }
        }
        EXPECT_EQ(out.substr(0, own).find("{{error}}6"), std::string::npos) << label;
        // The run's recovery left the last run's transaction: the run
        // commits over none of its targets, and says why of each.
        if (mine.find(" (an earlier transaction in this folder that could not be ended names it: ") !=
            std::string::npos) {
            EXPECT_NE(out.substr(0, own).find("): left for a later run; t1.csv "), std::string::npos) << label;
            std::string refused;
            for (const char* target : {"t1.csv", "t3.csv"}) {
                refused += std::string("{{error}}6 Transaction errror: File not saved ") + target +
                           " (an earlier transaction in this folder that could not be ended names it: a later run "
                           "ends that one first)\n";
            }
            EXPECT_EQ(mine, refused) << label;
            EXPECT_TRUE(last.count(folder.read("t1.csv"))) << label << ": nothing committed";
            EXPECT_FALSE(found()) << label << ": nothing committed";
            continue;
        }
        const bool completed = mine.find(" was completed, as it could not be undone (") != std::string::npos;
        const bool left = mine.find("): left for a later run; t1.csv ") != std::string::npos;
        if (mine.empty() || completed) {
            committed += mine.empty();
            EXPECT_EQ(folder.read("t1.csv"), written) << label;
            EXPECT_TRUE(found()) << label;
            last = {written};
        } else {
            EXPECT_EQ(mine.rfind("{{error}}6 Transaction errror: File not saved t3.csv (", 0), 0u) << label;
            if (left) {
                // Said where each stands: the next run ends it either way.
                EXPECT_NE(mine.find("; t3.csv "), std::string::npos) << label;
                last.insert(written);
                continue;
            }
            EXPECT_TRUE(last.count(folder.read("t1.csv"))) << label << ": nothing committed";
            last = {folder.read("t1.csv")};
        }
        // No record, no file of the writer's: at most files of the racer's
        // that a move left under a kept name, which the user clears.
        std::set<std::string> entries = stepsEntries(folder);
        for (const std::string& name : stepsEntries(folder)) {
            if (name.rfind("t3.csv.kept-", 0) != 0) continue;
            entries.erase(name);
            fs::remove(folder.path() / name);
        }
        EXPECT_EQ(entries, (std::set<std::string>{"t1.csv", "t3.csv", "z.csv"})) << label;
        if (HasFailure()) break;
    }
    std::cout << committed << " of the runs committed\n";
    // With the racer held, the next run ends whatever the last one left.
    const std::string settled = stepsReopen(folder);
    EXPECT_EQ(settled.substr(settled.size() - std::min(settled.size(), size_t{10})), "reopened\n\n") << settled;
    std::set<std::string> entries = stepsEntries(folder);
    std::erase_if(entries, [](const std::string& name) { return name.rfind("t3.csv.kept-", 0) == 0; });
    EXPECT_EQ(entries, (std::set<std::string>{"t1.csv", "t3.csv", "z.csv"}));
}

// A racer that keeps swapping a temporary file's name with a FIFO of its
// own: the commit never moves the FIFO (nor what a link there leads to)
// into a target's place and never removes it.
TEST(TransactionSteps, ARacerSwappingATemporaryFileWithAFifoMovesNothingElse) {
    TempFolder outside;
    outside.write("x.csv", "outside");
    TempFolder folder;
    folder.write("a.csv", "old");
    ASSERT_EQ(::mkfifo((folder.path() / "q").c_str(), 0666), 0);
    // At first the temporary name is a link to a file outside the folder.
    fs::create_symlink(outside.path() / "x.csv", folder.path() / "tmp-a.csv");
    Racer racer(folder, "tmp-a.csv", "q");
    const testsupport::CaseSample sample("racer on a temporary file");
    for (int run = 0; run < 300; ++run) {
        if (!sample.runs(run)) continue;
        racer.run();
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        const std::string out = lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nend transaction");
        ASSERT_TRUE(racer.hold());
        const std::string label = "run " + std::to_string(run) + ": " + out;
        // Never read what is no regular file: a FIFO there would hold the test.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(folder.path() / "a.csv"))) << label;
        const std::string a = folder.read("a.csv");
        EXPECT_TRUE(a == "old" || a == kStepsNew) << label;
        int fifos = 0;
        for (const auto& e : fs::directory_iterator(folder.path())) fifos += e.is_fifo() ? 1 : 0;
        EXPECT_EQ(fifos, 1) << label;
        // The FIFO back under its name, and whatever the racer left at
        // tmp-a.csv goes, for the next round.
        if (!fs::is_fifo(folder.path() / "q")) exchange(folder, "tmp-a.csv", "q");
        fs::remove(folder.path() / "tmp-a.csv");
        if (HasFailure()) break;
    }
    EXPECT_EQ(outside.read("x.csv"), "outside");
}

}  // namespace
}  // namespace vornic::test
