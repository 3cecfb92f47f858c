// What a run trusts of what a folder holds: it acts only on records, and on
// the files they name, that are its user's own and that no one else may
// write; no name and no file in the folder ends a run, and a file that only
// looks like a record is not read; a target rewritten after a crash is not
// written over; every file the program makes is one a later run removes;
// and a record is removed only where it is still under its own name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../base/PlainUser.h"
#include "InterpreterTestSupport.h"
#include "base/FileMoves.h"
#include "interpreter/TransactionRecord.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

const std::string kTrustPrefix(TransactionRecord::kPrefix);
// A record's first line, of this version and of the one before.
const std::string kTrustHeaders[] = {"vornic transaction 3\n", "vornic transaction 2\n"};

std::set<std::string> trustEntries(const fs::path& folder) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder)) {
        // The transactions' lock file stays by design (TransactionFolderTest).
        if (e.path().filename() != ScriptFolder::kLockFile) all.insert(e.path().filename().string());
    }
    return all;
}

std::string trustRun(const TempFolder& folder, const std::string& script = "echo \"reopened\"") {
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    std::string out = lh.Run(script);
    lh.ResultShown();
    return out;
}

// Who the entry name of folder is (looked at through the folder: a
// descriptor, not a path).
FileIdentity trustAt(const TempFolder& folder, const std::string& name) {
    const int fd = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const FileIdentity id = FileIdentity::At(fd, name);
    ::close(fd);
    EXPECT_TRUE(id.exists()) << name;
    return id;
}

// The same as a record writes it.
std::string trustIdOf(const TempFolder& folder, const std::string& name) { return trustAt(folder, name).text(); }

// The name of the run's record in folder (PREFIX PID-INO or PREFIX PID-sN),
// empty where there is none.
std::string trustRecordName(const TempFolder& folder) {
    for (const std::string& name : trustEntries(folder.path())) {
        if (name.rfind(kTrustPrefix, 0) == 0 && name.find('.', kTrustPrefix.size()) == std::string::npos) return name;
    }
    return {};
}

std::string trustRecordText(const TempFolder& folder) {
    const std::string name = trustRecordName(folder);
    return name.empty() ? std::string() : folder.read(name);
}

// A file made with mode (umask aside) and renamed to carry a record's name
// and mark: ".vornic-transaction-1-INO", INO its own inode. Returns its name
// and leaves it open for writing at fd.
std::string trustMarked(const TempFolder& folder, mode_t mode, int& fd) {
    const fs::path provisional = folder.path() / ".making";
    fd = ::open(provisional.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
    struct stat st {};
    EXPECT_TRUE(fd >= 0 && ::fchmod(fd, mode) == 0 && ::fstat(fd, &st) == 0) << std::strerror(errno);
    const std::string name = kTrustPrefix + "1-" + std::to_string(st.st_ino);
    fs::rename(provisional, folder.path() / name);
    return name;
}

void trustWrite(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// A file of the user's named and marked as a record, holding text and, with
// size given, grown to size: its name.
std::string trustPlantRecord(const TempFolder& folder, const std::string& text, off_t size = 0) {
    int fd = -1;
    const std::string name = trustMarked(folder, 0600, fd);
    trustWrite(fd, text);
    if (size > 0) {
        EXPECT_EQ(::ftruncate(fd, size), 0);
    }
    ::close(fd);
    return name;
}

// Rewrites name in place, as a shell's ">" or an editor saving in place does.
void trustRewrite(const TempFolder& folder, const std::string& name, const std::string& text) {
    const int fd = ::open((folder.path() / name).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0) << name;
    trustWrite(fd, text);
    ::close(fd);
}

// Runs act in a forked child that is expected to end through _exit(0), its
// stand-in for a kill; 3 where the act returned without one.
void trustKilledIn(const std::function<void()>& act) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        act();
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child was not killed where it should have been";
}

size_t trustCount(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// ---- records of other users ----

// In a folder every user may write (sticky, as /tmp), another user plants a
// record, with its mark and with an aside file of their own text, that names
// root's files as a crash would have left them; or root's own record is one
// that others may write. Root's next run acts on none of them: root's files
// keep their text, owner and mode, nothing lands in a folder only root may
// write, the planted files stay, and the run says once which record it left
// and whose it is.
TEST(TransactionTrust, ARecordNotTheUsersOwnAloneIsLeftAndReported) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's record needs root to run in a folder of both";
    const PlainUser other = FindPlainUser();
    const struct passwd* pw = ::getpwuid(other.uid);
    const std::string otherName = pw != nullptr ? pw->pw_name : "uid " + std::to_string(other.uid);
    // A record's lines after its first, given its name and who root's
    // data.csv and tmp-data.csv and the planted aside file are.
    using Ids = std::map<std::string, std::string>;
    using Lines = std::function<std::string(const std::string& rec, const Ids& id)>;
    // A commit begun: the planted file, moved aside, for target, placed as
    // how over the file old (none: a new target).
    const auto committing = [](std::string target, std::string how, std::string old) -> Lines {
        return [=](const std::string& rec, const Ids& id) {
            const std::string temp = "tmp-" + target;
            return "file\t" + temp + "\t" + target + "\t" + id.at("n0") + "\naside\t" + temp + "\t" + rec +
                   ".n0\ntarget\t" + temp + "\t" + how + "\t" + (old.empty() ? FileIdentity{}.text() : id.at(old)) +
                   "\ncommit\n";
        };
    };
    // No commit begun: root's temporary file as the one a write made.
    const Lines writing = [](const std::string&, const Ids& id) {
        return "file\ttmp-data.csv\tdata.csv\t" + id.at("tmp") + "\n";
    };
    const struct {
        const char* label;
        bool planted;  // by the other user, else root's own
        mode_t mode;
        Lines lines;
    } cases[] = {
        {"another user's, exchanging root's file", true, 0600, committing("data.csv", "exchange", "data")},
        {"another user's, writing root's file in place", true, 0600, committing("data.csv", "inplace", "data")},
        {"another user's, a new file in a folder only root may write", true, 0600, committing("l.csv", "new", "")},
        {"another user's, not committing, naming root's temporary file", true, 0600, writing},
        {"root's, that others may write", false, 0666, writing},
    };
    for (const auto& c : cases) {
        for (const std::string& header : kTrustHeaders) {
            const std::string label = std::string(c.label) + ", " + header.substr(0, header.size() - 1);
            TempFolder folder;
            ASSERT_EQ(::chmod(folder.path().c_str(), 01777), 0);
            ASSERT_EQ(::mkdir((folder.path() / "sub").c_str(), 0755), 0);
            folder.write("data.csv", "root's data");
            folder.write("tmp-data.csv", "root's temporary file");
            const std::optional<FileStatus> data = FileStatusOf((folder.path() / "data.csv").string());
            const std::optional<FileStatus> tmp = FileStatusOf((folder.path() / "tmp-data.csv").string());
            int fd = -1;
            std::string record;
            {
                AsPlainUser as(other);
                if (!as.ok()) GTEST_SKIP() << "this system refuses root the ids of a plain user";
                if (c.planted) record = trustMarked(folder, c.mode, fd);
                // A new target, by a link, in a folder that only root may write.
                fs::create_symlink("sub/x.csv", folder.path() / "l.csv");
            }
            if (!c.planted) record = trustMarked(folder, c.mode, fd);
            {
                AsPlainUser as(other);
                folder.write(record + ".n0", "planted");
            }
            const std::map<std::string, std::string> ids{{"data", trustIdOf(folder, "data.csv")},
                                                         {"tmp", trustIdOf(folder, "tmp-data.csv")},
                                                         {"n0", trustIdOf(folder, record + ".n0")}};
            const std::string text = header + c.lines(record, ids);
            trustWrite(fd, text);
            ::close(fd);

            // Recovered at the run's start and again as its transaction begins.
            const std::string out = trustRun(folder, "transaction\nend transaction\necho \"reopened\"");
            EXPECT_EQ(folder.read("data.csv"), "root's data") << label;
            EXPECT_EQ(FileStatusOf((folder.path() / "data.csv").string()), data) << label;
            EXPECT_EQ(folder.read("tmp-data.csv"), "root's temporary file") << label;
            EXPECT_EQ(FileStatusOf((folder.path() / "tmp-data.csv").string()), tmp) << label;
            EXPECT_EQ(trustEntries(folder.path() / "sub"), std::set<std::string>{}) << label;
            EXPECT_EQ(folder.read(record), text) << label;
            EXPECT_EQ(folder.read(record + ".n0"), "planted") << label;
            EXPECT_EQ(trustCount(out, "the record " + record + " "), 1u) << label << ": " << out;
            const std::string says =
                c.planted ? "is of another user, " + otherName : "is one that other users may write";
            EXPECT_NE(out.find(says), std::string::npos) << label << ": " << out;
            EXPECT_NE(out.find(": left as it is\n"), std::string::npos) << label << ": " << out;
            // A folder every user may add names to takes no transaction.
            const std::string refused =
                "{{error}}1 Error : Transaction not started: other users may add files to the script's folder\n";
            EXPECT_EQ(out.substr(out.size() - std::min(out.size(), refused.size())), refused) << label;
        }
    }
}

// On a mount that numbers its files anew (a remote shell's), another
// user's record no longer bears its mark once the kernel forgets it: it is
// named all the same, with its owner, and left (before, the run passed it
// over without a word). A file there that holds no record stays unnamed.
TEST(TransactionTrust, AnotherUsersRecordNumberedAnewIsNamedAndLeft) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's record needs root to run in a folder of both";
    const PlainUser other = FindPlainUser();
    const struct passwd* pw = ::getpwuid(other.uid);
    const std::string owner = (pw != nullptr ? std::string(pw->pw_name) + " (uid " : "uid ") +
                              std::to_string(other.uid) + (pw != nullptr ? ")" : "");
    SetFileSystemLacks({.linkIdentity = true});
    for (const bool record : {true, false}) {
        TempFolder folder;
        // (A mark no file of the folder bears: numbered anew.)
        const std::string name = kTrustPrefix + "1-1";
        const std::string text = record ? kTrustHeaders[0] + "file\ttmp-a.csv\ta.csv\t1:2\n" : "a note";
        folder.write(name, text);
        ASSERT_EQ(::chown((folder.path() / name).c_str(), other.uid, other.gid), 0);
        EXPECT_EQ(trustRun(folder), record ? "{{error}}1 Transaction errror: the record " + name +
                                                 " of an interrupted transaction is of another user, " + owner +
                                                 ": left as it is\nreopened\n\n"
                                           : "reopened\n\n");
        EXPECT_EQ(folder.read(name), text);
    }
    SetFileSystemLacks({});
}

// The run's own transaction, killed once its first target is moved, where
// the files its writes made (moved aside by the commit) are not the user's
// alone: the group may write them, as it may every file that takes the mode
// of a target the group may write or is made under the umask 002; or they
// belong to another user, as a file root writes for its owner does. The
// next run completes it all the same: every target new, nothing of the
// transaction's left.
TEST(TransactionTrust, ARunsOwnTransactionIsCompletedWhoeverMayWriteItsFiles) {
    const struct {
        const char* label;
        mode_t mode;  // of a.csv
        mode_t umask;
        std::optional<uid_t> owner;  // of a.csv, where not the user's (root only)
    } cases[] = {{"a target the group may write", 0664, 022, {}},
                 {"the umask 002", 0644, 002, {}},
                 {"a target of another user's", 0644, 022, FindPlainUser().uid}};
    for (const auto& c : cases) {
        if (c.owner && ::geteuid() != 0) continue;  // only root writes another user's file
        TempFolder folder;
        folder.write("a.csv", "old");
        ASSERT_EQ(::chmod((folder.path() / "a.csv").c_str(), c.mode), 0);
        if (c.owner) {
            ASSERT_EQ(::chown((folder.path() / "a.csv").c_str(), *c.owner, *c.owner), 0);
        }
        trustKilledIn([&] {
            ::umask(c.umask);
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.commitFault = [&](std::string_view) {
                if (trustRecordText(folder).find("\ncommit\n") != std::string::npos && folder.read("a.csv") != "old") {
                    ::_exit(0);
                }
                return 0;
            };
            lh.Run("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"n.csv\"\nend transaction\n");
        });
        ASSERT_FALSE(folder.exists("n.csv")) << c.label << ": killed between the two targets";
        EXPECT_EQ(trustRun(folder), "reopened\n\n") << c.label;
        EXPECT_EQ(folder.read("a.csv"), "v\n\"new\"") << c.label;
        EXPECT_EQ(folder.read("n.csv"), "v\n\"new\"") << c.label;
        EXPECT_EQ(trustEntries(folder.path()), (std::set<std::string>{"a.csv", "n.csv"})) << c.label;
    }
}

// ---- names and files that look like records ----

// Whatever a folder holds under a record's name, a run ends as it should:
// a number too long for its type is no record's, a file past a record's
// size is not read at all (not even its first line), a wrong first line or
// garbled numbers are no record's lines. A file of the user's that such a
// file names stays.
TEST(TransactionTrust, NoNameOrFileInTheFolderEndsARun) {
    const std::string names = "file\ttmp-a.csv\ta.csv\t";
    const struct {
        const char* label;
        std::function<std::string(const TempFolder&)> make;  // returns the file's name
        bool unread;                                         // looked at, never read
        bool stays;
    } cases[] = {
        {"a record's name whose number overflows",
         [](const TempFolder& folder) {
             const std::string name = kTrustPrefix + "1-99999999999999999999";
             folder.write(name, "");
             return name;
         },
         true, true},
        {"4 GiB under a record's name and mark",
         [&names](const TempFolder& folder) {
             return trustPlantRecord(folder, kTrustHeaders[1] + names + trustIdOf(folder, "tmp-a.csv") + "\n",
                                     off_t{4} << 30);
         },
         true, true},
        {"a record's name and mark, and a first line of no record",
         [&names](const TempFolder& folder) {
             return trustPlantRecord(folder, "vornic transaction 9\n" + names + trustIdOf(folder, "tmp-a.csv") + "\n");
         },
         false, true},
        {"a record whose numbers overflow",
         [&names](const TempFolder& folder) {
             return trustPlantRecord(folder, kTrustHeaders[0] + names + "1:99999999999999999999999:0:0\t1:3\n" + names +
                                                 trustIdOf(folder, "tmp-a.csv") +
                                                 "\t99999999999999999999999:3\ntarget\ttmp-a.csv\texchange\t" +
                                                 trustIdOf(folder, "a.csv") + "\t1:99999999999999999999999\ncommit\n");
         },
         false, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("a.csv", "the user's");
        folder.write("tmp-a.csv", "the user's too");
        const std::string name = c.make(folder);
        const uintmax_t size = fs::file_size(folder.path() / name);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, (folder.path() / name).c_str(), IN_ACCESS), 0);

        EXPECT_EQ(trustRun(folder), "reopened\n\n") << c.label;
        EXPECT_EQ(folder.read("a.csv"), "the user's") << c.label;
        EXPECT_EQ(folder.read("tmp-a.csv"), "the user's too") << c.label;
        if (c.stays) {
            EXPECT_TRUE(folder.exists(name)) << c.label;
            EXPECT_EQ(fs::file_size(folder.path() / name), size) << c.label;
        }
        if (c.unread) {
            // No event: nothing read it.
            char event[sizeof(struct inotify_event) + NAME_MAX + 1];
            EXPECT_LT(::read(watch, event, sizeof event), 0) << c.label << ": read";
        }
        ::close(watch);
    }
}

// ---- a target rewritten after a crash ----

const std::string kTrustNew = "v\n\"new\"";
// a.csv exists (exchanged), n.csv is new (takes the free name), h.csv has a
// second name h2.csv (written in place).
const char* kTrustThreeTargets =
    "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"n.csv\"\nwrite \"h.csv\"\nend transaction\n";

// The targets of kTrustThreeTargets in folder (a.csv, h.csv with a second
// name h2.csv; n.csv is new), and a run of the script killed at the first
// file call of its commit at which killed holds.
void trustThreeTargetsKilled(const TempFolder& folder, const std::function<bool(std::string_view call)>& killed) {
    folder.write("a.csv", "old");
    folder.write("h.csv", "old");
    fs::create_hard_link(folder.path() / "h.csv", folder.path() / "h2.csv");
    trustKilledIn([&] {
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.commitFault = [&](std::string_view call) {
            if (killed(call)) ::_exit(0);
            return 0;
        };
        lh.Run(kTrustThreeTargets);
    });
}

// A run killed once its commit is marked (and, where asked, once n.csv has
// taken its name, or once h.csv's write in place has begun, before its
// first byte); then the user rewrites targets in place. The next run writes
// none of them over: the rewritten ones keep the user's text, every other
// target is old, and the run says why. Nothing of the transaction's stays
// but the old text of a target whose write it had begun, which it names;
// of that target it says what it holds, not whose text (whether the user
// wrote before the write's first byte or after it, no record tells).
TEST(TransactionTrust, ATargetRewrittenAfterACrashIsNotWrittenOver) {
    enum class Killed { Marked, NewPlaced, InPlaceBegun };
    const struct {
        const char* label;
        Killed killed;
        std::set<std::string> rewritten;
        std::string a;
        std::optional<std::string> n;  // none: no file
        std::string h;
        std::optional<std::string> kept;  // the message's words on h.csv, and h.csv.kept-1's text
    } cases[] = {
        {"an exchanged target, not yet moved", Killed::Marked, {"a.csv"}, "user", std::nullopt, "old", {}},
        {"an in-place target, not yet written", Killed::Marked, {"h.csv"}, "old", std::nullopt, "user", {}},
        {"a new target in place, and the in-place one after it",
         Killed::NewPlaced,
         {"n.csv", "h.csv"},
         "old",
         "user",
         "user",
         {}},
        {"an in-place target whose write had begun",
         Killed::InPlaceBegun,
         {"h.csv"},
         "old",
         std::nullopt,
         "user",
         "h.csv was changed by another program since the commit began: it holds neither its old text nor its new "
         "one whole (any of that program's text that the commit wrote over is lost), and its old text is kept in "
         "h.csv.kept-1"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        trustThreeTargetsKilled(folder, [&](std::string_view call) {
            const bool marked = trustRecordText(folder).find("\ncommit\n") != std::string::npos;
            return (c.killed == Killed::Marked && marked) ||
                   (c.killed == Killed::NewPlaced && marked && folder.exists("n.csv")) ||
                   (c.killed == Killed::InPlaceBegun && call == "pwrite");
        });
        ASSERT_EQ(folder.exists("n.csv"), c.killed != Killed::Marked) << c.label;
        if (c.killed == Killed::InPlaceBegun) {
            ASSERT_NE(trustRecordText(folder).find("\nwriting\ttmp-h.csv\t"), std::string::npos) << c.label;
            ASSERT_EQ(folder.read("h.csv"), "old") << c.label << ": killed before its first byte";
        }
        for (const std::string& name : c.rewritten) trustRewrite(folder, name, "user");

        const std::string out = trustRun(folder);
        EXPECT_NE(out.find("{{error}}1 Transaction errror: "), std::string::npos) << c.label << ": " << out;
        EXPECT_NE(out.find("changed by another program"), std::string::npos) << c.label << ": " << out;
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), size_t{10})), "reopened\n\n") << c.label;
        EXPECT_EQ(folder.read("a.csv"), c.a) << c.label;
        EXPECT_EQ(folder.read("h.csv"), c.h) << c.label;
        EXPECT_TRUE(fs::equivalent(folder.path() / "h.csv", folder.path() / "h2.csv")) << c.label;
        EXPECT_EQ(folder.exists("n.csv"), c.n.has_value()) << c.label;
        if (c.n) {
            EXPECT_EQ(folder.read("n.csv"), *c.n) << c.label;
        }
        std::set<std::string> want{"a.csv", "h.csv", "h2.csv"};
        if (c.n) want.insert("n.csv");
        if (c.kept) {
            want.insert("h.csv.kept-1");
            EXPECT_EQ(folder.read("h.csv.kept-1"), "old") << c.label;
            EXPECT_NE(out.find(*c.kept), std::string::npos) << c.label << ": " << out;
        }
        EXPECT_EQ(trustEntries(folder.path()), want) << c.label;
    }
}

// A plain user's run killed at each call of its commit in turn; then the
// user makes b.csv read-only (a statement that it is to stay as it is),
// and another program makes a FIFO at the new target n.csv where that is
// free. The next run changes neither and ends the transaction on the side
// they are on: every target old, or every target new (all old, with a FIFO
// at n.csv); no record stays, nor anything of the transaction's, and no
// message calls the FIFO a file the user may not write.
TEST(TransactionTrust, AReadOnlyTargetOrAFifoAfterACrashIsLeftAndTheTargetsEndAlike) {
    const PlainUser user = FindPlainUser();
    const char* script =
        "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"n.csv\"\nwrite \"b.csv\"\nend "
        "transaction\n";
    // In a folder in memory where there is one, where the syncs cost nothing.
    const fs::path parent = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    std::set<std::string> seen;  // which b.csv held when it was made read-only
    for (size_t k = 0;; ++k) {
        ASSERT_LT(k, 400u) << "the commit never ended";
        TempFolder folder(parent);
        user.own(folder.path().string());
        AsPlainUser as(user);
        if (!as.ok()) GTEST_SKIP() << "this system refuses root the ids of a plain user";
        folder.write("a.csv", "old");
        folder.write("b.csv", "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LineHandler lh;
            lh.currentpath = folder.currentpath();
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
        if (WEXITSTATUS(status) == 3) break;  // the commit ended before call k
        ASSERT_EQ(WEXITSTATUS(status), 0);
        ASSERT_EQ(::chmod((folder.path() / "b.csv").c_str(), 0444), 0);
        const bool fifo = !folder.exists("n.csv");
        if (fifo) {
            ASSERT_EQ(::mkfifo((folder.path() / "n.csv").c_str(), 0644), 0);
        }
        const std::string b = folder.read("b.csv");
        seen.insert(b);
        const std::string out = trustRun(folder);
        const std::string label =
            "killed at call " + std::to_string(k) + (fifo ? ", a FIFO at n.csv" : "") + ": " + out;
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), size_t{10})), "reopened\n\n") << label;
        EXPECT_EQ(trustRecordName(folder), "") << label;
        EXPECT_EQ(folder.read("b.csv"), b) << label << ": left as it is";
        EXPECT_EQ(fs::status(folder.path() / "b.csv").permissions() & fs::perms::all, fs::perms(0444)) << label;
        EXPECT_EQ(folder.read("a.csv"), b) << label << ": ended alike";
        std::set<std::string> want{"a.csv", "b.csv"};
        if (fifo) {
            EXPECT_EQ(b, "old") << label;
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder.path() / "n.csv"))) << label;
            EXPECT_EQ(out.find("n.csv, which this user may not write"), std::string::npos)
                << label << ": a FIFO is no refusal of rights";
            want.insert("n.csv");
        } else {
            EXPECT_EQ(folder.exists("n.csv"), b != "old") << label;
            if (b != "old") {
                EXPECT_EQ(folder.read("n.csv"), b) << label;
                want.insert("n.csv");
            }
        }
        EXPECT_EQ(trustEntries(folder.path()), want) << label;
        if (HasFailure()) return;
    }
    EXPECT_EQ(seen, (std::set<std::string>{"old", kTrustNew})) << "killed before b.csv was placed, and after";
}

// A run killed once its first target holds its new text; then something
// appears under a name the transaction used or was to use: under the free
// temporary name of a new target (a FIFO, a folder, a link out of the
// folder), at a new target itself (a link out of the folder), or under the
// record's spare names (a file of the user's). The next run ends every
// target alike, all new where it can go on and all old where it cannot,
// and keeps no record. What appeared under a name of the program's is not
// left there: it is kept as it is under a kept name of its target's, which
// the run names; what appeared at a target stays there.
TEST(TransactionTrust, WhatAppearsUnderTheTransactionsNamesAfterACrashLeavesNoTargetMixed) {
    using Plant =
        std::function<std::vector<std::string>(const TempFolder&, const fs::path& outside, const std::string&)>;
    const auto fifo = [](const TempFolder& folder, const fs::path&, const std::string&) {
        EXPECT_EQ(::mkfifo((folder.path() / "tmp-n.csv").c_str(), 0644), 0);
        return std::vector<std::string>{"tmp-n.csv"};
    };
    const auto folderThere = [](const TempFolder& folder, const fs::path&, const std::string&) {
        fs::create_directory(folder.path() / "tmp-n.csv");
        return std::vector<std::string>{"tmp-n.csv"};
    };
    const auto linkAt = [](std::string name) {
        return [name](const TempFolder& folder, const fs::path& outside, const std::string&) {
            fs::create_symlink(outside, folder.path() / name);
            return std::vector<std::string>{name};
        };
    };
    const auto spares = [](const TempFolder& folder, const fs::path&, const std::string& record) {
        std::vector<std::string> names;
        for (int i = 0; i < 3; ++i) {
            names.push_back(record + ".x" + std::to_string(i));
            folder.write(names.back(), "mine");
        }
        return names;
    };
    const struct {
        const char* label;
        Plant plant;
        bool committed;
    } cases[] = {
        {"a FIFO at the temporary name of a new target", fifo, true},
        {"a folder there", folderThere, true},
        {"a link there to a file outside", linkAt("tmp-n.csv"), true},
        {"a link out of the folder at a new target", linkAt("n.csv"), false},
        {"files of the user's under the record's spare names", spares, true},
    };
    for (const auto& c : cases) {
        TempFolder outside;
        outside.write("x.csv", "outside");
        TempFolder folder;
        trustThreeTargetsKilled(folder, [&](std::string_view) {
            return trustRecordText(folder).find("\ncommit\n") != std::string::npos && folder.read("a.csv") == kTrustNew;
        });
        ASSERT_FALSE(folder.exists("n.csv")) << c.label << ": killed between the two first targets";
        const std::vector<std::string> planted = c.plant(folder, outside.path() / "x.csv", trustRecordName(folder));

        const std::string out = trustRun(folder);
        const std::string want = c.committed ? kTrustNew : "old";
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), size_t{10})), "reopened\n\n") << c.label;
        EXPECT_EQ(out.find("could be neither"), std::string::npos) << c.label << ": " << out;
        EXPECT_EQ(folder.read("a.csv"), want) << c.label << ": " << out;
        EXPECT_EQ(folder.read("h.csv"), want) << c.label << ": " << out;
        EXPECT_TRUE(fs::equivalent(folder.path() / "h.csv", folder.path() / "h2.csv")) << c.label;
        if (c.committed) {
            EXPECT_EQ(folder.read("n.csv"), kTrustNew) << c.label;
        }
        EXPECT_EQ(outside.read("x.csv"), "outside") << c.label;
        std::set<std::string> entries{"a.csv", "h.csv", "h2.csv"};
        if (c.committed) entries.insert("n.csv");
        // Each kept name the run gives: " is kept in NAME".
        std::vector<std::string> kept;
        for (size_t at = out.find(" is kept in "); at != std::string::npos; at = out.find(" is kept in ", at + 1)) {
            kept.push_back(out.substr(at + 12, out.find_first_of(";\n", at + 12) - (at + 12)));
        }
        // (What appeared at a target itself stays there.)
        for (const std::string& name : planted) {
            if (name.rfind("tmp-", 0) != 0 && name[0] != '.') kept.push_back(name);
        }
        EXPECT_EQ(kept.size(), planted.size()) << c.label << ": " << out;
        entries.insert(kept.begin(), kept.end());
        EXPECT_EQ(trustEntries(folder.path()), entries) << c.label << ": " << out;
        for (const std::string& name : kept) {
            const fs::file_status st = fs::symlink_status(folder.path() / name);
            if (fs::is_regular_file(st)) {
                EXPECT_EQ(folder.read(name), "mine") << c.label;
            }
            if (fs::is_symlink(st)) {
                EXPECT_EQ(fs::read_symlink(folder.path() / name), outside.path() / "x.csv") << c.label;
            }
        }
    }
}

// A folder where users other than the one the run runs as may add names
// (a group that may hold another user or everyone may write it, sticky or
// not; or it is another user's) takes no transaction: refused before
// anything is written, with why, and the script's other lines go on as
// they would. The user's own folder takes one.
TEST(TransactionTrust, AFolderOthersMayAddNamesToTakesNoTransaction) {
    // A group no user has as their own: root gives it to its folder, a
    // plain user one of their other groups.
    const std::optional<gid_t> shared = ::geteuid() == 0 ? std::optional<gid_t>(65533) : FindPlainUser().otherGroup;
    const struct {
        const char* label;
        mode_t mode;
        bool anotherUsers;  // the folder belongs to another user (root only)
        bool refused;
        bool sharedGroup = false;  // the folder's group is shared
    } cases[] = {
        {"a group others may be in may write it", 0775, false, true, true},
        {"everyone may write it", 0777, false, true},
        {"everyone may write it, sticky", 01777, false, true},
        {"another user's", 0755, true, true},
        {"the user's own", 0755, false, false},
    };
    for (const auto& c : cases) {
        if (c.anotherUsers && ::geteuid() != 0) continue;  // only root may run in another user's folder
        if (c.sharedGroup && !shared) continue;            // the user is in no group but their own
        TempFolder folder;
        folder.write("a.csv", "old");
        ASSERT_EQ(::chmod(folder.path().c_str(), c.mode), 0);
        if (c.sharedGroup) {
            ASSERT_EQ(::chown(folder.path().c_str(), static_cast<uid_t>(-1), *shared), 0);
        }
        if (c.anotherUsers) {
            const PlainUser other = FindPlainUser();
            ASSERT_EQ(::chown(folder.path().c_str(), other.uid, other.gid), 0);
        }
        const std::string out = trustRun(
            folder, "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nend transaction\necho \"went on\"");
        if (c.refused) {
            EXPECT_NE(out.find("{{error}}3 Error : Transaction not started: other users may add files to the "
                               "script's folder\n"),
                      std::string::npos)
                << c.label << ": " << out;
            EXPECT_EQ(folder.read("a.csv"), "old") << c.label;
        } else {
            EXPECT_EQ(out, "went on\n\n") << c.label;
            EXPECT_EQ(folder.read("a.csv"), kTrustNew) << c.label;
        }
        EXPECT_EQ(trustEntries(folder.path()), std::set<std::string>{"a.csv"}) << c.label << ": nothing else written";
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    }
}

// ---- files that nothing would remove ----

// The record of a transaction whose script writes tmp-a.csv twice: the
// second write recorded, its file never placed (a kill, or a failure, cut
// the write short), so the first write's file still has the name.
void trustWrittenTwice(const TempFolder& folder, TransactionRecord& record) {
    ASSERT_EQ(record.Open(folder.currentpath()), 0);
    folder.write("tmp-a.csv", "first");
    record.Wrote("tmp-a.csv", "a.csv", trustAt(folder, "tmp-a.csv"));
    folder.write(".second", "second");
    const FileIdentity second = trustAt(folder, ".second");
    fs::remove(folder.path() / ".second");
    record.Wrote("tmp-a.csv", "a.csv", second);
}

// A script whose second write of a.csv in its transaction is killed while
// it writes its text: the text is past the process's file size limit, and
// the signal for that ends it.
void trustKilledInTheSecondWrite(const TempFolder& folder, bool unnamedFiles) {
    trustKilledIn([&] {
        SetFileSystemLacks({.renameFlags = false, .unnamedFiles = unnamedFiles});
        ::signal(SIGXFSZ, [](int) { ::_exit(0); });
        const struct rlimit limit { 8192, 8192 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.Run("relation v\ninsert \"first\"\ntransaction\nwrite \"a.csv\"\nrelation w\ninsert \"" +
               std::string(3 * 8192, 'x') + "\"\nwrite \"a.csv\"\nend transaction\n");
    });
    EXPECT_EQ(folder.read("tmp-a.csv"), "v\n\"first\"") << "the first write's file has the name";
}

// Whatever a kill or a rollback leaves of a transaction's writes, the next
// run in the folder removes: every file a write of a name made, and every
// name the writer gives a file.
TEST(TransactionTrust, EveryFileTheProgramMakesGoesAtTheNextRun) {
    const struct {
        const char* label;
        std::function<void(const TempFolder&)> leave;
    } cases[] = {
        {"a second write of a name recorded, then a kill",
         [](const TempFolder& folder) {
             trustKilledIn([&] {
                 TransactionRecord record;
                 trustWrittenTwice(folder, record);
                 ::_exit(0);
             });
         }},
        {"a second write of a name recorded, then a rollback",
         [](const TempFolder& folder) {
             TransactionRecord record;
             trustWrittenTwice(folder, record);
             const int fd = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
             record.RemoveTemporaries(fd);
             record.Discard();
             ::close(fd);
         }},
        {"a kill in a second write's text",
         [](const TempFolder& folder) { trustKilledInTheSecondWrite(folder, false); }},
        {"a kill in a second write's text, on a file system without unnamed files",
         [](const TempFolder& folder) {
             trustKilledInTheSecondWrite(folder, true);
             size_t named = 0;
             for (const std::string& name : trustEntries(folder.path()))
                 named += name.rfind(".tmp-a.csv.vornic-", 0) == 0;
             EXPECT_EQ(named, 1u) << "the half-written file has a name of the writer's";
         }},
        {"a file the writer moved aside under its mark, its run dead",
         [](const TempFolder& folder) {
             const pid_t dead = ::fork();
             if (dead == 0) ::_exit(0);
             ::waitpid(dead, nullptr, 0);
             int fd = -1;
             const std::string made = trustMarked(folder, 0644, fd);
             ::close(fd);
             struct stat st {};
             ASSERT_EQ(::stat((folder.path() / made).c_str(), &st), 0);
             fs::rename(folder.path() / made, folder.path() / (".tmp-a.csv.vornic-" + std::to_string(dead) + "-" +
                                                               std::to_string(st.st_ino)));
         }},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("a.csv", "old");
        c.leave(folder);
        EXPECT_EQ(trustRun(folder), "reopened\n\n") << c.label;
        EXPECT_EQ(folder.read("a.csv"), "old") << c.label;
        EXPECT_EQ(trustEntries(folder.path()), std::set<std::string>{"a.csv"}) << c.label;
    }
}

// ---- the record's removal ----

// A file of the user's moved under the record's name at the last file call
// before the record is removed, at the end of a commit or of the recovery of
// a killed run's transaction, stays: what goes is the record itself, by who
// it is, not whatever has its name.
TEST(TransactionTrust, AFileUnderTheRecordsNameWhenItIsRemovedStays) {
    for (const bool recovery : {false, true}) {
        const char* label = recovery ? "the recovery's record" : "the commit's record";
        // The case from the start in a folder of its own; at call number
        // `at` of the seam (none: only counted), mine.csv moves under the
        // record's name. The calls made, the run's output and that name.
        const auto play = [recovery](const TempFolder& folder, std::optional<size_t> at) {
            folder.write("a.csv", "old");
            folder.write("mine.csv", "mine");
            const char* script = "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nbeep\nend transaction\n";
            if (recovery) {
                trustKilledIn([&] {
                    class DyingHost : public RecordingHost {
                        void Beep(const std::string&) override { ::_exit(0); }
                    } host;
                    LineHandler lh;
                    lh.currentpath = folder.currentpath();
                    lh.mythread = &host;
                    lh.Run(script);
                });
            }
            size_t calls = 0;
            std::string record;
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.commitFault = [&](std::string_view) {
                if (at && calls == *at) {
                    record = trustRecordName(folder);
                    EXPECT_FALSE(record.empty());
                    fs::rename(folder.path() / "mine.csv", folder.path() / record);
                }
                ++calls;
                return 0;
            };
            const std::string out = lh.Run(recovery ? "echo \"reopened\"" : script);
            return std::make_tuple(calls, out, record);
        };
        TempFolder counted;
        const size_t calls = std::get<0>(play(counted, std::nullopt));
        ASSERT_GT(calls, 0u) << label;
        TempFolder folder;
        const auto [made, out, record] = play(folder, calls - 1);
        EXPECT_EQ(made, calls) << label;
        EXPECT_EQ(out, recovery ? "reopened\n\n" : "") << label;
        EXPECT_EQ(folder.read("a.csv"), recovery ? "old" : kTrustNew) << label;
        ASSERT_FALSE(record.empty()) << label;
        EXPECT_EQ(trustEntries(folder.path()), (std::set<std::string>{"a.csv", record})) << label;
        EXPECT_EQ(folder.read(record), "mine") << label;
    }
}

}  // namespace
}  // namespace vornic::test
