// Which folders take a transaction, and the lock that lets one run's in at
// a time: group write counts only where the group may hold another user
// (not the owner's private group), an access list that lets another user
// write counts; a refused transaction makes nothing a later run reports;
// the lock is a file of the user's in the folder, which no other user can
// hold, and one that is not the user's refuses the transaction at once;
// where the mount shows that file as others may read it, the lock is one in
// the user's own folders, and another user's lock on the file holds
// nothing back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../base/FuseMount.h"
#include "../base/HangCeiling.h"
#include "../base/PlainUser.h"
#include "InterpreterTestSupport.h"
#include "base/FileMoves.h"
#include "interpreter/FolderWriters.h"
#include "interpreter/ScriptFolder.h"
#include "interpreter/TransactionRecord.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

const std::string kFolderRefused =
    "{{error}}3 Error : Transaction not started: other users may add files to the script's folder\n";
const std::string kFolderScript =
    "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nend transaction\necho \"went on\"";
const std::string kFolderNew = "v\n\"new\"";

// A user and group database of the test's own: groups may give a gid a
// second entry; a listing may fail, or leave out users that are known
// one by one (as a directory service that lists no one does).
class FakeAccounts final : public AccountBook {
public:
    std::map<uid_t, User> users;
    std::multimap<gid_t, Group> groups;
    std::set<uid_t> unlisted;
    bool usersFail = false;
    bool groupsFail = false;

    std::optional<User> user(uid_t uid) const override {
        const auto it = users.find(uid);
        return it == users.end() ? std::nullopt : std::optional<User>(it->second);
    }
    std::optional<std::vector<Group>> groupEntries(gid_t gid) const override {
        if (groupsFail) return std::nullopt;
        std::vector<Group> entries;
        for (auto [it, end] = groups.equal_range(gid); it != end; ++it) entries.push_back(it->second);
        return entries;
    }
    std::optional<std::vector<uid_t>> usersOfGroup(gid_t gid) const override {
        if (usersFail) return std::nullopt;
        std::vector<uid_t> found;
        for (const auto& [id, u] : users) {
            if (u.group == gid && unlisted.count(id) == 0) found.push_back(id);
        }
        return found;
    }
};

// An access list as the kernel keeps it in system.posix_acl_access.
struct AclLine {
    uint16_t tag;
    uint16_t perm;
    uint32_t id;
};
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xffffffff;

std::string folderAcl(const std::vector<AclLine>& lines) {
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const AclLine& l : lines) {
        put(l.tag, 2);
        put(l.perm, 2);
        put(l.id, 4);
    }
    return bytes;
}

// The folder's own entries of an access list that lets its owner and its
// group write, and others read, beside extra entries under the mask given.
std::string folderAclWith(std::vector<AclLine> extra, uint16_t mask = 07) {
    std::vector<AclLine> lines{{kUserObj, 07, kNoId}, {kGroupObj, 07, kNoId}};
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.push_back({kMask, mask, kNoId});
    lines.push_back({kOther, 05, kNoId});
    // In the kernel's order: by tag, then by id.
    std::sort(lines.begin(), lines.end(),
              [](const AclLine& a, const AclLine& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
    return folderAcl(lines);
}

// Group write counts where the group may hold another user, and only there;
// an access list's named user or group that may write counts as others, as
// far as its mask lets it.
TEST(TransactionFolder, AGroupMayAddNamesOnlyWhereItMayHoldAnotherUser) {
    // alice (1000) has the private group alice (1000); bob (1001) has the
    // group bob, which carol is a member of; dave (1003) and erin (1004)
    // share the group staff (50); frank (1005) has the primary group 50
    // but a group named frank (1006) too.
    FakeAccounts book;
    book.users = {{1000, {"alice", 1000}}, {1001, {"bob", 1001}}, {1002, {"carol", 1002}},
                  {1003, {"dave", 50}},    {1004, {"erin", 50}},  {1005, {"frank", 50}}};
    book.groups = {{1000, {"alice", {"alice"}}}, {1001, {"bob", {"carol"}}}, {1002, {"carol", {}}},
                   {50, {"staff", {}}},          {1006, {"frank", {}}},      {1007, {"alice2", {"alice"}}}};
    const struct {
        const char* label;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::optional<std::string> acl;
        bool others;
        std::function<void(FakeAccounts&)> alter = {};
    } cases[] = {
        {"the owner's private group", 1000, 1000, 0775, {}, false},
        {"the owner's private group, the owner listed as its member", 1000, 1000, 0775, {}, false},
        {"a private group with a second member", 1001, 1001, 0775, {}, true},
        {"a group named as the owner that is not their primary group", 1005, 1006, 0775, {}, true},
        {"the owner's primary group, another user's primary group too", 1003, 50, 0775, {}, true},
        {"a group the database does not know", 1000, 4242, 0775, {}, true},
        {"the owner's private group, the group may not write", 1001, 1001, 0755, {}, false},
        {"everyone may write", 1000, 1000, 0757, {}, true},
        {"an access list: a named user may write", 1000, 1000, 0775, folderAclWith({{kUser, 07, 1001}}), true},
        {"an access list: a named group may write", 1000, 1000, 0775, folderAclWith({{kGroup, 07, 50}}), true},
        {"an access list: another private group may write", 1000, 1000, 0775, folderAclWith({{kGroup, 03, 1002}}),
         true},
        {"an access list: a named user may write, not through the mask", 1000, 1000, 0755,
         folderAclWith({{kUser, 07, 1001}}, 05), false},
        {"an access list: the owner named", 1000, 1000, 0775, folderAclWith({{kUser, 07, 1000}}), false},
        {"an access list: a named user may only read", 1000, 1000, 0775, folderAclWith({{kUser, 05, 1001}}), false},
        {"an access list: the group of another's", 1001, 1001, 0775, folderAclWith({}), true},
        {"an access list that cannot be read", 1000, 1000, 0775, std::string(), true},
        {"an access list cut short", 1000, 1000, 0775, folderAclWith({}).substr(0, 10), true},
        // What the database cannot tell counts as another user.
        {"a second entry of the private group's gid, with a member",
         1000,
         1000,
         0775,
         {},
         true,
         [](FakeAccounts& b) {
             b.groups.insert({1000, {"alice", {"bob"}}});
         }},
        {"a second entry of the private group's gid, of another name",
         1000,
         1000,
         0775,
         {},
         true,
         [](FakeAccounts& b) {
             b.groups.insert({1000, {"shared", {}}});
         }},
        {"the private group given twice alike",
         1000,
         1000,
         0775,
         {},
         false,
         [](FakeAccounts& b) {
             b.groups.insert({1000, {"alice", {}}});
         }},
        {"a user listing that fails", 1000, 1000, 0775, {}, true, [](FakeAccounts& b) { b.usersFail = true; }},
        {"a group listing that fails", 1000, 1000, 0775, {}, true, [](FakeAccounts& b) { b.groupsFail = true; }},
        {"a user listing without the owner",
         1000,
         1000,
         0775,
         {},
         true,
         [](FakeAccounts& b) { b.unlisted.insert(1000); }},
        {"a group listing without the group",
         1000,
         1000,
         0775,
         {},
         true,
         [](FakeAccounts& b) { b.groups.erase(1000); }},
        {"a user listing that fails, the group not writable",
         1000,
         1000,
         0755,
         {},
         false,
         [](FakeAccounts& b) { b.usersFail = true; }},
    };
    // (The owner listed as a member of their own group is still no one
    // else.)
    for (const auto& c : cases) {
        FakeAccounts altered = book;
        if (c.alter) c.alter(altered);
        struct stat dir {};
        dir.st_mode = S_IFDIR | c.mode;
        dir.st_uid = c.owner;
        dir.st_gid = c.group;
        EXPECT_EQ(OthersMayWrite(dir, c.acl, altered), c.others) << c.label;
    }
}

// A real folder's group and access list, as root: root's group (gid 0,
// named root, no members, no other user's) is private, so a 0775 folder of
// root's takes a transaction; a group the database does not know, one with
// a member, or an access list that lets another user write refuse it.
TEST(TransactionFolder, RootsOwnGroupTakesATransactionAnotherGroupDoesNot) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give its folder another group";
    if (!IsPrivateGroup(0, 0, AccountBook::System())) GTEST_SKIP() << "root's group here holds other users";
    std::optional<gid_t> withMember;
    ::setgrent();
    while (const struct group* g = ::getgrent()) {
        if (g->gr_mem != nullptr && g->gr_mem[0] != nullptr) {
            withMember = g->gr_gid;
            break;
        }
    }
    ::endgrent();
    const struct {
        const char* label;
        std::optional<gid_t> group;
        std::optional<std::string> acl;
        bool refused;
    } cases[] = {
        {"root's own group", 0, {}, false},
        {"a group no one is known to be in", 65533, {}, true},
        {"a group with a member", withMember, {}, true},
        {"root's own group, an access list that lets a plain user write", 0, folderAclWith({{kUser, 07, 65534}}), true},
    };
    for (const auto& c : cases) {
        if (!c.group) continue;  // no group here has a member
        TempFolder folder;
        folder.write("a.csv", "old");
        ASSERT_EQ(::chown(folder.path().c_str(), 0, *c.group), 0);
        ASSERT_EQ(::chmod(folder.path().c_str(), 0775), 0);
        if (c.acl &&
            ::setxattr(folder.path().c_str(), "system.posix_acl_access", c.acl->data(), c.acl->size(), 0) != 0) {
            ASSERT_TRUE(errno == ENOTSUP) << c.label << ": " << std::strerror(errno);
            continue;  // a file system without access lists
        }
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        const std::string out = lh.Run(kFolderScript);
        if (c.refused) {
            EXPECT_NE(out.find(kFolderRefused), std::string::npos) << c.label << ": " << out;
            EXPECT_EQ(folder.read("a.csv"), "old") << c.label;
            EXPECT_FALSE(folder.exists(ScriptFolder::kLockFile)) << c.label << ": nothing made for a refusal";
        } else {
            EXPECT_EQ(out, "went on\n\n") << c.label;
            EXPECT_EQ(folder.read("a.csv"), kFolderNew) << c.label;
        }
    }
}

// The output of kFolderScript run in folder by a child process that sees
// passwd and group as the system's user and group files, in a mount
// namespace of its own (no other process sees them, this one neither);
// nothing where that cannot be done here. A folder of its own is bound over
// all of /etc, not a file over each: a program that changes the accounts
// meanwhile (a test adding a user) renames a new file over /etc/passwd,
// and the kernel takes away every mount on a name renamed over, in every
// namespace, so the child would read the system's files after all.
std::optional<std::string> runWithAccounts(const fs::path& folder, const std::string& passwd,
                                           const std::string& group) {
    TempFolder files;
    files.write("passwd", passwd);
    files.write("group", group);
    files.write("nsswitch.conf", "passwd: files\ngroup: files\n");
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(files.path().c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(77);
        }
        LineHandler lh;
        lh.currentpath = folder.string() + "/";
        const std::string out = lh.Run(kFolderScript);
        const bool told = ::write(pipe[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        ::_exit(told ? 0 : 3);
    }
    ::close(pipe[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t got = 0; child > 0 && (got = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) out.append(buffer, static_cast<size_t>(got));
        if (got < 0 && errno != EINTR) break;
    }
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return out;
}

// Root's group counts as private only where the system's own files say
// that no one else holds it: a second line for its gid that gives it to
// another user refuses the transaction, and so does a listing of users
// that fails before it reaches another user whose primary group it is.
TEST(TransactionFolder, AGroupIsPrivateOnlyWhereTheSystemsFilesSayNoOneElseHoldsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can bind files over the system's own";
    const std::string passwd =
        "root:x:0:0:root:/root:/bin/sh\nvornic-other:x:4002:4002::/nonexistent:/usr/sbin/nologin\n";
    const std::string group = "root:x:0:\nvornic-other:x:4002:\n";
    // A line longer than any user's entry may be, which the listing cannot
    // read.
    const std::string unreadable = "vornic-long:x:4003:4003:" + std::string(size_t{2} << 20, 'a') + ":/:/bin/sh\n";
    const struct {
        const char* label;
        std::string passwd;
        std::string group;
        bool refused;
    } cases[] = {
        {"root's own group", passwd, group, false},
        {"a second line of its gid, with another user", passwd, group + "wheel:x:0:vornic-other\n", true},
        {"a second line of its gid, of another name", passwd, group + "wheel:x:0:\n", true},
        {"a user listing that fails before another user of the group",
         passwd + unreadable + "vornic-third:x:4004:0::/nonexistent:/usr/sbin/nologin\n", group, true},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("a.csv", "old");
        ASSERT_EQ(::chown(folder.path().c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(folder.path().c_str(), 0775), 0);
        const std::optional<std::string> out = runWithAccounts(folder.path(), c.passwd, c.group);
        if (!out) GTEST_SKIP() << "no mount namespace of a process's own here";
        if (c.refused) {
            EXPECT_NE(out->find(kFolderRefused), std::string::npos) << c.label << ": " << *out;
            EXPECT_EQ(folder.read("a.csv"), "old") << c.label;
            EXPECT_FALSE(folder.exists(ScriptFolder::kLockFile)) << c.label << ": nothing made for a refusal";
        } else {
            EXPECT_EQ(*out, "went on\n\n") << c.label;
            EXPECT_EQ(folder.read("a.csv"), kFolderNew) << c.label;
        }
    }
}

// Whether name is a record's, by its mark: PREFIX PID-INO (not a
// provisional PREFIX PID-sN, which no later run reports).
bool folderRecordName(const std::string& name) {
    const std::string prefix(TransactionRecord::kPrefix);
    if (name.rfind(prefix, 0) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string::npos || dash + 1 == rest.size()) return false;
    const std::string mark = rest.substr(dash + 1);
    return mark.find_first_not_of("0123456789") == std::string::npos;
}

// A user made for a test as a system that gives every user a private group
// makes one (root only): a group of the user's name, with no other member.
// Removed, with that group, when it goes.
class PrivateGroupUser {
public:
    PrivateGroupUser() : name_("vornic-pg-" + std::to_string(::getpid())) {
        if (::geteuid() != 0) {
            why_ = "only root can add a user";
            return;
        }
        if (std::system(("useradd -U -M -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1").c_str()) != 0) {
            why_ = "useradd could not add a user with a group of its own";
            return;
        }
        made_ = true;
        const struct passwd* pw = ::getpwnam(name_.c_str());
        if (pw == nullptr) {
            why_ = "the user added is not known to the name service";
            return;
        }
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
    }
    ~PrivateGroupUser() {
        if (made_)
            (void)std::system(
                ("userdel " + name_ + " >/dev/null 2>&1; groupdel " + name_ + " >/dev/null 2>&1").c_str());
    }
    PrivateGroupUser(const PrivateGroupUser&) = delete;
    PrivateGroupUser& operator=(const PrivateGroupUser&) = delete;

    const std::string& skipped() const { return why_; }
    const std::string& name() const { return name_; }
    PlainUser asPlainUser() const { return {uid_, gid_, std::nullopt, true}; }

private:
    std::string name_;
    bool made_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string why_;
};

std::string textOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run of kFolderScript in the folder killed at the commit's first move,
// then the next run: the record the kill left is the user's own and is
// ended (a.csv all old or all new, nothing left to report), as its
// transaction was let begin. alter, where given, changes the record before
// the next run; left then says that the record must be reported and left.
void killedThenRecovered(const fs::path& folder, const std::string& label,
                         const std::function<void(const fs::path& record)>& alter = {}, bool left = false) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LineHandler lh;
        lh.currentpath = folder.string() + "/";
        lh.commitFault = [](std::string_view call) {
            if (call == "renameat2") ::_exit(0);
            return 0;
        };
        lh.Run(kFolderScript);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label << ": the run did not reach its commit";
    const auto records = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder)) {
            if (folderRecordName(e.path().filename().string())) found.push_back(e.path());
        }
        return found;
    };
    ASSERT_EQ(records().size(), 1u) << label << ": the kill left no record";
    if (alter) alter(records().front());
    LineHandler next;
    next.currentpath = folder.string() + "/";
    const std::string out = next.Run("echo \"next\"");
    if (left) {
        EXPECT_NE(out.find("one that other users may write: left as it is"), std::string::npos) << label << ": " << out;
        EXPECT_EQ(records().size(), 1u) << label;
        return;
    }
    EXPECT_EQ(out, "next\n\n") << label;
    EXPECT_EQ(records().size(), 0u) << label;
    const std::string text = textOf(folder / "a.csv");
    EXPECT_TRUE(text == "old" || text == kFolderNew) << label << ": " << text;
}

// A record its group may write (as a umask of 002 leaves a user's files)
// is the user's own where that group is the user's private one, and is
// recovered; where the group may hold another user it is left.
TEST(TransactionFolder, ARecordItsGroupMayWriteIsTrustedOnlyInTheUsersPrivateGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give its record another group";
    if (!IsPrivateGroup(0, 0, AccountBook::System())) GTEST_SKIP() << "root's group here holds other users";
    const struct {
        const char* label;
        gid_t group;
        bool left;
    } cases[] = {{"root's own group", 0, false}, {"a group no one is known to be in", 65533, true}};
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("a.csv", "old");
        killedThenRecovered(
            folder.path(), c.label,
            [&c](const fs::path& record) {
                ASSERT_EQ(::chown(record.c_str(), 0, c.group), 0);
                ASSERT_EQ(::chmod(record.c_str(), 0660), 0);
            },
            c.left);
    }
}

// A user whose system gives each user a private group and the umask 002
// makes folders 0775: transactions go on there, and what a kill leaves is
// recovered, in the user's own folder and on a mount that shows every file
// as that user's (where the run's trust in a record it did not make as its
// own user rests on the same rule).
TEST(TransactionFolder, AUsersPrivateGroupLetsTransactionsOnAndTheirRecordsBeRecovered) {
    const PrivateGroupUser user;
    if (!user.skipped().empty()) GTEST_SKIP() << user.skipped();
    TempFolder parent;
    // The user's folder is made inside one of theirs.
    ASSERT_EQ(::chown(parent.path().c_str(), user.asPlainUser().uid, user.asPlainUser().gid), 0);
    {
        const AsPlainUser as(user.asPlainUser());
        ASSERT_TRUE(as.ok());
        const mode_t mask = ::umask(002);
        const fs::path own = parent.path() / "own";
        const bool made = ::mkdir(own.c_str(), 0777) == 0;
        if (made) std::ofstream(own / "a.csv", std::ios::binary) << "old";
        struct stat st {};
        const bool madeAsAUserDoes = made && ::stat(own.c_str(), &st) == 0 && (st.st_mode & 07777) == 0775 &&
                                     st.st_gid == user.asPlainUser().gid;
        if (madeAsAUserDoes) {
            LineHandler lh;
            lh.currentpath = own.string() + "/";
            EXPECT_EQ(lh.Run(kFolderScript), "went on\n\n");
            EXPECT_EQ(textOf(own / "a.csv"), kFolderNew);
            std::ofstream(own / "a.csv", std::ios::binary) << "old";
            killedThenRecovered(own, "the user's own folder");
        }
        ::umask(mask);
        ASSERT_TRUE(madeAsAUserDoes) << "a folder made with umask 002 is not 0775 in the user's group";
    }
    FuseMount mount(FuseKind::BindfsOfOwner, {}, user.name());
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    ASSERT_EQ(::chmod(mount.source().c_str(), 0775), 0);
    std::ofstream(mount.path() / "a.csv", std::ios::binary) << "old";
    killedThenRecovered(mount.path(), "a mount that shows every file as the user's");
}

// The names made in a folder (created or moved there) while a watch on it
// was open.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) (void)::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    bool ok() const { return fd_ >= 0; }
    std::set<std::string> made() {
        std::set<std::string> names;
        alignas(struct inotify_event) char buffer[16384];
        ssize_t got = 0;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
                if (e->len > 0) names.insert(e->name);
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
            }
        }
        return names;
    }

private:
    int fd_;
};

std::set<std::string> folderEntries(const TempFolder& folder) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder.path())) all.insert(e.path().filename().string());
    return all;
}

// A transaction refused because others may add names to the folder makes
// no record, so nothing is left for a later run to report, whatever the
// file system (one that makes no file without a name, as a foreign disk's
// or a removable one's): not in the run itself, and not where a kill or a
// failure lands at any call the refusal makes.
TEST(TransactionFolder, ARefusedTransactionMakesNoRecord) {
    const PlainUser plain = FindPlainUser();
    const struct {
        const char* label;
        mode_t mode;
        std::optional<gid_t> group;  // a group that may hold another user
        bool anotherUsers;           // the folder is another user's (root only)
    } cases[] = {
        {"everyone may write it", 0777, {}, false},
        {"everyone may write it, sticky", 01777, {}, false},
        {"a group that may hold others may write it", 0775, ::geteuid() == 0 ? 65533 : plain.otherGroup, false},
        {"another user's", 0755, {}, true},
    };
    for (const bool unnamed : {true, false}) {
        for (const auto& c : cases) {
            if (c.mode == 0775 && !c.group) continue;  // the user is in no group but their own
            if (c.anotherUsers && ::geteuid() != 0) continue;
            const std::string label = std::string(c.label) + (unnamed ? "" : ", no file without a name");
            TempFolder folder;
            folder.write("a.csv", "old");
            ASSERT_EQ(::chmod(folder.path().c_str(), c.mode), 0);
            if (c.group) {
                ASSERT_EQ(::chown(folder.path().c_str(), static_cast<uid_t>(-1), *c.group), 0);
            }
            if (c.anotherUsers) {
                ASSERT_EQ(::chown(folder.path().c_str(), plain.uid, plain.gid), 0);
            }
            const std::set<std::string> before = folderEntries(folder);
            // A run that goes to the end: no record is ever named.
            {
                FolderWatch watch(folder.path());
                ASSERT_TRUE(watch.ok());
                SetFileSystemLacks({.unnamedFiles = !unnamed});
                LineHandler lh;
                lh.currentpath = folder.currentpath();
                const std::string out = lh.Run(kFolderScript);
                SetFileSystemLacks({});
                EXPECT_NE(out.find(kFolderRefused), std::string::npos) << label << ": " << out;
                for (const std::string& name : watch.made()) {
                    EXPECT_FALSE(folderRecordName(name)) << label << ": " << name << " was made";
                }
            }
            // A kill, then a failure, at each call the refusal makes, each in
            // a process of its own; the next run then finds the folder as it
            // was, and reports nothing.
            bool reached = true;
            for (size_t k = 0; reached; ++k) {
                for (const bool kill : {true, false}) {
                    const pid_t pid = ::fork();
                    ASSERT_GE(pid, 0);
                    if (pid == 0) {
                        SetFileSystemLacks({.unnamedFiles = !unnamed});
                        bool at = false;
                        LineHandler lh;
                        lh.currentpath = folder.currentpath();
                        lh.folderCheckFault = [k, kill, &at, calls = size_t{0}](std::string_view) mutable {
                            if (calls++ != k) return 0;
                            if (kill) ::_exit(0);
                            at = true;
                            return EIO;
                        };
                        const std::string out = lh.Run(kFolderScript);
                        // 3: the refusal made fewer calls; 4: it failed and went on.
                        ::_exit(!at ? 3 : out.find("Transaction not started") == std::string::npos ? 4 : 0);
                    }
                    int status = 0;
                    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                    ASSERT_TRUE(WIFEXITED(status)) << label;
                    EXPECT_NE(WEXITSTATUS(status), 4) << label << ", call " << k << ": a failure let it go on";
                    reached = WEXITSTATUS(status) != 3;
                    LineHandler next;
                    next.currentpath = folder.currentpath();
                    EXPECT_EQ(next.Run("echo \"next\""), "next\n\n") << label << ", call " << k;
                    EXPECT_EQ(folderEntries(folder), before)
                        << label << ", call " << k << (kill ? ", killed" : ", failed");
                    EXPECT_EQ(folder.read("a.csv"), "old") << label;
                }
            }
            ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
            ASSERT_EQ(::chown(folder.path().c_str(), ::geteuid(), ::getegid()), 0);
        }
    }
}

// A process of another user's, forked from the test as root, that holds a
// lock of the kind given on the folder or file at path from its start to
// the object's end: the plain user's, or the one of the ids given.
class OthersFolderLock {
public:
    OthersFolderLock(const fs::path& folder, int kind, std::optional<std::pair<uid_t, gid_t>> as = {}) {
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const PlainUser plain = FindPlainUser();
            const auto [uid, gid] = as.value_or(std::pair{plain.uid, plain.gid});
            const int fd =
                ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0
                    ? ::open(folder.c_str(), O_RDONLY)
                    : -1;
            const char held = fd >= 0 && ::flock(fd, kind) == 0 ? 'y' : 'n';
            (void)::write(ready[1], &held, 1);
            char none = 0;
            (void)::read(release[0], &none, 1);  // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 'n';
        held_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~OthersFolderLock() {
        if (release_ >= 0) ::close(release_);
        if (pid_ > 0) (void)::waitpid(pid_, nullptr, 0);
    }
    OthersFolderLock(const OthersFolderLock&) = delete;
    OthersFolderLock& operator=(const OthersFolderLock&) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Another user who may only read the folder holds a lock on it, shared or
// not: the transaction goes on without waiting, since the lock it takes is
// a file no other user may open.
TEST(TransactionFolder, AnotherUsersLockOnTheFolderHoldsNoTransactionBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a process of another user";
    for (const int kind : {LOCK_SH, LOCK_EX}) {
        TempFolder folder;
        folder.write("a.csv", "old");
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        const OthersFolderLock other(folder.path(), kind);
        ASSERT_TRUE(other.held()) << "the other user's process could not lock the folder";
        bool waited = false;
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        // A wait ends the run at once rather than for good.
        lh.transactionWait = [&waited] {
            waited = true;
            throw std::runtime_error("waited");
        };
        const std::string out = lh.Run(kFolderScript);
        EXPECT_FALSE(waited) << (kind == LOCK_SH ? "shared" : "exclusive") << ": " << out;
        EXPECT_EQ(out, "went on\n\n");
        EXPECT_EQ(folder.read("a.csv"), kFolderNew);
    }
}

// What a run of the plain user reports, run in a process of its own that is
// that user through and through (as the other user's lock is another's),
// with temp as its temporary folder and no runtime folder: what body
// returns, or why the process ended without a word. (Root's, where
// plainUser is false.)
std::string asPlainUserAlone(const fs::path& temp, const std::function<std::string()>& body, bool plainUser = true) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(report[0]);
        const PlainUser plain = FindPlainUser();
        ::setenv("TMPDIR", temp.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        std::string text = "could not become the plain user";
        if (!plainUser || (::setgroups(0, nullptr) == 0 && ::setresgid(plain.gid, plain.gid, plain.gid) == 0 &&
                           ::setresuid(plain.uid, plain.uid, plain.uid) == 0)) {
            text = body();
        }
        (void)!::write(report[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    (void)::waitpid(child, &status, 0);
    return text.empty() ? "the run ended with status " + std::to_string(status) : text;
}

// A removable disk mounted for one user and opened to the others
// (allow_other) keeps no modes: the lock file in the folder shows 0755, so
// another user may open it and hold it. With another user holding it, the
// user's transaction goes on without waiting, the recovery of a transaction
// a killed run left too, and the user's own runs still take turns, whatever
// path they reach the folder by (a second mount of it), by a lock only the
// user may open, one file for the folder run after run.
TEST(TransactionFolder, AnotherUserHoldingALockFileTheMountShowsThemHoldsNoTransactionBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount a disk for another user";
    const PlainUser plain = FindPlainUser();
    const std::string ids = "uid=" + std::to_string(plain.uid) + ",gid=" + std::to_string(plain.gid);
    FuseMount mount(FuseKind::Exfat, ids + ",umask=022,allow_other");
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    TempFolder folder(mount.path());
    folder.write("a.csv", "old");
    TempFolder temp;
    ASSERT_EQ(::chown(temp.path().c_str(), plain.uid, plain.gid), 0);
    TempFolder runtime;
    ASSERT_EQ(::chown(runtime.path().c_str(), plain.uid, plain.gid), 0);
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    TempFolder second;
    ASSERT_EQ(::mount(mount.path().c_str(), second.path().c_str(), nullptr, MS_BIND, nullptr), 0) << errno;
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> unbind(
        &second.path(), [](const fs::path* at) { (void)::umount2(at->c_str(), MNT_DETACH); });
    const fs::path secondFolder = second.path() / folder.path().filename();
    const fs::path lock = folder.path() / ScriptFolder::kLockFile;

    // The first transaction makes the lock file, which shows what the
    // mount gives every file; a second one is killed in its commit, and
    // leaves its record.
    const auto transaction = [&] {
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        return lh.Run(kFolderScript);
    };
    const auto killedInItsCommit = [&] {
        const pid_t run = ::fork();
        if (run == 0) {
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.commitFault = [](std::string_view) -> int { ::_exit(0); };
            lh.Run(kFolderScript);
            ::_exit(3);
        }
        int status = 0;
        (void)::waitpid(run, &status, 0);
        return std::string(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "killed" : "not killed");
    };
    EXPECT_EQ(asPlainUserAlone(temp.path(), transaction), "went on\n\n");
    struct stat st {};
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
    ASSERT_NE(st.st_mode & 044, 0u) << "the mount keeps the lock's mode: nothing to show";
    folder.write("a.csv", "old");
    EXPECT_EQ(asPlainUserAlone(temp.path(), killedInItsCommit), "killed");
    const auto records = [&] {
        size_t found = 0;
        for (const auto& e : fs::directory_iterator(folder.path()))
            found += folderRecordName(e.path().filename().string());
        return found;
    };
    ASSERT_EQ(records(), 1u);

    const OthersFolderLock other(lock, LOCK_EX, std::pair{plain.uid + 1000, plain.gid + 1000});
    ASSERT_TRUE(other.held()) << "the other user could not lock the lock file";
    const std::string report = asPlainUserAlone(temp.path(), [&] {
        std::string text;
        {
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            text += "a run's start: " + lh.Run("echo \"next\"");
        }
        bool waited = false;
        {
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            // A wait ends the run at once rather than for as long as the
            // other user likes.
            lh.transactionWait = [&waited] {
                waited = true;
                throw std::runtime_error("waited");
            };
            text += "a transaction: " + lh.Run(kFolderScript);
        }
        text += std::string("waited: ") + (waited ? "yes" : "no") + "\n";
        // One run in a session (a runtime folder of its own), the other
        // without one, on the folder by the second mount.
        ScriptFolder first;
        ScriptFolder again;
        const bool opened = first.Open(folder.path().string()) && again.Open(secondFolder.string());
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        const bool taken = opened && first.TryLockTransactions(plain.uid);
        ::unsetenv("XDG_RUNTIME_DIR");
        const bool excluded = taken && !again.TryLockTransactions(plain.uid);
        first.UnlockTransactions();
        const bool handed = excluded && again.TryLockTransactions(plain.uid);
        text += std::string("the user's runs take turns: ") + (handed ? "yes" : "no") + "\n";
        return text;
    });
    EXPECT_EQ(report,
              "a run's start: next\n\n"
              "a transaction: went on\n\n"
              "waited: no\n"
              "the user's runs take turns: yes\n");
    EXPECT_EQ(records(), 0u) << "the killed run's transaction was not recovered";
    EXPECT_EQ(folder.read("a.csv"), kFolderNew);

    // The lock the user's runs took: one file of the user's alone, the same
    // for every run and either path.
    const fs::path own = temp.path() / ("vornic-" + std::to_string(plain.uid));
    std::vector<fs::path> locks;
    if (fs::is_directory(own)) {
        for (const auto& e : fs::directory_iterator(own)) locks.push_back(e.path());
    }
    ASSERT_EQ(locks.size(), 1u) << own;
    ASSERT_EQ(::lstat(locks.front().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, plain.uid);
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Root, whose files the mount shows as the user's, takes turns with
    // the user's runs by the user's lock, which it makes theirs where
    // none is there yet.
    TempFolder rootsTemp;
    const auto usersRunTakesIt = [&] {
        const pid_t run = ::fork();
        if (run == 0) {
            ScriptFolder theirs;
            ::_exit(::setgroups(0, nullptr) == 0 && ::setresgid(plain.gid, plain.gid, plain.gid) == 0 &&
                            ::setresuid(plain.uid, plain.uid, plain.uid) == 0 && theirs.Open(folder.path().string()) &&
                            theirs.TryLockTransactions(plain.uid)
                        ? 0
                        : 1);
        }
        int status = 0;
        (void)::waitpid(run, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_EQ(asPlainUserAlone(
                  rootsTemp.path(),
                  [&] {
                      ScriptFolder roots;
                      const bool taken = roots.Open(folder.path().string()) && roots.TryLockTransactions(plain.uid);
                      const bool excluded = taken && !usersRunTakesIt();
                      roots.UnlockTransactions();
                      const bool handed = excluded && usersRunTakesIt();
                      return std::string(taken ? "root took it" : "root did not take it") +
                             (excluded ? ", the user did not meanwhile" : "") + (handed ? ", then the user did" : "");
                  },
                  false),
              "root took it, the user did not meanwhile, then the user did");

    // Where the user has no folder of their own for that lock (another
    // user took its name first, or others may write in it), the
    // transaction is refused at once, saying why, and nothing is written.
    const struct {
        const char* label;
        uid_t owner;
        mode_t mode;
        const char* why;
    } taken[] = {
        {"another user's", plain.uid + 1000, 0700, "belongs to another user"},
        {"open to others", plain.uid, 0777, "is open to other users"},
    };
    for (const auto& c : taken) {
        TempFolder elsewhere;
        ASSERT_EQ(::chown(elsewhere.path().c_str(), plain.uid, plain.gid), 0);
        const fs::path squatted = elsewhere.path() / ("vornic-" + std::to_string(plain.uid));
        ASSERT_EQ(::mkdir(squatted.c_str(), c.mode), 0);
        ASSERT_EQ(::chmod(squatted.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(squatted.c_str(), c.owner, c.owner), 0);
        folder.write("a.csv", "old");
        const std::string out = asPlainUserAlone(elsewhere.path(), [&] {
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            lh.transactionWait = [] { throw std::runtime_error("waited"); };
            return lh.Run(kFolderScript);
        });
        EXPECT_EQ(out,
                  "{{error}}3 Error : Transaction not started: other users may open .vornic-lock in the "
                  "script's folder, and no folder of this user's alone can hold their own lock: "
                  "$XDG_RUNTIME_DIR names no folder; " +
                      squatted.string() + " " + c.why + "\n")
            << c.label;
        EXPECT_EQ(folder.read("a.csv"), "old") << c.label;
        EXPECT_TRUE(fs::is_empty(squatted)) << c.label;
    }
}

// What the lock file is: one of the user's, only theirs to open, made by
// the first transaction and left for the next, which takes it; neither a
// run's clean-up nor a recovery removes it.
TEST(TransactionFolder, TheLockIsAFileOnlyTheUserMayOpen) {
    TempFolder folder;
    folder.write("a.csv", "old");
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const fs::path lock = folder.path() / ScriptFolder::kLockFile;
    for (int run = 0; run < 2; ++run) {
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        EXPECT_EQ(lh.Run(kFolderScript), "went on\n\n") << run;
        struct stat st {};
        ASSERT_EQ(::lstat(lock.c_str(), &st), 0) << run;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_size, 0);
    }
    // A transaction's left-overs are recovered, and the lock file stays.
    folder.write(std::string(TransactionRecord::kPrefix) + "999999999-s0", "");
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    EXPECT_EQ(lh.Run("echo \"next\""), "next\n\n");
    EXPECT_EQ(RemoveStaleTemporaries(folder.path().string()), 0);
    EXPECT_EQ(folderEntries(folder), (std::set<std::string>{"a.csv", ScriptFolder::kLockFile}));
}

// A lock file that is not the user's own (a link, another user's file, a
// FIFO, a file with a second name, one that others may read) refuses the
// transaction at once, with why, and stays as it is: no run waits on what
// another user may hold for good.
TEST(TransactionFolder, ALockFileNotTheUsersOwnRefusesTheTransaction) {
    const PlainUser plain = FindPlainUser();
    TempFolder outside;
    outside.write("mine", "");
    ASSERT_EQ(::chmod((outside.path() / "mine").c_str(), 0600), 0);
    const struct {
        const char* label;
        std::function<void(const fs::path&)> make;
        bool rootOnly;
    } cases[] = {
        {"a link to a file of the user's", [&](const fs::path& p) { fs::create_symlink(outside.path() / "mine", p); },
         false},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
        {"a file with a second name",
         [](const fs::path& p) {
             std::ofstream(p.string() + "2").close();
             ASSERT_EQ(::chmod((p.string() + "2").c_str(), 0600), 0);
             fs::create_hard_link(p.string() + "2", p);
         },
         false},
        {"a file others may read",
         [](const fs::path& p) {
             std::ofstream(p).close();
             ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
         },
         false},
        {"another user's file",
         [&](const fs::path& p) {
             std::ofstream(p).close();
             ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
             ASSERT_EQ(::chown(p.c_str(), plain.uid, plain.gid), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.rootOnly && ::geteuid() != 0) continue;
        TempFolder folder;
        folder.write("a.csv", "old");
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        const fs::path lock = folder.path() / ScriptFolder::kLockFile;
        c.make(lock);
        struct stat before {};
        ASSERT_EQ(::lstat(lock.c_str(), &before), 0);
        const auto out = std::make_shared<std::string>();
        const std::string path = folder.currentpath();
        EXPECT_TRUE(testsupport::returnsInTime([out, path] {
            LineHandler lh;
            lh.currentpath = path;
            *out = lh.Run(kFolderScript);
        })) << c.label;
        EXPECT_NE(out->find("{{error}}3 Error : Transaction not started: .vornic-lock in the script's folder is not "
                            "this user's own lock file: left as it is\n"),
                  std::string::npos)
            << c.label << ": " << *out;
        EXPECT_EQ(folder.read("a.csv"), "old") << c.label;
        struct stat after {};
        ASSERT_EQ(::lstat(lock.c_str(), &after), 0) << c.label;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.label;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.label;
    }
}

// A removable disk mounted as a desktop mounts it keeps no modes: every
// file shows the bits of the mount's options, the lock file the run makes
// too. Such a folder takes transactions, run after run, and keeps only the
// lock; one that shows every file as everyone's takes none, and is left
// with nothing of the refused run's.
TEST(TransactionFolder, AMountThatKeepsNoModesTakesTransactionsWhereOnlyItsOwnerMayWrite) {
    const struct {
        const char* label;
        FuseKind kind;
        const char* options;
        bool refused;
    } cases[] = {
        {"exfat, umask=022", FuseKind::Exfat, "umask=022", false},
        {"exfat, files 0644", FuseKind::Exfat, "fmask=0133,dmask=0022", false},
        {"ntfs-3g without permissions, umask=022", FuseKind::Ntfs3g, "umask=022", false},
        {"exfat, umask=000", FuseKind::Exfat, "umask=000", true},
        {"ntfs-3g without permissions or a mask", FuseKind::Ntfs3g, "rw", true},
    };
    std::string skipped;
    for (const auto& c : cases) {
        FuseMount mount(c.kind, c.options);
        if (!mount.skipped().empty()) {
            skipped += std::string(c.label) + ": " + mount.skipped() + "; ";
            continue;
        }
        TempFolder folder(mount.path());
        folder.write("a.csv", "old");
        for (int run = 0; run < 2; ++run) {
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            const std::string out = lh.Run(kFolderScript);
            if (c.refused) {
                EXPECT_NE(out.find(kFolderRefused), std::string::npos) << c.label << ": " << out;
                EXPECT_EQ(folder.read("a.csv"), "old") << c.label;
                EXPECT_EQ(folderEntries(folder), std::set<std::string>{"a.csv"}) << c.label << " run " << run;
                continue;
            }
            EXPECT_EQ(out, "went on\n\n") << c.label << " run " << run;
            EXPECT_EQ(folder.read("a.csv"), kFolderNew) << c.label;
            EXPECT_EQ(folderEntries(folder), (std::set<std::string>{"a.csv", ScriptFolder::kLockFile}))
                << c.label << " run " << run;
            struct stat lock {};
            ASSERT_EQ(::lstat((folder.path() / ScriptFolder::kLockFile).c_str(), &lock), 0) << c.label;
            EXPECT_NE(lock.st_mode & 077, 0u) << c.label << ": the mount keeps the lock's mode";
            folder.write("a.csv", "old");
        }
    }
    if (skipped.size() > 0 && skipped.find("ntfs") != std::string::npos && skipped.find("exfat") != std::string::npos) {
        GTEST_SKIP() << skipped;
    }
    if (!skipped.empty()) std::cout << "skipped: " << skipped << "\n";
}

}  // namespace
}  // namespace vornic::test
