// The commit against another program that writes a target's file through
// a descriptor, at each file call of the commit in turn: a logger that
// held a replaced target open for appending from before the run, and a
// program that rewrites a target of two hard links (written in place)
// by truncating it. No byte of the other program's is lost: it stays in
// the target, or in a file the run names; the targets end all old or all
// new, and what the run says of them is true. So too for a program that
// writes such a target just before or just after the commit's own write
// of it, but for the bytes that write went over, and for the next run
// where the commit is killed after that.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../base/CaseSample.h"
#include "../base/FuseMount.h"
#include "../base/LackingFileSystem.h"
#include "InterpreterTestSupport.h"
#include "RacerAtPwrite.h"
#include "base/FileMoves.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

const std::string kRacersNew = "v\n\"new\"";

// The file systems the commit meets, as the seam makes them: a local one,
// one whose renames take no flags, and one that takes a link for another
// file (a mirror's mount).
const struct RacersFileSystem {
    const char* name;
    FileSystemLacks lacks;
} kRacersFileSystems[] = {
    {"local", {}},
    {"no rename flags", {true, false}},
    {"links taken for other files", {true, true, true}},
};

// In memory where the machine has it: a table of runs costs no syncs.
fs::path racersInMemory() { return fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path(); }

std::set<std::string> racersEntries(const TempFolder& folder) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder.path())) {
        if (e.path().filename() != ScriptFolder::kLockFile) all.insert(e.path().filename().string());
    }
    return all;
}

// Every name out gives after "kept in ".
std::vector<std::string> racersKeptNames(const std::string& out) {
    std::vector<std::string> names;
    const std::string keptIn = "kept in ";
    for (size_t at = out.find(keptIn); at != std::string::npos; at = out.find(keptIn, at + 1)) {
        const size_t from = at + keptIn.size();
        const size_t end = out.find_first_of(" ,;\n", from);
        names.push_back(out.substr(from, end == std::string::npos ? std::string::npos : end - from));
    }
    return names;
}

// Whether the record of the run in folder holds line.
bool racersRecordSays(const TempFolder& folder, const std::string& line) {
    const std::string prefix = ".vornic-transaction-";
    for (const std::string& name : racersEntries(folder)) {
        if (name.rfind(prefix, 0) == 0 && name.find('.', prefix.size()) == std::string::npos) {
            return folder.read(name).find(line) != std::string::npos;
        }
    }
    return false;
}

// folder with a.csv holding old and a second name of it, a2.csv (so that
// the commit writes a.csv in place), and b.csv holding "old"; st is
// a.csv's, for a racer that waits for the commit's write of it.
void racersLinkedTarget(TempFolder& folder, const std::string& old, struct stat& st) {
    folder.write("a.csv", old);
    folder.write("b.csv", "old");
    fs::create_hard_link(folder.path() / "a.csv", folder.path() / "a2.csv");
    ASSERT_EQ(::stat((folder.path() / "a.csv").c_str(), &st), 0);
}

// Another program's write of text over folder's a.csv: a save in place
// where truncates is O_TRUNC, else a write over its start. False where it
// failed.
bool racersWriteOver(const TempFolder& folder, const std::string& text, int truncates) {
    const int fd = ::open((folder.path() / "a.csv").c_str(), O_WRONLY | O_CLOEXEC | truncates);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// A plain run in folder afterwards: it ends whatever the commit left, and
// only targets and texts kept for the user stay.
void racersSettled(const TempFolder& folder, const std::set<std::string>& targets, const std::string& label) {
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    const std::string out = lh.Run("echo \"reopened\"");
    lh.ResultShown();
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), size_t{10})), "reopened\n\n") << label << ": " << out;
    for (const std::string& name : racersEntries(folder)) {
        const bool kept = name.find(".kept-") != std::string::npos;
        EXPECT_TRUE(kept || targets.count(name) == 1) << label << ": " << name << " left";
    }
}

// A logger holds a.csv open for appending from before the run; the
// transaction replaces a.csv and b.csv, in a folder made inside parent. At
// each call of the commit it appends a line. Where the file it holds still
// had a name then, it has one after the run: a.csv, where the commit was
// not saved, or a name the run gives, which holds the old text and the
// line. (An append to a file the commit had already removed is the
// logger's own: no name led to it.)
// (With once done, only the calls once the record says every target is in
// place: from the commit's look at the old files to their removal.)
void racersAppendTable(const fs::path& parent, const std::string& sys, bool onceDone = false) {
    const std::string appended = "old+appended";
    const testsupport::CaseSample sample("an append at each call, " + sys);
    for (size_t k = 0;; ++k) {
        ASSERT_LT(k, 400u) << sys << ": the commit never ended";
        if (!sample.runs(k)) continue;
        TempFolder folder(parent);
        folder.write("a.csv", "old");
        folder.write("b.csv", "old");
        const int logger = ::open((folder.path() / "a.csv").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(logger, 0);
        bool reached = false;
        bool named = false;  // the logger's file had a name when it appended
        std::string calls;
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        bool done = !onceDone;
        lh.commitFault = [&, n = size_t{0}](std::string_view call) mutable {
            if (!done) {
                done = racersRecordSays(folder, "\ndone\n");
                if (!done) return 0;
            }
            if (!reached) calls.append(" ").append(call);
            if (n++ == k) {
                struct stat st {};
                EXPECT_EQ(::fstat(logger, &st), 0);
                named = st.st_nlink > 0;
                EXPECT_EQ(::write(logger, "+appended", 9), 9);
                reached = true;
            }
            return 0;
        };
        const std::string out =
            lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nend transaction");
        lh.ResultShown();
        struct stat held {};
        ASSERT_EQ(::fstat(logger, &held), 0);
        ::close(logger);
        if (!reached) break;
        const std::string label = sys + ": appended at call " + std::to_string(k) + " (" + calls + "): " + out;
        const bool committed = out.find("not saved") == std::string::npos;
        EXPECT_EQ(folder.read("b.csv"), committed ? kRacersNew : "old") << label;
        if (committed) {
            EXPECT_EQ(folder.read("a.csv"), kRacersNew) << label;
        } else {
            EXPECT_NE(out.find("File not saved a.csv"), std::string::npos) << label;
        }
        for (const std::string& kept : racersKeptNames(out)) {
            EXPECT_EQ(folder.read(kept), appended) << label << ": " << kept;
        }
        if (named) {
            EXPECT_GT(held.st_nlink, 0u) << label << ": the appended line went with the old file";
            std::set<std::string> holding;
            for (const std::string& name : racersEntries(folder)) {
                if (folder.read(name) == appended) holding.insert(name);
            }
            EXPECT_EQ(holding.size(), 1u) << label;
            for (const std::string& name : holding) {
                if (name == "a.csv") {
                    EXPECT_FALSE(committed) << label;
                } else {
                    EXPECT_NE(out.find("kept in " + name), std::string::npos) << label << ": " << name;
                }
            }
        }
        racersSettled(folder, {"a.csv", "b.csv"}, label);
        if (::testing::Test::HasFailure()) return;
        // Past the old file's removal, every later append is the logger's
        // own as well.
        if (!named) break;
    }
}

TEST(TransactionRacers, AnAppendThroughADescriptorHeldFromBeforeTheRunIsNeverRemoved) {
    for (const RacersFileSystem& sys : kRacersFileSystems) {
        LackingFileSystem seam(sys.lacks);
        racersAppendTable(racersInMemory(), sys.name);
        if (HasFailure()) return;
    }
}

// The same on real mounts whose renames take no flags, from the record's
// "done" on (the commit's look at the old files to their removal): a
// remote shell's, which numbers each path anew and keeps times by the
// second, and a removable disk's, which has no hard links.
TEST(TransactionRacers, AnAppendThroughADescriptorHeldFromBeforeTheRunIsNeverRemovedOnAMount) {
    for (const auto& [kind, options] : {std::pair{FuseKind::Sshfs, ""}, std::pair{FuseKind::Exfat, "umask=022"}}) {
        FuseMount mount(kind, options);
        if (!mount.skipped().empty()) {
            std::cout << "skipped: " << mount.skipped() << "\n";
            continue;
        }
        racersAppendTable(mount.path(), mount.name(), true);
        if (HasFailure()) return;
    }
}

// h.csv has a second name, h2.csv, so the commit writes it in place. At
// each call of the commit another program rewrites h.csv in place
// (truncates it and writes its own text, of a length of neither of the
// transaction's texts). Its text is never written over nor cut: h.csv
// keeps it (and is still one file with h2.csv). The other targets end all
// old or all new; where the commit found the rewrite before its write of
// h.csv ended, it is not saved, and the run names the copy of h.csv's old
// text it keeps. Every name the run gives holds what it says.
TEST(TransactionRacers, AnInPlaceRewriteOfALinkedTargetIsNeverWrittenOver) {
    const std::string theirs = "their text";
    for (const RacersFileSystem& sys : kRacersFileSystems) {
        LackingFileSystem seam(sys.lacks);
        const testsupport::CaseSample sample(std::string("a rewrite in place at each call, ") + sys.name);
        for (size_t k = 0;; ++k) {
            ASSERT_LT(k, 400u) << sys.name << ": the commit never ended";
            if (!sample.runs(k)) continue;
            TempFolder folder(racersInMemory());
            folder.write("a.csv", "old");
            folder.write("h.csv", "old");
            fs::create_hard_link(folder.path() / "h.csv", folder.path() / "h2.csv");
            bool reached = false;
            std::string calls;
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.commitFault = [&, n = size_t{0}](std::string_view call) mutable {
                if (!reached) calls.append(" ").append(call);
                if (n++ == k) {
                    const int fd = ::open((folder.path() / "h.csv").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                    EXPECT_GE(fd, 0);
                    EXPECT_EQ(::write(fd, theirs.data(), theirs.size()), static_cast<ssize_t>(theirs.size()));
                    ::close(fd);
                    reached = true;
                }
                return 0;
            };
            const std::string out = lh.Run(
                "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"n.csv\"\nwrite \"h.csv\"\n"
                "end transaction");
            lh.ResultShown();
            if (!reached) break;
            const std::string label =
                std::string(sys.name) + ": rewritten at call " + std::to_string(k) + " (" + calls + "): " + out;
            EXPECT_EQ(folder.read("h.csv"), theirs) << label;
            EXPECT_TRUE(fs::equivalent(folder.path() / "h.csv", folder.path() / "h2.csv")) << label;
            const bool committed = folder.exists("n.csv");
            EXPECT_EQ(folder.read("a.csv"), committed ? kRacersNew : "old") << label;
            if (committed) {
                EXPECT_EQ(folder.read("n.csv"), kRacersNew) << label;
                EXPECT_EQ(out.find("not saved"), std::string::npos) << label;
            } else {
                EXPECT_NE(out.find("File not saved h.csv"), std::string::npos) << label;
            }
            for (const std::string& kept : racersKeptNames(out)) {
                EXPECT_EQ(folder.read(kept), "old") << label << ": " << kept;
            }
            EXPECT_EQ(out.find("h.csv holds its new text"), std::string::npos) << label;
            racersSettled(folder, {"a.csv", "n.csv", "h.csv", "h2.csv"}, label);
            if (HasFailure()) return;
        }
    }
}

// a.csv has a second name, a2.csv, so the commit writes it in place.
// Another program writes a.csv in the moment around the commit's write of
// it, between the commit's looks: just before, it saves a.csv in place
// (truncates it and writes its text, as an editor saving in place does);
// just after, it writes over a.csv's start without truncating, so that
// the size stays. The commit finds it, writes no more of a.csv and puts
// nothing back over it: a.csv holds what the two writes left, and the run
// says what that is and that it is not saved, never that a.csv keeps that
// program's text, part of which the commit wrote over. The copy of a.csv's
// old text that the run names holds that text.
TEST(TransactionRacers, AWriteAroundTheCommitsWriteInPlaceIsToldAsWhatTheTargetHolds) {
    const std::string old = "v\n\"the old text\"\n";
    const std::string theirs = "v\n\"RACER\"\n";
    const struct {
        const char* label;
        RacerAtPwrite::When when;
        int truncates;  // O_TRUNC, or 0
        std::string holds;
    } cases[] = {
        {"saved in place just before the write", RacerAtPwrite::When::Before, O_TRUNC,
         kRacersNew + theirs.substr(kRacersNew.size())},
        {"written over at its start just after the write", RacerAtPwrite::When::After, 0,
         theirs + old.substr(theirs.size())},
    };
    for (const auto& c : cases) {
        TempFolder folder(racersInMemory());
        struct stat st {};
        ASSERT_NO_FATAL_FAILURE(racersLinkedTarget(folder, old, st));
        RacerAtPwrite racer(st.st_dev, st.st_ino, c.when,
                            [&] { EXPECT_TRUE(racersWriteOver(folder, theirs, c.truncates)); });
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        const std::string out =
            lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nend transaction");
        lh.ResultShown();
        const std::string label = std::string(c.label) + ": " + out;
        ASSERT_TRUE(racer.reached()) << label;
        EXPECT_EQ(folder.read("a.csv"), c.holds) << label;
        EXPECT_TRUE(fs::equivalent(folder.path() / "a.csv", folder.path() / "a2.csv")) << label;
        EXPECT_EQ(folder.read("b.csv"), "old") << label;
        EXPECT_NE(out.find("File not saved a.csv"), std::string::npos) << label;
        EXPECT_NE(out.find("a.csv was written by another program while the commit wrote it in place: it holds "
                           "neither its old text nor its new one whole (any of that program's text that the "
                           "commit wrote over is lost), and its old text is kept in a.csv.kept-1"),
                  std::string::npos)
            << label;
        EXPECT_EQ(out.find("keeps that text"), std::string::npos) << label;
        for (const std::string& kept : racersKeptNames(out)) {
            EXPECT_EQ(folder.read(kept), old) << label << ": " << kept;
        }
        racersSettled(folder, {"a.csv", "a2.csv", "b.csv"}, label);
    }
}

// The same write just before the commit's write of a.csv, in a run that
// ends before its page is out (a kill once the transaction is over): the
// copy of a.csv's old text that it kept is named by the next run, once.
TEST(TransactionRacers, TheCopyOfAnInPlaceTargetsOldTextIsNamedByTheNextRunWhereThePageNeverCameOut) {
    const std::string old = "v\n\"the old text\"\n";
    const std::string theirs = "v\n\"RACER\"\n";
    TempFolder folder(racersInMemory());
    struct stat st {};
    ASSERT_NO_FATAL_FAILURE(racersLinkedTarget(folder, old, st));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RacerAtPwrite racer(st.st_dev, st.st_ino, RacerAtPwrite::When::Before, [&] {
            if (!racersWriteOver(folder, theirs, O_TRUNC)) ::_exit(5);
        });
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        const std::string out =
            lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nend transaction");
        ::_exit(racer.reached() && out.find("kept in a.csv.kept-1") != std::string::npos ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(folder.read("a.csv.kept-1"), old);
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    const std::string out = lh.Run("echo \"reopened\"");
    lh.ResultShown();
    EXPECT_NE(out.find("Transaction errror: a.csv.kept-1 holds a text of a.csv that the transaction of the record "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" kept there for the user\n"), std::string::npos) << out;
    EXPECT_EQ(folder.read("a.csv.kept-1"), old);
    EXPECT_EQ(folder.read("b.csv"), "old");
    racersSettled(folder, {"a.csv", "a2.csv", "b.csv"}, "the run after");
    LineHandler again;
    again.currentpath = folder.currentpath();
    EXPECT_EQ(again.Run("echo \"again\""), "again\n\n") << "named twice";
}

// The same writes around the commit's write of a.csv, and the run killed
// at a call of the commit from that write's start on (before, between and
// after the writes, as the commit undoes them). The next run cannot tell
// when that program wrote, before the commit's first byte or after it:
// where a.csv holds neither of the transaction's texts, it says that, and
// where the old text is kept, never that a.csv keeps that program's text.
// It writes nothing over a.csv, and the folder holds what it says.
TEST(TransactionRacers, AWriteAroundTheCommitsWriteInPlaceIsToldAsWhatTheTargetHoldsAfterAKill) {
    const std::string old = "v\n\"the old text\"\n";
    const std::string theirs = "v\n\"RACER\"\n";
    const struct {
        const char* label;
        RacerAtPwrite::When when;
        int truncates;  // O_TRUNC, or 0
    } cases[] = {
        {"saved in place just before the write", RacerAtPwrite::When::Before, O_TRUNC},
        {"written over at its start just after the write", RacerAtPwrite::When::After, 0},
    };
    for (const auto& c : cases) {
        size_t told = 0;  // kill points after which the next run had a mix to tell
        // The run in folder, killed at call k from the write's start on
        // (0), or unkilled (3), with its count of those calls in *calls.
        auto* calls = static_cast<size_t*>(
            ::mmap(nullptr, sizeof(size_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(calls, MAP_FAILED);
        const auto runKilledAt = [&](const TempFolder& folder, const struct stat& st, size_t k) {
            const pid_t child = ::fork();
            if (child == 0) {
                RacerAtPwrite racer(st.st_dev, st.st_ino, c.when, [&] {
                    if (!racersWriteOver(folder, theirs, c.truncates)) ::_exit(5);
                });
                LineHandler lh;
                lh.currentpath = folder.currentpath();
                bool writing = false;
                *calls = 0;
                lh.commitFault = [&](std::string_view) {
                    if (!writing) writing = racersRecordSays(folder, "\nwriting\ttmp-a.csv\t");
                    if (writing && (*calls)++ == k) ::_exit(0);
                    return 0;
                };
                lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nend transaction");
                lh.ResultShown();
                ::_exit(3);  // the kill point was never reached
            }
            int status = 0;
            return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        // The run's last two calls are the mark that its transaction ended
        // (its record names the old text it kept): a kill there leaves the
        // record as that mark does, which the next run ends by naming that
        // text.
        size_t mark = 0;
        {
            TempFolder folder(racersInMemory());
            struct stat st {};
            ASSERT_NO_FATAL_FAILURE(racersLinkedTarget(folder, old, st));
            ASSERT_EQ(runKilledAt(folder, st, SIZE_MAX), 3) << c.label;
            ASSERT_GE(*calls, 2u) << c.label;
            mark = *calls - 2;
        }
        for (size_t k = 0;; ++k) {
            ASSERT_LT(k, 400u) << c.label << ": the commit never ended";
            TempFolder folder(racersInMemory());
            struct stat st {};
            ASSERT_NO_FATAL_FAILURE(racersLinkedTarget(folder, old, st));
            const int status = runKilledAt(folder, st, k);
            ASSERT_TRUE(status == 0 || status == 3) << c.label << ": killed at call " << k;
            // (Past the last call, the run ended as it does unkilled, and
            // the next one is looked at all the same.)
            const bool ended = status == 3;
            const std::string left = folder.read("a.csv");
            const bool recorded = racersRecordSays(folder, "\ncommit\n");
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            const std::string out = lh.Run("echo \"reopened\"");
            lh.ResultShown();
            const std::string label =
                std::string(c.label) + (ended ? ": not killed" : ": killed at call " + std::to_string(k)) + ": " + out;
            EXPECT_EQ(out.find("keeps that text"), std::string::npos) << label;
            EXPECT_TRUE(fs::equivalent(folder.path() / "a.csv", folder.path() / "a2.csv")) << label;
            for (const std::string& kept : racersKeptNames(out)) {
                EXPECT_EQ(folder.read(kept), old) << label << ": " << kept;
            }
            if (left == old || left == kRacersNew) {
                // Killed before that program wrote: the run ends the
                // transaction, every target alike.
                EXPECT_EQ(folder.read("a.csv"), folder.read("b.csv") == "old" ? old : kRacersNew) << label;
            } else if (recorded) {
                ++told;
                EXPECT_EQ(folder.read("a.csv"), left) << label;
                EXPECT_EQ(folder.read("b.csv"), "old") << label;
                EXPECT_NE(out.find(k >= mark ? "a.csv.kept-1 holds a text of a.csv that the transaction of the record "
                                             : "a.csv was changed by another program since the commit began: it holds "
                                               "neither its old text nor its new one whole (any of that program's text "
                                               "that the commit wrote over is lost), and its old text is kept in "
                                               "a.csv.kept-1"),
                          std::string::npos)
                    << label;
            }
            racersSettled(folder, {"a.csv", "a2.csv", "b.csv"}, label);
            if (HasFailure() || ended) break;
        }
        ::munmap(calls, sizeof(size_t));
        if (HasFailure()) return;
        EXPECT_GT(told, 0u) << c.label;
    }
}

}  // namespace
}  // namespace vornic::test
