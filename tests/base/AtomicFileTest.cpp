// The one atomic file writer: it replaces or creates, a stopped write keeps
// the old file, failures leave nothing behind, permissions and links hold,
// what writing in place would refuse it refuses and what that would keep
// (owner, group, attributes, other hard links) it keeps, what is no regular
// file it refuses and keeps without ever waiting on it, a link where the
// caller checked none is refused, a new entry replaces a name (never what
// it leads to), a file in a folder that takes no new file is written in
// place, the temporary files of a killed writer (a dead PID) go while
// every other file stays, and a move to a free name on a mirror refuses a
// name another program takes in its moment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "FuseMount.h"
#include "HangCeiling.h"
#include "PlainUser.h"
#include "base/AtomicFile.h"
#include "base/Descriptor.h"
#include "base/FileMoves.h"
#include "base/RunControl.h"

namespace vornic {
namespace {

namespace fs = std::filesystem;

// A fresh folder of its own, removed with the object.
class Folder {
public:
    Folder() {
        static int serial = 0;
        path_ = fs::temp_directory_path() /
                ("vornic-atomic-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    std::string at(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path_ / name) << text; }
    std::string read(const std::string& name) const {
        std::stringstream s;
        s << std::ifstream(path_ / name).rdbuf();
        return s.str();
    }
    // Writes text under a name made of its own inode number: name(INO).
    template <class Name>
    std::string writeMarked(const Name& name, const std::string& text) const {
        write("unmarked", text);
        struct stat st {};
        EXPECT_EQ(::stat(at("unmarked").c_str(), &st), 0);
        const std::string marked = name(std::to_string(st.st_ino));
        fs::rename(at("unmarked"), at(marked));
        return marked;
    }
    std::set<std::string> names() const {
        std::set<std::string> all;
        for (const auto& e : fs::directory_iterator(path_)) all.insert(e.path().filename().string());
        return all;
    }

private:
    fs::path path_;
};

// The id of a process that has ended and been reaped.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Whether this process holds a file of folder open that has no name yet
// (the writer's temporary file, where the file system makes such files).
bool unnamedFileOpenIn(const Folder& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        const std::string to = fs::read_symlink(e.path(), ec).string();
        if (!ec && to.rfind(folder.at("#"), 0) == 0) return true;
    }
    return false;
}

TEST(WriteFileAtomically, ReplacesAndCreates) {
    Folder folder;
    WriteFileAtomically(folder.at("a.csv"), "one");
    EXPECT_EQ(folder.read("a.csv"), "one");
    WriteFileAtomically(folder.at("a.csv"), "");
    EXPECT_EQ(folder.read("a.csv"), "");
    EXPECT_EQ(folder.names(), std::set<std::string>{"a.csv"});
}

TEST(WriteFileAtomically, StoppedWriteKeepsTheOldFile) {
    Folder folder;
    folder.write("big.csv", "old");
    std::atomic<bool> stop{true};
    StopFlagScope scope(stop);
    // More than one slice, so the stop lands between two of them.
    const std::string text(9u << 20, 'x');
    EXPECT_THROW(WriteFileAtomically(folder.at("big.csv"), text), RunStopped);
    EXPECT_EQ(folder.read("big.csv"), "old");
    EXPECT_EQ(folder.names(), std::set<std::string>{"big.csv"}) << "the temporary file is gone";
}

TEST(WriteFileAtomically, FailuresRaiseTheErrorAndLeaveNothing) {
    Folder folder;
    fs::create_directories(folder.at("sub/inner"));
    const auto errorOf = [](const std::string& path) {
        try {
            WriteFileAtomically(path, "x");
        } catch (const std::system_error& e) {
            return e.code().value();
        }
        return 0;
    };
    EXPECT_EQ(errorOf(folder.at("no/a.csv")), ENOENT);
    EXPECT_NE(errorOf(folder.at("sub")), 0) << "a folder is not replaced";
    EXPECT_TRUE(fs::is_directory(folder.at("sub/inner")));
    EXPECT_EQ(folder.names(), std::set<std::string>{"sub"});
}

// A name as long as a folder takes (255 bytes), or nearly, leaves no room
// for a temporary name built on it whole: the file is written all the same,
// new or replaced, a stop leaves nothing behind, and a killed writer's
// temporary file of it (its name cut to fit) goes at the next write.
TEST(WriteFileAtomically, ANameAsLongAsTheFolderTakesIsWritten) {
    Folder folder;
    const std::string dead = std::to_string(deadPid());
    for (const size_t length : {size_t{240}, size_t{255}}) {
        // Two-byte characters: a cut may fall inside one.
        std::string name;
        while (name.size() + 2 <= length - 4) name += "\xc3\xa9";
        name.append(length - 4 - name.size(), 'n').append(".csv");
        ASSERT_EQ(name.size(), length);
        folder.writeMarked(
            [&](const std::string& inode) {
                const std::string tail = ".vornic-" + dead + "-" + inode;
                return "." + name.substr(0, 255 - 1 - tail.size()) + tail;
            },
            "left");

        WriteFileAtomically(folder.at(name), "new");
        EXPECT_EQ(folder.read(name), "new") << length;
        WriteFileAtomically(folder.at(name), "newer");
        EXPECT_EQ(folder.read(name), "newer") << length;
        {
            std::atomic<bool> stop{true};
            StopFlagScope scope(stop);
            EXPECT_THROW(WriteFileAtomically(folder.at(name), std::string(9u << 20, 'x')), RunStopped) << length;
        }
        EXPECT_EQ(folder.read(name), "newer") << length;
        EXPECT_EQ(folder.names(), std::set<std::string>{name}) << length << ": no temporary file stays";
        fs::remove(folder.at(name));
    }
}

TEST(WriteFileAtomically, PermissionsCarryOver) {
    Folder folder;
    folder.write("p.csv", "old");
    ::chmod(folder.at("p.csv").c_str(), 0640);
    WriteFileAtomically(folder.at("p.csv"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(folder.at("p.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const mode_t mask = ::umask(022);
    WriteFileAtomically(folder.at("fresh.csv"), "x");
    ::umask(mask);
    ASSERT_EQ(::stat(folder.at("fresh.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(WriteFileAtomically, ALinkKeepsPointingAtItsFile) {
    Folder folder;
    fs::create_directories(folder.at("real"));
    folder.write("real/b.csv", "old");
    // Two hops, one relative and one absolute.
    fs::create_symlink("real/b.csv", folder.at("hop.csv"));
    fs::create_symlink(folder.at("hop.csv"), folder.at("a.csv"));
    WriteFileAtomically(folder.at("a.csv"), "new");
    EXPECT_TRUE(fs::is_symlink(folder.at("a.csv")));
    EXPECT_TRUE(fs::is_symlink(folder.at("hop.csv")));
    EXPECT_EQ(folder.read("real/b.csv"), "new");
    EXPECT_EQ((std::set<std::string>{"real", "hop.csv", "a.csv"}), folder.names());

    // A link into nothing: the file it names is created.
    fs::create_symlink("real/c.csv", folder.at("c.csv"));
    WriteFileAtomically(folder.at("c.csv"), "c");
    EXPECT_TRUE(fs::is_symlink(folder.at("c.csv")));
    EXPECT_EQ(folder.read("real/c.csv"), "c");
}

// ---- what writing in place would refuse or keep ----

using Status = test::FileStatus;

Status statusOf(const std::string& path) {
    const std::optional<Status> status = test::FileStatusOf(path);
    EXPECT_TRUE(status) << path;
    return status.value_or(Status{});
}

// The errno a write raises, 0 when it succeeds.
int errorOf(const std::string& path, std::string_view text, AtPath at = AtPath::FollowLinks) {
    try {
        WriteFileAtomically(path, text, at);
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

// An extended attribute's value, or nothing.
std::optional<std::string> attributeOf(const std::string& path, const char* name) {
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) return std::nullopt;
    value.resize(static_cast<size_t>(n));
    return value;
}

// An access list in the kernel's form: user rw-, user 4242 rw-, group r--,
// mask rw-, other ---.
std::string accessListGivingUser4242ReadWrite() {
    std::string acl;
    const auto put16 = [&acl](uint16_t v) { acl.append({char(v & 0xff), char(v >> 8)}); };
    const auto put32 = [&acl](uint32_t v) {
        for (int i = 0; i < 4; ++i) acl.push_back(char((v >> (8 * i)) & 0xff));
    };
    put32(2);  // the version
    const struct {
        uint16_t tag, perm;
        uint32_t id;
    } entries[] = {{0x01, 6, ~0u}, {0x02, 6, 4242}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
    for (const auto& e : entries) {
        put16(e.tag);
        put16(e.perm);
        put32(e.id);
    }
    return acl;
}

// A folder of a user who is not root, with files of theirs in it.
class WriteAsPlainUser : public ::testing::Test {
protected:
    void SetUp() override { user.own(folder.at("")); }
    // A file of the user's (of group group when given).
    std::string file(const std::string& name, const std::string& text, mode_t mode,
                     std::optional<gid_t> group = {}) const {
        folder.write(name, text);
        user.own(folder.at(name), group);
        ::chmod(folder.at(name).c_str(), mode);
        return folder.at(name);
    }

    Folder folder;
    const test::PlainUser user = test::FindPlainUser();
};

#define AS_PLAIN_USER(user)              \
    test::AsPlainUser asPlainUser(user); \
    if (!asPlainUser.ok()) GTEST_SKIP() << "this system refuses root the ids of a plain user"

// Writing in place would open the file for writing and fail: a file the
// user may not write (read-only, or another's) is refused with the error
// that open gives, and stays as it was, owner and all.
TEST_F(WriteAsPlainUser, AFileTheUserMayNotWriteIsRefusedAndKept) {
    struct Case {
        const char* what;
        std::string path;
    };
    std::vector<Case> cases{{"read-only", file("ro.csv", "old", 0444)}};
    // Another name of a read-only file: refused before its text is touched.
    fs::create_hard_link(folder.at("ro.csv"), folder.at("ro-link.csv"));
    cases.push_back({"read-only with a second link", folder.at("ro-link.csv")});
    if (user.canGiveFilesAway()) {
        folder.write("roots.csv", "old");  // root's, as root made it
        ::chmod(folder.at("roots.csv").c_str(), 0644);
        cases.push_back({"root's", folder.at("roots.csv")});
    }
    std::vector<Status> before;
    for (const Case& c : cases) before.push_back(statusOf(c.path));
    const std::set<std::string> names = folder.names();
    {
        AS_PLAIN_USER(user);
        for (const Case& c : cases) EXPECT_EQ(errorOf(c.path, "new"), EACCES) << c.what;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Status after = statusOf(cases[i].path);
        EXPECT_EQ(folder.read(fs::path(cases[i].path).filename().string()), "old") << cases[i].what;
        EXPECT_EQ(after.uid, before[i].uid) << cases[i].what;
        EXPECT_EQ(after.gid, before[i].gid) << cases[i].what;
        EXPECT_EQ(after.mode, before[i].mode) << cases[i].what;
        EXPECT_EQ(after.inode, before[i].inode) << cases[i].what;
        EXPECT_EQ(after.links, before[i].links) << cases[i].what;
    }
    EXPECT_EQ(folder.names(), names) << "no temporary file stays";
}

// The ordinary case: a file of the user's is replaced by a new one (the
// old one stays whole until the rename), which keeps the permission bits,
// the extended attributes and the access list of the old one.
TEST_F(WriteAsPlainUser, AnOrdinaryFileIsReplacedByANewOneThatKeepsItsAttributes) {
    const std::string path = file("a.csv", "an older and longer text", 0640);
    const bool attributes = ::setxattr(path.c_str(), "user.vornic", "kept", 4, 0) == 0;
    const std::string acl = accessListGivingUser4242ReadWrite();
    const bool accessList = ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const Status before = statusOf(path);
    {
        AS_PLAIN_USER(user);
        EXPECT_EQ(errorOf(path, "new"), 0);
    }
    const Status after = statusOf(path);
    EXPECT_EQ(folder.read("a.csv"), "new");
    EXPECT_NE(after.inode, before.inode) << "a new file took the name";
    EXPECT_EQ(after.uid, user.uid);
    EXPECT_EQ(after.gid, user.gid);
    EXPECT_EQ(after.mode, before.mode);
    if (attributes) {
        EXPECT_EQ(attributeOf(path, "user.vornic"), "kept");
    }
    if (accessList) {
        EXPECT_EQ(attributeOf(path, "system.posix_acl_access"), acl);
    }
    EXPECT_EQ(folder.names(), std::set<std::string>{"a.csv"});
}

// A user may give a file of theirs any group they belong to: the new file
// gets the old one's. A group they are not in cannot be given to a new
// file, so that file is written in place, as its group stays.
TEST_F(WriteAsPlainUser, TheGroupIsKeptWhereTheUserMayGiveIt) {
    if (!user.otherGroup) GTEST_SKIP() << "this user belongs to no second group";
    const std::string theirs = file("g.csv", "old", 0660, *user.otherGroup);
    std::optional<std::string> notTheirs;
    if (user.canGiveFilesAway()) notTheirs = file("root-group.csv", "old", 0664, gid_t{0});
    {
        AS_PLAIN_USER(user);
        EXPECT_EQ(errorOf(theirs, "new"), 0);
        if (notTheirs) {
            EXPECT_EQ(errorOf(*notTheirs, "new"), 0);
        }
    }
    EXPECT_EQ(folder.read("g.csv"), "new");
    EXPECT_EQ(statusOf(theirs).gid, *user.otherGroup);
    EXPECT_EQ(statusOf(theirs).uid, user.uid);
    EXPECT_EQ(statusOf(theirs).mode, 0660u);
    if (notTheirs) {
        // Written in place: the group the writer could not give stays.
        EXPECT_EQ(folder.read("root-group.csv"), "new");
        EXPECT_EQ(statusOf(*notTheirs).gid, gid_t{0});
    }
}

// A file of another user that this one may write (through its group, or
// as anyone may): writing in place would leave it theirs, and so does the
// writer, as a new file could only be the writer's.
TEST_F(WriteAsPlainUser, AWritableFileOfAnotherUserStaysTheirs) {
    if (!user.canGiveFilesAway()) GTEST_SKIP() << "no file of another user can be made here";
    const struct {
        const char* name;
        gid_t group;
        mode_t mode;
    } cases[] = {{"group.csv", *user.otherGroup, 0664}, {"all.csv", 0, 0666}};
    std::vector<Status> before;
    for (const auto& c : cases) {
        folder.write(c.name, "an older and longer text");  // root's, as root made it
        ASSERT_EQ(::chown(folder.at(c.name).c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(folder.at(c.name).c_str(), c.mode), 0);
        before.push_back(statusOf(folder.at(c.name)));
    }
    {
        AS_PLAIN_USER(user);
        for (const auto& c : cases) EXPECT_EQ(errorOf(folder.at(c.name), "new"), 0) << c.name;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Status after = statusOf(folder.at(cases[i].name));
        EXPECT_EQ(folder.read(cases[i].name), "new") << cases[i].name;
        EXPECT_EQ(after.uid, 0u) << cases[i].name;
        EXPECT_EQ(after.gid, before[i].gid) << cases[i].name;
        EXPECT_EQ(after.mode, before[i].mode) << cases[i].name;
        EXPECT_EQ(after.inode, before[i].inode) << cases[i].name;
    }
    EXPECT_EQ(folder.names(), (std::set<std::string>{"group.csv", "all.csv"}));
}

// Root writing another user's file leaves it theirs, with its group and
// every permission bit (set-id bits too, which a change of owner clears).
TEST(WriteFileAtomically, RootKeepsTheOwnerAndGroupOfAnotherUsersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can write a file of another user";
    Folder folder;
    folder.write("theirs.csv", "old");
    ASSERT_EQ(::chown(folder.at("theirs.csv").c_str(), 65534, 65533), 0);
    ASSERT_EQ(::chmod(folder.at("theirs.csv").c_str(), 06750), 0);
    WriteFileAtomically(folder.at("theirs.csv"), "new");
    const Status after = statusOf(folder.at("theirs.csv"));
    EXPECT_EQ(folder.read("theirs.csv"), "new");
    EXPECT_EQ(after.uid, 65534u);
    EXPECT_EQ(after.gid, 65533u);
    EXPECT_EQ(after.mode, 06750u);
}

// A file with other hard links is written in place: every name reads the
// new text, the link count stays. A stop before the write leaves it whole.
TEST(WriteFileAtomically, HardLinksKeepSharingTheirFile) {
    Folder folder;
    folder.write("a.csv", "an older and longer text");
    ::chmod(folder.at("a.csv").c_str(), 0640);
    fs::create_hard_link(folder.at("a.csv"), folder.at("b.csv"));
    const Status before = statusOf(folder.at("a.csv"));
    {
        std::atomic<bool> stop{true};
        StopFlagScope scope(stop);
        EXPECT_THROW(WriteFileAtomically(folder.at("b.csv"), "stopped"), RunStopped);
    }
    EXPECT_EQ(folder.read("a.csv"), "an older and longer text");
    WriteFileAtomically(folder.at("b.csv"), "new");
    const Status after = statusOf(folder.at("a.csv"));
    EXPECT_EQ(folder.read("a.csv"), "new");
    EXPECT_EQ(folder.read("b.csv"), "new");
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.links, 2u);
    EXPECT_EQ(after.mode, 0640u);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.csv", "b.csv"}));
}

// A failure part way through writing a file in place (a second slice, the
// cut, the fsync; an I/O error or a full disk) puts the old text back
// before the error is raised: both names of a file of two links hold the
// whole old text, shorter or longer than the new one, and the error is the
// one that cut the write short. The descriptor is open for writing only,
// as the writer and a transaction open their targets.
TEST(WriteInPlace, AFailurePartWayPutsTheOldTextBackAndRaisesItsError) {
    struct Failing {
        const char* call;
        int nth;  // the failing one among the calls of that name
    };
    const Failing failings[] = {{"pwrite", 2}, {"ftruncate", 1}, {"fsync", 1}};
    const std::string text(size_t{5} << 20, 'n');  // more than one slice of the writer's
    const std::string olds[] = {"id,text\n1,the old text\n", std::string(size_t{6} << 20, 'o') + "end"};
    for (const Failing& failing : failings) {
        for (const int err : {EIO, ENOSPC}) {
            for (const std::string& old : olds) {
                const std::string label = std::string(failing.call) + " #" + std::to_string(failing.nth) +
                                          " failing (" + std::strerror(err) + "), an old text of " +
                                          std::to_string(old.size()) + " bytes";
                Folder folder;
                folder.write("a.csv", old);
                fs::create_hard_link(folder.at("a.csv"), folder.at("b.csv"));
                const int fd = ::open(folder.at("a.csv").c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0) << label;
                int seen = 0;
                bool failed = false;
                const FileCallFault fault = [&](std::string_view call) {
                    if (call != failing.call || ++seen != failing.nth) return 0;
                    failed = true;
                    return err;
                };
                int raised = 0;
                try {
                    WriteInPlace(fd, text, fault);
                } catch (const std::system_error& e) {
                    raised = e.code().value();
                }
                ::close(fd);
                EXPECT_TRUE(failed) << label << ": the call was never made";
                EXPECT_EQ(raised, err) << label;
                for (const char* name : {"a.csv", "b.csv"}) {
                    const std::string now = folder.read(name);
                    EXPECT_TRUE(now == old) << label << ": " << name << " holds " << now.size() << " bytes, "
                                            << std::count(now.begin(), now.end(), 'n') << " of them new";
                }
                EXPECT_EQ(folder.names(), (std::set<std::string>{"a.csv", "b.csv"})) << label;
            }
        }
    }
}

// A write in place given the stamp of the caller's last look, where
// another program rewrites the file (truncates it and writes its own
// text) just before it begins or at any of its calls: it stops there,
// raises WrittenMeanwhile (begun once a byte of its own was written), and
// neither writes over nor cuts that text, nor puts its old text back over
// it. With no other program it writes the text whole and returns the
// stamp the file then bears; a call that fails still puts the old text
// back.
TEST(WriteInPlace, ACheckedWriteStopsWhereAnotherProgramWroteTheFile) {
    const std::string text(size_t{5} << 20, 'n');  // two slices of the writer's
    const std::string theirs = "their text";
    for (int k = -1;; ++k) {
        const std::string label = k < 0 ? "rewritten before the write" : "rewritten at call " + std::to_string(k);
        Folder folder;
        folder.write("a.csv", "id,text\n1,the old text\n");
        fs::create_hard_link(folder.at("a.csv"), folder.at("b.csv"));
        const int fd = ::open(folder.at("a.csv").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << label;
        const FileStamp looked = FileStamp::Of(fd);
        const auto rewrite = [&] { std::ofstream(folder.at("a.csv"), std::ios::binary | std::ios::trunc) << theirs; };
        if (k < 0) rewrite();
        std::string calls;
        const FileCallFault fault = [&, n = 0](std::string_view call) mutable {
            calls.append(" ").append(call);
            if (n++ == k) rewrite();
            return 0;
        };
        std::optional<bool> begun;
        FileStamp left;
        try {
            left = WriteInPlaceChecked(fd, text, looked, fault);
        } catch (const WrittenMeanwhile& e) {
            begun = e.begun();
        }
        ::close(fd);
        if (!begun && k >= 0 && folder.read("a.csv") == text) {
            // Every call was tried: the write went through whole.
            EXPECT_EQ(calls, " pwrite pwrite ftruncate fsync");
            EXPECT_EQ(left, FileStamp::At(AT_FDCWD, folder.at("a.csv")));
            break;
        }
        ASSERT_TRUE(begun.has_value()) << label << ":" << calls;
        EXPECT_EQ(*begun, k > 0) << label << ":" << calls;
        EXPECT_EQ(folder.read("a.csv"), theirs) << label << ":" << calls;
        EXPECT_TRUE(fs::equivalent(folder.at("a.csv"), folder.at("b.csv"))) << label;
        EXPECT_EQ(folder.names(), (std::set<std::string>{"a.csv", "b.csv"})) << label;
        ASSERT_LT(k, 10) << "the write never ended";
    }
    Folder folder;
    folder.write("a.csv", "old");
    const int fd = ::open(folder.at("a.csv").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int raised = 0;
    try {
        (void)WriteInPlaceChecked(fd, text, FileStamp::Of(fd),
                                  [](std::string_view call) { return call == "ftruncate" ? EIO : 0; });
    } catch (const std::system_error& e) {
        raised = e.code().value();
    }
    ::close(fd);
    EXPECT_EQ(raised, EIO);
    EXPECT_EQ(folder.read("a.csv"), "old") << "a failed call with no other writer: put back";
}

// A checked write in place where another program writes over the file's
// start without truncating it, after the write's own bytes, at its cut or
// at its sync, in the same tick of the file system's clock (its time put
// back as it was): the file's size and stamp are the ones the write's own
// look took, and only its bytes tell it. The write raises
// WrittenMeanwhile (begun), and neither cuts that program's text nor
// takes it for its own.
TEST(WriteInPlace, ACheckedWriteTellsAnotherProgramsBytesOfItsOwnStampFromItsOwn) {
    const std::string old = "id,text\n1,the old text\n";
    const std::string text = "id,text\n1,new\n";
    const std::string theirs = "their text";
    const struct {
        const char* at;
        std::string holds;
    } cases[] = {
        {"ftruncate", theirs + (text + old.substr(text.size())).substr(theirs.size())},
        {"fsync", theirs + text.substr(theirs.size())},
    };
    for (const auto& c : cases) {
        Folder folder;
        folder.write("a.csv", old);
        fs::create_hard_link(folder.at("a.csv"), folder.at("b.csv"));
        const int fd = ::open(folder.at("a.csv").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.at;
        const FileCallFault fault = [&](std::string_view call) {
            if (call != c.at) return 0;
            const int theirFd = ::open(folder.at("a.csv").c_str(), O_WRONLY | O_CLOEXEC);
            struct stat st {};
            EXPECT_EQ(::fstat(theirFd, &st), 0);
            EXPECT_EQ(::write(theirFd, theirs.data(), theirs.size()), static_cast<ssize_t>(theirs.size()));
            const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
            EXPECT_EQ(::futimens(theirFd, times), 0);
            ::close(theirFd);
            return 0;
        };
        std::optional<bool> begun;
        try {
            (void)WriteInPlaceChecked(fd, text, FileStamp::Of(fd), fault);
        } catch (const WrittenMeanwhile& e) {
            begun = e.begun();
        }
        ::close(fd);
        EXPECT_EQ(begun, std::optional<bool>(true)) << c.at;
        EXPECT_EQ(folder.read("a.csv"), c.holds) << c.at;
        EXPECT_TRUE(fs::equivalent(folder.at("a.csv"), folder.at("b.csv"))) << c.at;
    }
}

// RemoveIfSame given a stamp removes the file only in that stamp: one
// appended to through a descriptor held from before, just before any of
// its calls (on a file system with renames that take flags, and on one
// without, where it moves the file aside by a link), stays under its name
// with every byte, and kStampChanged says so. Given no stamp, or the
// file's own, it is removed as before.
TEST(RemoveIfSame, AFileWrittenSinceItsStampWasTakenStays) {
    for (const FileSystemLacks lacks : {FileSystemLacks{}, FileSystemLacks{true, false}}) {
        const std::string sys = lacks.renameFlags ? "no rename flags" : "local";
        for (int k = 0;; ++k) {
            const std::string label = sys + ": appended at call " + std::to_string(k);
            Folder folder;
            folder.write("old.csv", "old");
            const int held = ::open(folder.at("old.csv").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(held, 0);
            const Descriptor dir(::open(folder.at(".").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            const FileIdentity id = FileIdentity::At(dir.get(), "old.csv");
            const FileStamp stamp = FileStamp::At(dir.get(), "old.csv");
            bool appended = false;
            std::string calls;
            SetFileSystemLacks(lacks);
            const int err = RemoveIfSame(
                dir.get(), "old.csv", id,
                [&, n = 0](std::string_view call) mutable {
                    calls.append(" ").append(call);
                    if (n++ == k) appended = ::write(held, "+appended", 9) == 9;
                    return 0;
                },
                stamp);
            SetFileSystemLacks({});
            ::close(held);
            if (!appended) {
                EXPECT_EQ(err, 0) << label << ":" << calls;
                EXPECT_EQ(folder.names(), std::set<std::string>{}) << label << ": nothing written, removed";
                EXPECT_GT(k, 1) << label << ": a move aside and a removal";
                break;
            }
            EXPECT_EQ(err, kStampChanged) << label << ":" << calls;
            EXPECT_EQ(folder.names(), std::set<std::string>{"old.csv"}) << label << ":" << calls;
            EXPECT_EQ(folder.read("old.csv"), "old+appended") << label << ":" << calls;
            ASSERT_LT(k, 10) << "the removal never ended";
        }
    }
    // By identity alone, or in the stamp it bears: removed.
    for (const bool stamped : {false, true}) {
        Folder folder;
        folder.write("old.csv", "old");
        const Descriptor dir(::open(folder.at(".").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const FileStamp stamp = stamped ? FileStamp::At(dir.get(), "old.csv") : FileStamp{};
        if (!stamped) folder.write("old.csv", "old, and written since");
        EXPECT_EQ(RemoveIfSame(dir.get(), "old.csv", FileIdentity::At(dir.get(), "old.csv"), {}, stamp), 0);
        EXPECT_EQ(folder.names(), std::set<std::string>{}) << (stamped ? "in its stamp" : "no stamp given");
    }
}

// A file of two links that the user may write but not read: its old text
// could not be put back, so writing it in place is refused before a byte
// changes, with the error of reading it.
TEST_F(WriteAsPlainUser, AFileInPlaceThatCannotBeReadIsRefusedAndKept) {
    const std::string path = file("wo.csv", "old", 0200);
    fs::create_hard_link(path, folder.at("wo-link.csv"));
    const std::set<std::string> names = folder.names();
    {
        AS_PLAIN_USER(user);
        EXPECT_EQ(errorOf(path, "new"), EACCES);
    }
    // Readable again to look at it, whoever the test runs as.
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(folder.read("wo-link.csv"), "old");
    EXPECT_EQ(folder.names(), names) << "no temporary file stays";
}

// ---- what is no regular file ----

// The error with which ReplaceFileWith refuses, 0 when it does not.
int replaceErrorOf(const std::string& path, const std::string& from) {
    try {
        ReplaceFileWith(path, from);
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

// The type bits of what is at path (a link not followed), 0 when nothing.
mode_t typeAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A FIFO, a socket, a device node, a folder and a link loop are refused by
// every road with an error that says why, and stay what they were: none is
// replaced by a plain file, none is written into, none makes the writer wait.
TEST(WriteFileAtomically, WhatIsNoRegularFileIsRefusedAndKept) {
    Folder folder;
    folder.write("from.csv", "new");
    const struct {
        const char* name;
        int error;
        std::function<bool(const std::string&)> make;
    } cases[] = {
        {"fifo.csv", EPERM, [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }},
        {"socket.csv", EPERM,
         [](const std::string& p) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (p.size() >= sizeof address.sun_path) return false;
             p.copy(address.sun_path, p.size());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             if (fd >= 0) ::close(fd);
             return bound;
         }},
        // The device that discards what is written to it: root only, and
        // not in every container.
        {"null.csv", EPERM,
         [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
        {"folder.csv", EISDIR, [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; }},
        {"loop.csv", ELOOP,
         [&folder](const std::string& p) {
             return ::symlink("loop2.csv", p.c_str()) == 0 &&
                    ::symlink("loop.csv", folder.at("loop2.csv").c_str()) == 0;
         }},
    };
    for (const auto& c : cases) {
        const std::string path = folder.at(c.name);
        if (!c.make(path)) {
            std::cout << "skipped " << c.name << ": " << std::strerror(errno) << "\n";
            continue;
        }
        const mode_t type = typeAt(path);
        const std::set<std::string> names = folder.names();
        // Each road on a thread of its own, so that a writer that waits
        // fails the test instead of stalling it.
        const auto road = [&](const char* what, std::function<int()> call) {
            auto result = std::make_shared<std::atomic<int>>(-1);
            EXPECT_TRUE(testsupport::returnsInTime([result, call] { *result = call(); })) << c.name << " " << what;
            EXPECT_EQ(*result, c.error) << c.name << " " << what;
        };
        road("written", [path] { return errorOf(path, "new"); });
        road("refusal", [path] { return WriteRefusal(path); });
        road("replaced", [path, from = folder.at("from.csv")] { return replaceErrorOf(path, from); });
        EXPECT_EQ(typeAt(path), type) << c.name << " is what it was";
        EXPECT_EQ(folder.names(), names) << c.name << ": nothing left, nothing taken";
    }
    EXPECT_EQ(folder.read("from.csv"), "new");
}

// What is put in the file's place while the text is being written (after
// the check, before the temporary file takes the name) is not replaced
// either: a FIFO, a device node or a link swapped in stays, on each road,
// a file that was there or none. (Should the swap come after the write,
// the test finds the same; it never finds a plain file where it put none.)
TEST(WriteFileAtomically, WhatIsSwappedInDuringTheWriteIsNotReplaced) {
    Folder folder;
    struct Road {
        const char* name;
        AtPath at;
        bool there;  // a file was there at the check
        std::function<bool(const std::string&)> make;
    };
    const auto fifo = [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; };
    const auto link = [](const std::string& p) { return ::symlink("elsewhere.csv", p.c_str()) == 0; };
    const Road roads[] = {
        {"fifo-there.csv", AtPath::FollowLinks, true, fifo},
        {"fifo-new.csv", AtPath::FollowLinks, false, fifo},
        {"fifo-checked.csv", AtPath::RefuseLink, true, fifo},
        {"fifo-entry.csv", AtPath::NewEntry, true, fifo},
        {"link-checked.csv", AtPath::RefuseLink, true, link},
        {"null.csv", AtPath::FollowLinks, true,
         [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
    };
    // Large enough that the writer is still at it when its temporary file
    // is seen (and, were it not, the road proves nothing but fails no more).
    const std::string text(64u << 20, 'x');
    for (const Road& road : roads) {
        const std::string path = folder.at(road.name);
        if (road.there) folder.write(road.name, "old");
        const std::string swapped = folder.at("swapped");
        if (!road.make(swapped)) {
            std::cout << "skipped " << road.name << ": " << std::strerror(errno) << "\n";
            fs::remove(path);
            continue;
        }
        const mode_t type = typeAt(swapped);
        const std::set<std::string> before = folder.names();
        std::atomic<bool> written{false};
        bool swappedIn = false;
        std::thread swapper([&] {
            // The moment a temporary file shows, the node takes the name.
            EXPECT_TRUE(testsupport::pollUntil(
                [&] { return written || folder.names().size() > before.size() || unnamedFileOpenIn(folder); }));
            swappedIn = !written && ::rename(swapped.c_str(), path.c_str()) == 0;
        });
        int error = 0;
        try {
            WriteFileAtomically(path, text, road.at);
        } catch (const std::system_error& e) {
            error = e.code().value();
        }
        written = true;
        swapper.join();
        if (!swappedIn) {
            std::cout << "skipped " << road.name << ": written before the swap\n";
            fs::remove(path);
            fs::remove(swapped);
            continue;
        }
        EXPECT_EQ(typeAt(path), type) << road.name << " was replaced (error " << error << ")";
        std::set<std::string> names = before;
        names.erase("swapped");
        names.insert(road.name);
        // (A temporary file this large is removed on a thread of its own.)
        EXPECT_TRUE(testsupport::pollUntil([&] { return folder.names() == names; }))
            << road.name << ": a temporary file stays";
        fs::remove(path);
    }
}

// A path its caller resolved and checked is written as it is: a link found
// there (put there since the check) is refused by every road, never
// followed, whether it leads to a file or to nothing.
TEST(WriteFileAtomically, ALinkWhereNoneWasCheckedIsRefused) {
    Folder folder;
    folder.write("a.csv", "old");
    folder.write("from.csv", "new");
    fs::create_symlink("a.csv", folder.at("link.csv"));
    fs::create_symlink("gone.csv", folder.at("dangling.csv"));
    const std::set<std::string> names = folder.names();
    for (const char* name : {"link.csv", "dangling.csv"}) {
        const std::string path = folder.at(name);
        EXPECT_EQ(errorOf(path, "new", AtPath::RefuseLink), ELOOP) << name;
        EXPECT_EQ(WriteRefusal(path, AtPath::RefuseLink), ELOOP) << name;
        try {
            ReplaceFileWith(path, folder.at("from.csv"), AtPath::RefuseLink);
            ADD_FAILURE() << name << " replaced";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ELOOP) << name;
        }
    }
    EXPECT_EQ(folder.names(), names);
    EXPECT_EQ(folder.read("a.csv"), "old");
    // The file itself is written as ever.
    WriteFileAtomically(folder.at("a.csv"), "new", AtPath::RefuseLink);
    EXPECT_EQ(folder.read("a.csv"), "new");
}

// A new entry replaces what has the name, a link or a second hard link,
// never what it leads to or shares; a folder or what is no regular file
// there is refused and kept.
TEST(WriteFileAtomically, ANewEntryReplacesTheNameNotWhatItLeadsTo) {
    Folder folder;
    folder.write("a.csv", "old");
    fs::create_symlink("a.csv", folder.at("tmp-link.csv"));
    fs::create_hard_link(folder.at("a.csv"), folder.at("tmp-hard.csv"));
    fs::create_symlink("gone.csv", folder.at("tmp-gone.csv"));
    fs::create_symlink("tmp-loop.csv", folder.at("tmp-loop.csv"));
    for (const char* name : {"tmp-link.csv", "tmp-hard.csv", "tmp-gone.csv", "tmp-loop.csv", "tmp-new.csv"}) {
        EXPECT_EQ(WriteRefusal(folder.at(name), AtPath::NewEntry), 0) << name;
        WriteFileAtomically(folder.at(name), name, AtPath::NewEntry);
        EXPECT_EQ(typeAt(folder.at(name)), mode_t{S_IFREG}) << name;
        EXPECT_EQ(folder.read(name), name);
    }
    EXPECT_EQ(folder.read("a.csv"), "old");
    EXPECT_EQ(statusOf(folder.at("a.csv")).links, 1u);
    EXPECT_FALSE(fs::exists(folder.at("gone.csv")));
    fs::create_directories(folder.at("tmp-dir.csv"));
    ASSERT_EQ(::mkfifo(folder.at("tmp-fifo.csv").c_str(), 0666), 0);
    EXPECT_EQ(errorOf(folder.at("tmp-dir.csv"), "x", AtPath::NewEntry), EISDIR);
    EXPECT_EQ(errorOf(folder.at("tmp-fifo.csv"), "x", AtPath::NewEntry), EPERM);
    EXPECT_EQ(typeAt(folder.at("tmp-fifo.csv")), mode_t{S_IFIFO});
}

// A FIFO in the place of the replacing file (a transaction's temporary file
// swapped for one) is refused at once: opening it to read would wait for a
// writer that never comes.
TEST(ReplaceFileWith, AFifoToReplaceWithIsRefusedWithoutWaiting) {
    Folder folder;
    folder.write("a.csv", "old");
    ASSERT_EQ(::mkfifo(folder.at("tmp-a.csv").c_str(), 0666), 0);
    auto result = std::make_shared<std::atomic<int>>(-1);
    EXPECT_TRUE(testsupport::returnsInTime(
        [result, path = folder.at("a.csv"), from = folder.at("tmp-a.csv")] { *result = replaceErrorOf(path, from); }));
    EXPECT_EQ(*result, EPERM);
    EXPECT_EQ(folder.read("a.csv"), "old");
    EXPECT_EQ(typeAt(folder.at("tmp-a.csv")), mode_t{S_IFIFO});
}

// What a racer swaps in at the target's name while a replacing file is put
// in its place (a FIFO exchanged with the file, back and forth) is never
// replaced: the commit's road keeps the writer's guarantee. A bounded
// number of tries; afterwards the FIFO is still there under one of the
// two names.
TEST(ReplaceFileWith, AFifoSwappedInAtTheTargetIsNotReplaced) {
    Folder folder;
    folder.write("b.csv", "old");
    ASSERT_EQ(::mkfifo(folder.at("b.fifo").c_str(), 0666), 0);
    std::atomic<bool> done{false};
    std::thread racer([&] {
        while (!done) {
            ::renameat2(AT_FDCWD, folder.at("b.csv").c_str(), AT_FDCWD, folder.at("b.fifo").c_str(), RENAME_EXCHANGE);
        }
    });
    int replaced = 0;
    for (int i = 0; i < 2000; ++i) {
        // A name of its own each time: a refused try may leave what it
        // took from the target under the replacing file's name.
        const std::string from = "from-" + std::to_string(i);
        folder.write(from, "new");
        replaced += replaceErrorOf(folder.at("b.csv"), folder.at(from)) == 0 ? 1 : 0;
    }
    done = true;
    racer.join();
    EXPECT_GT(replaced, 0);
    int fifos = 0;
    for (const std::string& name : folder.names()) fifos += typeAt(folder.at(name)) == S_IFIFO ? 1 : 0;
    EXPECT_EQ(fifos, 1) << "the FIFO was replaced";
}

// A target removed while its new text is being written (after the check,
// before the new file takes the name) is made anew with that text, on each
// road, not lost with an error.
TEST(WriteFileAtomically, ATargetRemovedDuringTheWriteIsMadeAnew) {
    Folder folder;
    // Large enough that the writer is still at it when its temporary file
    // is seen (and, were it not, the road proves nothing but fails no more).
    const std::string text(64u << 20, 'x');
    for (const AtPath at : {AtPath::FollowLinks, AtPath::RefuseLink}) {
        folder.write("a.csv", "old");
        const std::set<std::string> before = folder.names();
        std::atomic<bool> written{false};
        bool removed = false;
        std::thread remover([&] {
            EXPECT_TRUE(testsupport::pollUntil(
                [&] { return written || folder.names().size() > before.size() || unnamedFileOpenIn(folder); }));
            removed = !written && ::unlink(folder.at("a.csv").c_str()) == 0;
        });
        int error = 0;
        try {
            WriteFileAtomically(folder.at("a.csv"), text, at);
        } catch (const std::system_error& e) {
            error = e.code().value();
        }
        written = true;
        remover.join();
        if (!removed) {
            std::cout << "skipped a road: written before the removal\n";
            continue;
        }
        EXPECT_EQ(error, 0) << std::strerror(error);
        EXPECT_EQ(fs::file_size(folder.at("a.csv")), text.size());
        EXPECT_TRUE(testsupport::pollUntil([&] { return folder.names() == before; })) << "a temporary file stays";
    }
}

// ---- a folder that takes no new file ----

// Where the temporary file cannot be made beside the target (a folder
// read-only for the user, or another's), a file there that the user may
// write is written in place, as writing in place would; a new file there is
// refused as it would be. Nothing is left behind.
TEST_F(WriteAsPlainUser, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    fs::create_directories(folder.at("ro"));
    user.own(folder.at("ro"));
    std::vector<std::string> files{file("ro/mine.csv", "an older and longer text", 0644),
                                   file("ro/replaced.csv", "an older and longer text", 0644)};
    folder.write("from.csv", "new");
    user.own(folder.at("from.csv"));
    if (user.canGiveFilesAway()) {
        // Root's folder and root's file that anyone may write.
        fs::create_directories(folder.at("roots"));
        folder.write("roots/all.csv", "an older and longer text");
        ::chmod(folder.at("roots/all.csv").c_str(), 0666);
        files.push_back(folder.at("roots/all.csv"));
    }
    ::chmod(folder.at("ro").c_str(), 0555);
    std::vector<Status> before;
    for (const std::string& f : files) before.push_back(statusOf(f));
    {
        AS_PLAIN_USER(user);
        EXPECT_EQ(errorOf(folder.at("ro/mine.csv"), "new"), 0);
        EXPECT_EQ(replaceErrorOf(folder.at("ro/replaced.csv"), folder.at("from.csv")), 0);
        if (user.canGiveFilesAway()) {
            EXPECT_EQ(errorOf(folder.at("roots/all.csv"), "new"), 0);
        }
        EXPECT_EQ(errorOf(folder.at("ro/fresh.csv"), "new"), EACCES);
        EXPECT_EQ(WriteRefusal(folder.at("ro/fresh.csv")), EACCES) << "a new file there is refused beforehand";
        EXPECT_EQ(WriteRefusal(folder.at("ro/mine.csv")), 0);
    }
    ::chmod(folder.at("ro").c_str(), 0755);
    for (size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i]);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new") << files[i];
        EXPECT_EQ(statusOf(files[i]), before[i]) << files[i] << ": the same file, as it was";
    }
    EXPECT_FALSE(fs::exists(folder.at("from.csv"))) << "the replacing file went once its text was in place";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.at("ro")), fs::directory_iterator()), 2)
        << "no temporary file, no new file";
}

// What a write of a.csv and then the clean-up of the whole folder remove of
// files named like our temporary files, and what they must leave: only a
// plain file of the pattern whose PID is gone and whose number is its own
// inode number, the writer's mark.
// A writer killed part way (here by a file-size limit, whose signal ends a
// process that does not ignore it) leaves nothing where the file system
// makes files without a name, and elsewhere a file under the writer's mark
// from the moment it has a name: the next write removes it, whatever the
// file system lacks.
TEST(WriteFileAtomically, AWriterKilledPartWayLeavesNothingTheNextWriteKeeps) {
    for (const FileSystemLacks lacks : {FileSystemLacks{}, FileSystemLacks{false, true}, FileSystemLacks{true, true},
                                        FileSystemLacks{true, true, true}}) {
        const std::string label = std::string(lacks.unnamedFiles ? "named at once" : "unnamed") +
                                  (lacks.renameFlags ? ", no rename flags" : "");
        Folder folder;
        folder.write("out.csv", "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SetFileSystemLacks(lacks);
            const struct rlimit limit { 1 << 20, 1 << 20 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
            WriteFileAtomically(folder.at("out.csv"), std::string(size_t{3} << 20, 'x'));
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << label;
        const std::set<std::string> left = folder.names();
        EXPECT_EQ(left.size(), lacks.unnamedFiles ? 2u : 1u) << label;
        SetFileSystemLacks(lacks);
        WriteFileAtomically(folder.at("out.csv"), "new");
        SetFileSystemLacks({});
        EXPECT_EQ(folder.names(), std::set<std::string>{"out.csv"}) << label;
        EXPECT_EQ(folder.read("out.csv"), "new") << label;
    }
}

// Whether a hard link keeps a file one file is learnt per mount: so on a
// local disk, not on mounts in user space (sshfs numbers each path anew;
// on bindfs the kernel holds a link's name as a file of its own, whose
// link count and size it keeps from the link until it asks again, so that
// a file moved by a link showed two links and no text). There a plain
// write moves by renames: three writes over one file each read back whole,
// and the server keeps that one file, of one name. The probe leaves
// nothing.
TEST(WriteFileAtomically, RepeatedWritesOnMountsInUserSpaceReadBackWholeAndLeaveOneFile) {
    {
        Folder folder;
        const int held = ::open(folder.at("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        EXPECT_TRUE(LinksKeepIdentity(held));
        SetFileSystemLacks({.linkIdentity = true});
        EXPECT_FALSE(LinksKeepIdentity(held));
        SetFileSystemLacks({});
        ::close(held);
        EXPECT_EQ(folder.names(), std::set<std::string>{});
    }
    for (const test::FuseKind kind : {test::FuseKind::Bindfs, test::FuseKind::Sshfs}) {
        test::FuseMount mount(kind);
        if (!mount.skipped().empty()) {
            std::cout << "skipped: " << mount.skipped() << "\n";
            continue;
        }
        const int held = ::open(mount.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        EXPECT_FALSE(LinksKeepIdentity(held)) << mount.name();
        ::close(held);
        const std::string z = (mount.path() / "z.csv").string();
        for (int round = 0; round < 3; ++round) {
            const std::string text = "text " + std::to_string(round);
            WriteFileAtomically(z, text);
            std::ifstream in(z, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << mount.name();
        }
        struct stat st {};
        EXPECT_EQ(::stat(z.c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << mount.name() << ": as the mount shows it";
        std::set<std::string> kept;
        for (const auto& e : fs::directory_iterator(mount.source())) kept.insert(e.path().filename().string());
        EXPECT_EQ(kept, std::set<std::string>{"z.csv"}) << mount.name();
        EXPECT_EQ(::stat((mount.source() / "z.csv").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << mount.name() << ": as the server keeps it";
    }
}

// Where the kernel gives no unique mount id, a mount made after an unmount
// may get the device and mount id of the one before (here statx answers
// so for every folder): what was learnt of links there goes with the mount
// it was learnt on. A remote shell's mount after a local one would take
// the local answer, and its plain writes would leave old files under
// hidden second names; a local folder after a mirror would take no link.
TEST(LinksKeepIdentity, IsLearntAnewOnAMountThatGotTheKeyOfOneUnmounted) {
    struct OneKeyForAll {
        OneKeyForAll() {
            SetMountStatx([](int folder, struct statx& sx) {
                const int err = ::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx);
                sx.stx_mask &= ~0x4000U;  // no unique mount id
                sx.stx_dev_major = 0;
                sx.stx_dev_minor = 4242;
                sx.stx_mnt_id = 4242;
                return err;
            });
        }
        ~OneKeyForAll() { SetMountStatx({}); }
    } oneKey;
    const auto learntAt = [](const std::string& path) {
        const Descriptor held(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return LinksKeepIdentity(held.get());
    };
    if (::geteuid() == 0) {
        Folder point;
        ASSERT_EQ(::mount("none", point.at("").c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
        const bool local = learntAt(point.at(""));
        ASSERT_EQ(::umount2(point.at("").c_str(), 0), 0) << std::strerror(errno);
        EXPECT_TRUE(local);
        test::FuseMount mount(test::FuseKind::Sshfs);
        if (mount.skipped().empty()) {
            EXPECT_FALSE(learntAt(mount.path()));
            const std::string z = (mount.path() / "z.csv").string();
            for (const char* text : {"1", "2", "3"}) WriteFileAtomically(z, text);
            std::set<std::string> kept;
            for (const auto& e : fs::directory_iterator(mount.source())) kept.insert(e.path().filename().string());
            EXPECT_EQ(kept, std::set<std::string>{"z.csv"});
        } else {
            std::cout << "skipped: " << mount.skipped() << "\n";
        }
    } else {
        std::cout << "skipped: only root mounts a tmpfs here\n";
    }
    {
        test::FuseMount mount(test::FuseKind::Bindfs);
        if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
        EXPECT_FALSE(learntAt(mount.path()));
    }
    Folder local;
    EXPECT_TRUE(learntAt(local.at("")));
}

// The probe of what a link keeps removes only the two files it made: one
// that another program put under either name meanwhile, behind the mount
// (in the folder a mirror shows, on a remote shell's server), stays.
TEST(LinksKeepIdentity, TheProbeRemovesOnlyTheFilesItMade) {
    struct ProbeFault {
        ~ProbeFault() { SetLinkProbeFault({}); }
    } reset;
    for (const test::FuseKind kind : {test::FuseKind::Bindfs, test::FuseKind::Sshfs}) {
        // Before the removal of the second name, then of the first.
        for (const int removal : {1, 2}) {
            test::FuseMount mount(kind);
            if (!mount.skipped().empty()) {
                std::cout << "skipped: " << mount.skipped() << "\n";
                break;
            }
            int calls = 0;
            std::string replaced;
            SetLinkProbeFault([&](std::string_view call) {
                if (call != "renameat2" || ++calls != removal) return 0;
                // The probe's names, by their serial: the second is the later
                // (and gone by the removal of the first).
                std::map<unsigned long, std::string> probes;
                for (const auto& e : fs::directory_iterator(mount.source())) {
                    const std::string name = e.path().filename().string();
                    if (name.rfind(".vornic-link-probe.", 0) == 0) {
                        probes.emplace(std::stoul(name.substr(name.rfind("-p") + 2)), name);
                    }
                }
                if (probes.size() != (removal == 1 ? 2u : 1u)) return 0;
                replaced = removal == 1 ? probes.rbegin()->second : probes.begin()->second;
                std::ofstream(mount.source() / "other") << "another program's";
                fs::rename(mount.source() / "other", mount.source() / replaced);
                return 0;
            });
            const Descriptor held(::open(mount.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            (void)LinksKeepIdentity(held.get());
            SetLinkProbeFault({});
            ASSERT_FALSE(replaced.empty()) << mount.name();
            std::ifstream in(mount.source() / replaced, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another program's")
                << mount.name() << ", before removal " << removal;
        }
    }
}

// Another program's file renamed over the probe's name in the moment after
// the probe made it (before the probe looks at the name, or before it links
// it) stays, whole: the probe tells its own file by the descriptor it
// holds, not by what the name shows. On a local disk (each case a mount the
// process has not learnt, so that the probe runs), a mirror, and a remote
// shell's mount, which gives each name a number of its own.
TEST(LinksKeepIdentity, AFileRenamedOverTheProbesNameStaysWhole) {
    struct Reset {
        ~Reset() {
            SetLinkProbeFault({});
            SetMountStatx({});
        }
    } reset;
    uint64_t mountId = 0x7e57'0000;
    SetMountStatx([&mountId](int folder, struct statx& sx) {
        const int err = ::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx);
        sx.stx_mask |= 0x4000U;  // a unique mount id: the answer is kept
        sx.stx_mnt_id = mountId;
        return err;
    });
    enum class Place { Local, Mirror, RemoteShell };
    for (const Place place : {Place::Local, Place::Mirror, Place::RemoteShell}) {
        for (const std::string_view before : {"pwrite", "linkat"}) {
            Folder local;
            std::optional<test::FuseMount> mount;
            if (place != Place::Local)
                mount.emplace(place == Place::Mirror ? test::FuseKind::Bindfs : test::FuseKind::Sshfs);
            if (mount && !mount->skipped().empty()) {
                std::cout << "skipped: " << mount->skipped() << "\n";
                break;
            }
            const fs::path source = mount ? mount->source() : fs::path(local.at(""));
            const fs::path path = mount ? mount->path() : fs::path(local.at(""));
            const std::string where =
                (mount ? mount->name() : std::string("local")) + ", before " + std::string(before);
            ++mountId;
            std::string replaced;
            SetLinkProbeFault([&](std::string_view call) {
                if (call != before || !replaced.empty()) return 0;
                for (const auto& e : fs::directory_iterator(source)) {
                    const std::string name = e.path().filename().string();
                    if (name.rfind(".vornic-link-probe.", 0) == 0) replaced = name;
                }
                std::ofstream(source / "other") << "another program's";
                fs::rename(source / "other", source / replaced);
                return 0;
            });
            const Descriptor held(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            (void)LinksKeepIdentity(held.get());
            SetLinkProbeFault({});
            ASSERT_FALSE(replaced.empty()) << where << ": the probe did not run";
            std::ifstream in(source / replaced, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another program's") << where;
        }
    }
}

// On a mirror (bindfs) a move to a free name is a link and a removal: a
// name another program takes behind the mount in the moment the move
// takes it (at the call after the first, a rename with a flag the mirror
// refuses) is refused, even where the mount still keeps it as free (an
// option a user may give it), and what has it stays; a free name is
// taken, and the moved file shows its one link and its size at once (the
// kernel holds the new name as a file of its own, with what it learnt at
// the link), so that a writer does not take it for a file of several
// names.
TEST(MoveToFreeName, OnAMirrorANameTakenBehindTheMountIsRefusedAndAFreeOneShowsOneLink) {
    test::FuseMount mount(test::FuseKind::Bindfs, "negative_timeout=600");
    if (!mount.skipped().empty()) GTEST_SKIP() << mount.skipped();
    const Descriptor dir(::open(mount.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::ofstream(mount.path() / "mine") << "my text";
    bool taken = false;
    EXPECT_EQ(MoveToFreeName(dir.get(), "mine", dir.get(), "taken",
                             [&, calls = 0](std::string_view) mutable {
                                 if (++calls == 2) {
                                     std::ofstream(mount.source() / "taken") << "their text";
                                     taken = true;
                                 }
                                 return 0;
                             }),
              EEXIST);
    EXPECT_TRUE(taken);
    const auto textOf = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(textOf(mount.source() / "taken"), "their text");
    EXPECT_EQ(textOf(mount.source() / "mine"), "my text");

    EXPECT_EQ(MoveToFreeName(dir.get(), "mine", dir.get(), "free"), 0);
    struct stat st {};
    ASSERT_EQ(::fstatat(dir.get(), "free", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "as the mount shows it";
    EXPECT_EQ(st.st_size, 7);
    EXPECT_EQ(textOf(mount.source() / "free"), "my text");
    std::set<std::string> kept;
    for (const auto& e : fs::directory_iterator(mount.source())) kept.insert(e.path().filename().string());
    EXPECT_EQ(kept, (std::set<std::string>{"free", "taken"}));
}

// A mount that numbers its files anew (a remote shell's, once the kernel
// forgets them) changes the inode number a temporary file's name holds:
// the access time the writer gave the file before its first byte still
// tells it, and the next write of its target removes it (before, a kill
// there left it for good). A file of the user's under such a name, whose
// access time is its own, stays.
TEST(RemoveStaleTemporaries, AWritersFileNumberedAnewIsToldByTheAccessTimeItWasGiven) {
    Folder folder;
    folder.write("a.csv", "old");
    const pid_t child = ::fork();
    if (child == 0) {
        // (Named at once, as where the file system makes no file without
        // a name; killed once the text is whole, before its rename.)
        SetFileSystemLacks({.unnamedFiles = true});
        const Descriptor held(::open(folder.at("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        WriteFileAtomically(held.get(), "a.csv", "new", AtPath::FollowLinks,
                            [](const FileIdentity&, const FileStamp&) { ::_exit(0); });
        ::_exit(2);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string left;
    for (const std::string& name : folder.names()) {
        if (name.rfind(".a.csv.vornic-" + std::to_string(child) + "-", 0) == 0) left = name;
    }
    ASSERT_FALSE(left.empty()) << "the write's file under the writer's name";

    // Numbered anew: the same text and times under a file of another
    // number. (Times taken before the read, which may move the access
    // time on.)
    struct stat st {};
    ASSERT_EQ(::stat(folder.at(left).c_str(), &st), 0);
    ASSERT_EQ(folder.read(left), "new");
    folder.write("anew", "new");
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.at("anew").c_str(), times, 0), 0);
    fs::rename(folder.at("anew"), folder.at(left));
    struct stat now {};
    ASSERT_EQ(::stat(folder.at(left).c_str(), &now), 0);
    ASSERT_NE(left.substr(left.rfind('-') + 1), std::to_string(now.st_ino)) << "numbered anew";
    // The user's file under such a name, of the same process, numbered
    // alike: its access time is the user's.
    const std::string users = ".a.csv.vornic-" + std::to_string(child) + "-1";
    folder.write(users, "the user's");

    WriteFileAtomically(folder.at("a.csv"), "newer");
    // The mark is the writer's alone: the file it placed bears the access
    // time of a file just written.
    struct stat placed {};
    ASSERT_EQ(::stat(folder.at("a.csv").c_str(), &placed), 0);
    EXPECT_EQ(std::tie(placed.st_atim.tv_sec, placed.st_atim.tv_nsec),
              std::tie(placed.st_mtim.tv_sec, placed.st_mtim.tv_nsec));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.csv", users}));
    EXPECT_EQ(folder.read("a.csv"), "newer");
    EXPECT_EQ(folder.read(users), "the user's");
}

TEST(RemoveStaleTemporaries, OnlyOurPatternWithAPidThatIsGone) {
    Folder folder;
    const auto deadOne = deadPid();
    const std::string dead = std::to_string(deadOne);
    const std::string probeMark = LinkProbeMark(deadOne);
    const std::string live = std::to_string(::getpid());
    struct Case {
        std::string name;      // with "#" for the file's own inode number
        bool goneAfterWrite;   // removed by the write of a.csv
        bool goneAfterFolder;  // removed by the clean-up of the folder
        std::string text = "left";
    };
    const Case cases[] = {
        {".a.csv.vornic-" + dead + "-#", true, true},
        {".a.csv.vornic-" + live + "-#", false, false},      // a writer that still runs
        {".b.csv.vornic-" + dead + "-#", false, true},       // another target
        {".x.vornic-1.vornic-" + dead + "-#", false, true},  // a name holding the mark
        {".a.csv.vornic-" + dead + "-0", false, false},      // the user's: not its own inode number
        {".a.csv.vornic-" + dead + "-0#", false, false},     // its own number, not as the writer spells it
        {".a.csv.vornic-" + dead + "-17", false, false},
        {".a.csv.vornic-" + dead + "-x", false, false},
        {".a.csv.vornic-" + dead + "-", false, false},
        {".a.csv.vornic--5", false, false},
        {".a.csv.vornic-0-#", false, false},
        {"a.csv.vornic-" + dead + "-#", false, false},  // no leading dot
        {".vornic-" + dead + "-#", false, false},       // no name
        {".a.csv.vornic-" + dead + "-#.bak", false, false},
        {".hidden", false, false},
        {"tmp-a.csv", false, false},
        // Provisional names bear no mark: only an empty file goes, the
        // mover's probe's with any target's write.
        {".a.csv.vornic-" + dead + "-p4", true, true, ""},
        {".a.csv.vornic-" + dead + "-p5", false, false},
        {".a.csv.vornic-" + live + "-p6", false, false, ""},
        {".b.csv.vornic-" + dead + "-p7", false, true, ""},
        {".vornic-link-probe.vornic-" + dead + "-p8", true, true, ""},
        // The probe's file a kill left, with the mark it wrote: only its
        // own process's mark, alone, under the probe's name.
        {".vornic-link-probe.vornic-" + dead + "-p10", true, true, probeMark},
        {".vornic-link-probe.vornic-" + dead + "-p11", false, false, LinkProbeMark(::getpid())},
        {".vornic-link-probe.vornic-" + dead + "-p12", false, false, probeMark + "the user's"},
        {".a.csv.vornic-" + dead + "-p13", false, false, probeMark},
        {".a.csv.vornic-" + dead + "-p", false, false, ""},
        {".a.csv.vornic-" + dead + "-px9", false, false, ""},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        names.push_back(folder.writeMarked(
            [&c](const std::string& inode) {
                std::string name = c.name;
                if (const size_t hash = name.find('#'); hash != std::string::npos) name.replace(hash, 1, inode);
                return name;
            },
            c.text));
    }
    // A folder of the pattern is not ours to remove.
    fs::create_directories(folder.at(".a.csv.vornic-" + dead + "-9"));

    WriteFileAtomically(folder.at("a.csv"), "new");
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(!fs::exists(folder.at(names[i])), cases[i].goneAfterWrite) << names[i];
    }
    EXPECT_EQ(RemoveStaleTemporaries(folder.at("")), 3);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(!fs::exists(folder.at(names[i])), cases[i].goneAfterFolder) << names[i];
    }
    EXPECT_TRUE(fs::is_directory(folder.at(".a.csv.vornic-" + dead + "-9")));
    EXPECT_EQ(folder.read("a.csv"), "new");
}

// A text kept for the user takes the first kept name no file has, and what
// has a taken one stays as it was, on file systems with and without rename
// flags.
TEST(MoveToKeptName, TakesTheFirstFreeNameAndLeavesTakenOnes) {
    for (const bool flags : {true, false}) {
        SCOPED_TRACE(flags ? "rename flags" : "no rename flags");
        Folder folder;
        SetFileSystemLacks({.renameFlags = !flags, .unnamedFiles = false, .linkIdentity = !flags});
        std::ofstream(folder.at("a.csv.kept-1")) << "earlier";
        std::ofstream(folder.at(".mine")) << "text";
        const Descriptor dir(::open(folder.at("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_EQ(MoveToKeptName(dir.get(), ".mine", dir.get(), "a.csv"), "a.csv.kept-2");
        EXPECT_EQ(folder.read("a.csv.kept-1"), "earlier");
        EXPECT_EQ(folder.read("a.csv.kept-2"), "text");
        EXPECT_FALSE(fs::exists(folder.at(".mine")));
        EXPECT_EQ(MoveToKeptName(dir.get(), ".gone", dir.get(), "a.csv"), "");
        EXPECT_EQ(errno, ENOENT);
        SetFileSystemLacks({});
    }
    const std::string longName(NAME_MAX, 'x');
    EXPECT_EQ(KeptName(longName, 12).size(), size_t{NAME_MAX});
    EXPECT_EQ(KeptName("a.csv", 3), "a.csv.kept-3");
}

}  // namespace
}  // namespace vornic
