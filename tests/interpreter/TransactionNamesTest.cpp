// The names a transaction writes under hold only what the run made: a file
// of the user's found under a temporary name before the transaction writes
// it, or one another program renames over one of the commit's names while
// the commit runs, is kept under a kept name that a message of the run
// gives, never written over nor left under a name of the program's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../base/CaseSample.h"
#include "../base/FuseMount.h"
#include "../base/LackingFileSystem.h"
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
    std::string out = lh.Run(script);
    lh.ResultShown();
    return out;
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
        if (c.link) {
            EXPECT_EQ(folder.read("notes.txt"), "the user's notes") << c.label;
        }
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

// ---- a file renamed over one of the commit's names ----

const std::string kNamesNew = "v\n\"new\"";
const std::string kNamesRacers = "the racer's own";
// a.csv exists (exchanged), n.csv is new (takes the free name), h.csv has a
// second name h2.csv (written in place).
const char* kNamesCommitScript =
    "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"n.csv\"\nwrite \"h.csv\"\nend transaction\n";

// The file systems the commit meets, as the seam makes them: a local one,
// one whose renames take no flags (moves by links), and one with neither
// flags nor telling links (a look and a plain rename).
const struct NamesFileSystem {
    const char* name;
    FileSystemLacks lacks;
} kNamesFileSystems[] = {
    {"local", {}},
    {"no rename flags", {true, false}},
    {"links taken for other files", {true, true, true}},
};

std::set<std::string> namesEntries(const TempFolder& folder) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder.path())) {
        if (e.path().filename() != ScriptFolder::kLockFile) all.insert(e.path().filename().string());
    }
    return all;
}

// The commit's names in folder now: the temporary names and the names of
// the record's own files (the record itself aside), in their order.
std::vector<std::string> namesOfTheCommit(const TempFolder& folder) {
    const std::string prefix = ".vornic-transaction-";
    std::string record;
    for (const std::string& name : namesEntries(folder)) {
        if (name.rfind(prefix, 0) == 0 && name.find('.', prefix.size()) == std::string::npos) record = name;
    }
    std::vector<std::string> names;
    for (const std::string& name : namesEntries(folder)) {
        if (name.rfind("tmp-", 0) == 0 || (!record.empty() && name.rfind(record + ".", 0) == 0)) {
            names.push_back(name);
        }
    }
    return names;
}

// ---- a kill once a file of the user's was moved aside ----

// A run killed at each call from the move of the user's notes under the
// temporary name of a.csv on (the record's line for them, the move, every
// call of the commit), then a plain run: the plain run, which ends the
// killed transaction, names the kept file as the killed run would have,
// and the notes are whole under that name. A kill before the move leaves
// them under the temporary name, and nothing is said of a kept file. On
// each file system the seam makes (where renames take no flags, the move
// is a link and a removal, either of which a kill may cut off), and where
// numbers are no identity and every file, the record too, is numbered
// anew before the next run, as a mount mounted again numbers them (the
// kept file then told by its stamp).
TEST(TransactionNames, AFileOfTheUsersKeptByARunKilledAtAnyCallIsNamedByTheNextRun) {
    const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const std::string kept = "tmp-a.csv.kept-1";
    const std::string notes = "the user's notes";
    // Gives each entry of folder a new inode number, its text and times kept.
    const auto numberAnew = [](const TempFolder& folder) {
        for (const std::string& name : namesEntries(folder)) {
            struct stat st {};
            ASSERT_EQ(::lstat((folder.path() / name).c_str(), &st), 0) << name;
            folder.write(name + ".anew", folder.read(name));
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, (folder.path() / (name + ".anew")).c_str(), times, 0), 0) << name;
            fs::rename(folder.path() / (name + ".anew"), folder.path() / name);
        }
    };
    const struct {
        const NamesFileSystem& sys;
        bool anew;
    } cases[] = {{kNamesFileSystems[0], false},
                 {kNamesFileSystems[1], false},
                 {kNamesFileSystems[2], false},
                 {kNamesFileSystems[2], true}};
    for (const auto& c : cases) {
        const NamesFileSystem& sys = c.sys;
        const LackingFileSystem seam(sys.lacks);
        const testsupport::CaseSample sample(std::string("kept, then killed, ") + sys.name +
                                             (c.anew ? ", numbered anew" : ""));
        // The calls of the run, not killed.
        size_t total = 0;
        {
            TempFolder folder(parent);
            folder.write("a.csv", "old");
            folder.write("tmp-a.csv", notes);
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.commitFault = [&total](std::string_view) {
                ++total;
                return 0;
            };
            lh.Run(kNamesScript);
            ASSERT_EQ(folder.read(kept), notes) << sys.name;
        }
        size_t named = 0;
        size_t before = 0;
        for (size_t k = 0; k < total; ++k) {
            if (!sample.runs(k)) continue;
            TempFolder folder(parent);
            folder.write("a.csv", "old");
            folder.write("tmp-a.csv", notes);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                LineHandler lh;
                lh.currentpath = folder.currentpath();
                lh.commitFault = [k, calls = size_t{0}](std::string_view) mutable {
                    if (calls++ == k) ::_exit(0);
                    return 0;
                };
                lh.Run(kNamesScript);
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_EQ(WEXITSTATUS(status), 0) << sys.name << ": not killed at call " << k;
            const bool moved = folder.exists(kept);
            if (c.anew) numberAnew(folder);
            const std::string out = namesRun(folder, "echo \"reopened\"");
            const std::string label = std::string(sys.name) + (c.anew ? ", numbered anew" : "") + ": killed at call " +
                                      std::to_string(k) + ": " + out;
            if (moved) {
                ++named;
                EXPECT_EQ(folder.read(kept), notes) << label;
                EXPECT_NE(out.find("Transaction errror: tmp-a.csv, the name the transaction of the record "),
                          std::string::npos)
                    << label;
                EXPECT_NE(out.find(" wrote a.csv's new text under, held a file that transaction did not write: it is "
                                   "kept in " +
                                   kept + "\n"),
                          std::string::npos)
                    << label;
            } else {
                ++before;
                EXPECT_EQ(folder.read("tmp-a.csv"), notes) << label;
                EXPECT_EQ(out, "reopened\n\n") << label;
            }
            const std::string a = folder.read("a.csv");
            EXPECT_TRUE(a == "old" || a == kNamesNew) << label << ": a.csv holds " << a;
            for (const std::string& name : namesEntries(folder)) {
                EXPECT_TRUE(name == "a.csv" || name == kept || name == "tmp-a.csv")
                    << label << ": " << name << " is left";
            }
            if (HasFailure()) return;
        }
        EXPECT_GT(named, 10u / testsupport::CaseSample::strideOfThisBuild())
            << sys.name << ": the commit's calls, after the move";
        EXPECT_GT(before, 0u) << sys.name << ": the record's line, before the move";
    }
}

// The run's record names the user's notes kept aside as its last write,
// the mark that its transaction ended, fails (an I/O error, a full disk),
// and the run ends before its page is out: the next run names the notes,
// once. On the road of the run's own commit, and of a run that ends the
// transaction a killed run left (killed once its commit was marked).
TEST(TransactionNames, AKeptTextIsNamedByTheNextRunWhereTheEndedMarkCouldNotBeWritten) {
    const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const std::string notes = "the user's notes";
    const std::string kept = "tmp-a.csv.kept-1";
    const auto setUp = [&](const TempFolder& folder, bool recovering) {
        folder.write("a.csv", "old");
        folder.write("tmp-a.csv", notes);
        if (!recovering) return;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.commitFault = [&folder](std::string_view) {
                for (const std::string& name : namesEntries(folder)) {
                    if (name.rfind(".vornic-transaction-", 0) == 0 &&
                        folder.read(name).find("\ncommit\n") != std::string::npos) {
                        ::_exit(0);
                    }
                }
                return 0;
            };
            lh.Run(kNamesScript);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run was not killed in its commit";
    };
    const char* script[] = {kNamesScript, "echo \"reopened\""};
    for (const bool recovering : {false, true}) {
        // The run's last write is its record's ended mark.
        size_t last = 0;
        {
            TempFolder folder(parent);
            setUp(folder, recovering);
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.commitFault = [&last, calls = size_t{0}](std::string_view call) mutable {
                if (call == "write") last = calls;
                ++calls;
                return 0;
            };
            const std::string out = lh.Run(script[recovering]);
            ASSERT_NE(out.find("kept in " + kept), std::string::npos) << out;
            ASSERT_GT(last, 0u);
        }
        for (const int err : {EIO, ENOSPC}) {
            const std::string label = std::string(recovering ? "a recovery" : "a commit") + ", " + std::strerror(err);
            TempFolder folder(parent);
            setUp(folder, recovering);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                LineHandler lh;
                lh.currentpath = folder.currentpath();
                lh.commitFault = [last, err, calls = size_t{0}](std::string_view) mutable {
                    return calls++ == last ? err : 0;
                };
                lh.Run(script[recovering]);
                ::_exit(0);  // before its page is out
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label;
            ASSERT_EQ(folder.read(kept), notes) << label;
            const std::string out = namesRun(folder, "echo \"reopened\"");
            EXPECT_NE(out.find("Transaction errror: tmp-a.csv, the name the transaction of the record "),
                      std::string::npos)
                << label << ": " << out;
            EXPECT_NE(out.find(" held a file that transaction did not write: it is kept in " + kept + "\n"),
                      std::string::npos)
                << label << ": " << out;
            EXPECT_EQ(namesRun(folder, "echo \"again\""), "again\n\n") << label << ": named twice";
            EXPECT_EQ(namesEntries(folder), (std::set<std::string>{"a.csv", kept})) << label;
            EXPECT_EQ(folder.read("a.csv"), kNamesNew) << label;
        }
    }
}

#ifdef VORNIC_RUN_PATH
// vornic-run ended after its commit while its script goes on (a shutdown's
// SIGTERM, a closed terminal's SIGHUP, a kill), before its page is out: the
// user's file its transaction moved to tmp-a.csv.kept-1 is named by the
// next run in the folder, once its page is out (until then, by each run
// after it). A run whose page is out leaves nothing for the next to say.
TEST(TransactionNames, AFileOfTheUsersKeptByARunEndedAfterItsCommitIsNamedByTheNextRun) {
    const struct {
        const char* label;
        int signal;  // 0: the script ends and its page is printed
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGKILL", SIGKILL}, {"page out", 0}};
    const std::string notes = "the user's notes";
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("a.csv", "old");
        folder.write("tmp-a.csv", notes);
        folder.write("run.vnx", std::string(kNamesScript) + "write \"committed.csv\"\n" +
                                    (c.signal != 0 ? "set i = 0\nwhile i >= 0\n  set i = i + 1\nend while\n" : ""));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::execl(VORNIC_RUN_PATH, VORNIC_RUN_PATH, (folder.path() / "run.vnx").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (c.signal != 0) {
            // The commit is over once the script writes its mark.
            while (!folder.exists("committed.csv")) {
                ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << c.label << ": vornic-run ended before its commit";
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the pace of the polling
            }
            ASSERT_EQ(::kill(child, c.signal), 0);
        }
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.signal != 0) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.label << ": status " << status;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.label << ": status " << status;
        }
        ASSERT_EQ(folder.read("tmp-a.csv.kept-1"), notes) << c.label;
        ASSERT_EQ(folder.read("a.csv"), kNamesNew) << c.label;
        const auto names = [&](const std::string& out) {
            return out.find("Transaction errror: tmp-a.csv, the name the transaction of the record ") !=
                       std::string::npos &&
                   out.find(" held a file that transaction did not write: it is kept in tmp-a.csv.kept-1\n") !=
                       std::string::npos;
        };
        // The next run ends before its own page is out, too: the one after
        // it names the file again.
        for (const bool shown : {false, true}) {
            LineHandler next;
            next.currentpath = folder.currentpath();
            const std::string out = next.Run("echo \"reopened\"");
            if (shown) next.ResultShown();
            if (c.signal != 0) {
                EXPECT_TRUE(names(out)) << c.label << (shown ? "" : ", unseen") << ": " << out;
            } else {
                EXPECT_EQ(out, "reopened\n\n") << c.label;
            }
        }
        EXPECT_EQ(namesRun(folder, "echo \"again\""), "again\n\n") << c.label << ": named twice";
        EXPECT_EQ(namesEntries(folder),
                  (std::set<std::string>{"a.csv", "committed.csv", "run.vnx", "tmp-a.csv.kept-1"}))
            << c.label;
        EXPECT_EQ(folder.read("tmp-a.csv.kept-1"), notes) << c.label;
    }
}
#endif

// Every name a message gives as holding a text, with what it must hold
// there: the transaction's new text, the old one, or the racer's file. (Of
// a run that left its transaction and then ended it itself, what it said
// once it ended it.)
void namesEachToldNameHoldsIt(const TempFolder& folder, const std::string& output, const std::string& label) {
    size_t from = 0;
    for (const char* ended : {" was completed", " was undone"}) {
        const size_t at = output.rfind(ended);
        if (at != std::string::npos) from = std::max(from, output.rfind('\n', at) + 1);
    }
    const std::string said = output.substr(from);
    static const std::regex told(
        "(its new text is in|its old text is in|its old text is kept in|for [a-z]\\.csv is kept in|there is kept in) "
        "([^ ;,\n]+)");
    for (auto it = std::sregex_iterator(said.begin(), said.end(), told); it != std::sregex_iterator(); ++it) {
        const std::string how = (*it)[1];
        const std::string name = (*it)[2];
        const std::string want = how.find("new") != std::string::npos   ? kNamesNew
                                 : how.find("old") != std::string::npos ? std::string("old")
                                                                        : kNamesRacers;
        EXPECT_TRUE(folder.exists(name)) << label << ": " << how << " " << name;
        if (folder.exists(name)) {
            EXPECT_EQ(folder.read(name), want) << label << ": " << how << " " << name;
        }
    }
}

// What a run that met the racer (its output out) and the next run leave:
// every target all old or all new; the racer's file, whole, once, under a
// name of the user's that a message gives; nothing else of the commit's;
// and what a message says a name holds, it holds.
void namesSettledAlike(const TempFolder& folder, const std::string& out, const std::string& label, bool linked) {
    namesEachToldNameHoldsIt(folder, out, label);
    LineHandler next;
    next.currentpath = folder.currentpath();
    const std::string settled = next.Run("echo \"reopened\"");
    next.ResultShown();
    const std::string both = label + ", then " + settled;
    namesEachToldNameHoldsIt(folder, settled, both);
    const bool committed = folder.exists("n.csv");
    const std::string want = committed ? kNamesNew : "old";
    EXPECT_EQ(folder.read("a.csv"), want) << both;
    EXPECT_EQ(folder.read("h.csv"), want) << both;
    if (linked) {
        EXPECT_TRUE(fs::equivalent(folder.path() / "h.csv", folder.path() / "h2.csv")) << both;
    }
    if (committed) {
        EXPECT_EQ(folder.read("n.csv"), kNamesNew) << both;
    }
    std::vector<std::string> racers;
    for (const std::string& name : namesEntries(folder)) {
        if (name == "a.csv" || name == "h.csv" || name == "h2.csv" || (committed && name == "n.csv")) continue;
        EXPECT_EQ(folder.read(name), kNamesRacers) << both << ": " << name << " is left";
        racers.push_back(name);
    }
    ASSERT_EQ(racers.size(), 1u) << both;
    EXPECT_EQ(racers[0].rfind("tmp-", 0), std::string::npos) << both;
    EXPECT_NE(racers[0][0], '.') << both;
    EXPECT_NE((out + settled).find(" " + racers[0]), std::string::npos) << both << ": " << racers[0];
}

// The same where the commit then went back, and that program may have
// saved a.csv too: a.csv keeps either that save or the transaction's side; every file holding that program's text
// or a.csv's old one is under a name of the user's, whole, and named by a
// message; no name of the commit's is left.
void namesSettledWithASave(const TempFolder& folder, const std::string& out, const std::string& label, bool linked) {
    // (Of a run that left its transaction and then ended it itself, what
    // it said after it left it.)
    const size_t left = out.rfind("the next run in this folder ends the transaction");
    namesEachToldNameHoldsIt(folder, left == std::string::npos ? out : out.substr(out.find('\n', left) + 1), label);
    LineHandler next;
    next.currentpath = folder.currentpath();
    const std::string settled = next.Run("echo \"reopened\"");
    next.ResultShown();
    const std::string both = label + ", then " + settled;
    namesEachToldNameHoldsIt(folder, settled, both);
    const bool committed = folder.exists("n.csv");
    const std::string want = committed ? kNamesNew : "old";
    const std::string a = folder.read("a.csv");
    EXPECT_TRUE(a == want || a == kNamesRacers) << both << ": a.csv holds " << a;
    EXPECT_EQ(folder.read("h.csv"), want) << both;
    if (linked) {
        EXPECT_TRUE(fs::equivalent(folder.path() / "h.csv", folder.path() / "h2.csv")) << both;
    }
    if (committed) {
        EXPECT_EQ(folder.read("n.csv"), kNamesNew) << both;
    }
    for (const std::string& name : namesEntries(folder)) {
        if (name == "a.csv" || name == "h.csv" || name == "h2.csv" || (committed && name == "n.csv")) continue;
        const std::string text = folder.read(name);
        EXPECT_TRUE(text == kNamesRacers || text == "old") << both << ": " << name << " holds " << text;
        EXPECT_EQ(name.rfind("tmp-", 0), std::string::npos) << both << ": " << name << " is left, holding " << text;
        EXPECT_NE(name[0], '.') << both << ": " << name << " is left, holding " << text;
        EXPECT_NE((out + settled).find(" " + name), std::string::npos) << both << ": " << name << " is named nowhere";
    }
}

// Another program of the user's, stopped at each file call of the commit
// in turn, renames a file of its own over one of the commit's names there
// (each in turn), and lets the commit go on. Its file is found afterwards,
// whole, under a name no run of the program writes, which a message of the
// run (or of the next one) gives; every target ends all old or all new; and
// what a message says a name holds, it holds.
// (In folders made inside parent; linked false: h.csv has no second name,
// on a mount that shows no file with one. Each stride-th call, every name
// there: a real mount's calls cost more than a table of every call may.)
// (anyCall: the call that fails, where the commit goes back, is the
// commit's next call of any kind, one of a write in place among them, not
// only its next move.)
void namesRenameOverTable(const NamesFileSystem& sys, const fs::path& parent, bool linked = true, size_t stride = 1,
                          bool undone = false, bool anyCall = false) {
    const LackingFileSystem seam(sys.lacks);
    const testsupport::CaseSample sample(std::string(anyCall  ? "rename over, then any call fails, "
                                                     : undone ? "rename over, then undone, "
                                                              : "rename over ") +
                                             sys.name,
                                         stride * testsupport::CaseSample::strideOfThisBuild());
    size_t renamed = 0;
    for (size_t k = 0;; ++k) {
        ASSERT_LT(k, 400u) << sys.name << ": the commit never ended";
        if (!sample.runs(k)) continue;
        bool reached = false;
        for (size_t j = 0; j < 16; ++j) {
            TempFolder folder(parent);
            folder.write("a.csv", "old");
            folder.write("h.csv", "old");
            if (linked) fs::create_hard_link(folder.path() / "h.csv", folder.path() / "h2.csv");
            std::string over;
            bool beyond = false;
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            bool failing = false;
            lh.commitFault = [&, calls = size_t{0}](std::string_view call) mutable {
                // (The commit's next move, or its next call, once that
                // program saved a.csv.)
                if (failing &&
                    (call == "renameat2" || call == "linkat" ||
                     (anyCall && (call == "pwrite" || call == "ftruncate" || call == "fsync" || call == "write")))) {
                    failing = false;
                    return EIO;
                }
                if (calls++ != k) return 0;
                reached = true;
                const std::vector<std::string> names = namesOfTheCommit(folder);
                if (j >= names.size()) {
                    beyond = true;
                    return 0;
                }
                over = names[j];
                ++renamed;
                folder.write("racer.tmp", kNamesRacers);
                EXPECT_EQ(::rename((folder.path() / "racer.tmp").c_str(), (folder.path() / over).c_str()), 0);
                if (!undone) return 0;
                // Then the commit's next move fails, and it goes back;
                // that program saves a.csv as well first, whatever a.csv
                // holds then (or where the commit's move had taken it
                // away): a.csv is then changed by another program since
                // the commit began.
                folder.write("save.tmp", kNamesRacers);
                EXPECT_EQ(::rename((folder.path() / "save.tmp").c_str(), (folder.path() / "a.csv").c_str()), 0);
                failing = true;
                return 0;
            };
            const std::string out = lh.Run(kNamesCommitScript);
            lh.ResultShown();
            if (!reached || beyond) break;
            const std::string label = std::string(sys.name) + (undone ? ", then undone" : "") + ": " + over +
                                      " at call " + std::to_string(k) + ": " + out;
            if (undone) {
                namesSettledWithASave(folder, out, label, linked);
            } else {
                namesSettledAlike(folder, out, label, linked);
            }
            if (::testing::Test::HasFailure()) return;
        }
        if (!reached) break;
    }
    EXPECT_GT(renamed, 50u / (stride * testsupport::CaseSample::strideOfThisBuild()))
        << sys.name << ": a name at each call, the moved-aside files' and the spare ones among them";
}

TEST(TransactionNames, AFileRenamedOverAnyOfTheCommitsNamesAtAnyCallIsKeptAndNamed) {
    // (In memory, where the machine has a file system there: the table's
    // thousands of syncs then cost nothing.)
    const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    for (const NamesFileSystem& sys : kNamesFileSystems) {
        namesRenameOverTable(sys, parent);
        if (HasFailure()) break;
    }
}

// The same where the commit's next move fails once that program's file is
// under the commit's name, and where the commit had placed a.csv's new
// text, that program saves a.csv too: the commit goes back, with a.csv
// changed by another program since it began (before, the other
// program's file stayed under the commit's hidden name there, named by no
// message, where a swap made of moves had left a.csv's old text aside).
TEST(TransactionNames, AFileRenamedOverTheCommitsNamesIsKeptAndNamedWhenTheCommitGoesBack) {
    const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    for (const NamesFileSystem& sys : kNamesFileSystems) {
        namesRenameOverTable(sys, parent, true, 1, true);
        if (HasFailure()) break;
    }
}

// The same where the call that fails is the commit's next one, whatever it
// is: among them those of h.csv's write in place, once that program's file
// took the place of h.csv's new one (before, h.csv kept the new text while
// a.csv and n.csv went back, and a message said h.csv was changed by
// another program, as its text could no longer be told as the commit's).
TEST(TransactionNames, AFileRenamedOverTheCommitsNamesIsKeptAndNamedWhenAnyLaterCallFails) {
    const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    for (const NamesFileSystem& sys : kNamesFileSystems) {
        namesRenameOverTable(sys, parent, true, 1, true, true);
        if (HasFailure()) break;
    }
}

// The same on a real sshfs mount, where a swap is three plain renames and
// each path has an inode number of its own.
TEST(TransactionNamesOverSshfs, AFileRenamedOverAnyOfTheCommitsNamesAtAnyCallIsKeptAndNamed) {
    FuseMount mount(FuseKind::Sshfs);
    if (!mount.skipped().empty()) {
        std::cout << "skipped: " << mount.skipped() << "\n";
        GTEST_SKIP() << mount.skipped();
    }
    namesRenameOverTable({"sshfs", {}}, mount.path(), mount.showsHardLinks(), 16);
}

}  // namespace
}  // namespace vornic::test
