// A user who is not root, for the tests of what a write refuses or keeps
// (root may write every file, so those tests would prove nothing as root).
// Run as root, a test takes on the effective ids of "nobody" for a while
// and gives them back after; run by anyone else, it runs as that user.
// The ids of the whole process change, every thread's (the C library
// passes them on to each), so a window's save runs as it would for that
// user: a forked child could not safely run the window's code.
#pragma once

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vornic::test {

struct PlainUser {
    uid_t uid = 0;
    gid_t gid = 0;
    // A group of the user's that is not their own group (see FindPlainUser).
    std::optional<gid_t> otherGroup;
    bool switches = false;  // root becomes the user; anyone else is them

    // Whether a file can be given to an owner other than the user (root
    // only), for a file the user holds no right to.
    bool canGiveFilesAway() const { return switches; }
    // Makes path the user's, with group gid or the one given, as the folder
    // and files a user works in are. Anyone but root owns theirs already
    // and may give them one of their groups.
    void own(const std::string& path, std::optional<gid_t> group = {}) const {
        if (switches) {
            (void)::chown(path.c_str(), uid, group.value_or(gid));
        } else if (group) {
            (void)::chown(path.c_str(), static_cast<uid_t>(-1), *group);
        }
    }
};

// The user the tests run as. Root runs them as nobody (65534), who also
// gets the group 65533 (a number no system gives out; a group needs no
// name); anyone else as themselves, with one of their other groups if they
// have one.
inline PlainUser FindPlainUser() {
    PlainUser user;
    if (::geteuid() == 0) {
        user.uid = 65534;
        user.gid = 65534;
        user.otherGroup = 65533;
        user.switches = true;
        return user;
    }
    user.uid = ::geteuid();
    user.gid = ::getegid();
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    for (gid_t g : groups) {
        if (g != user.gid) {
            user.otherGroup = g;
            break;
        }
    }
    return user;
}

// The effective ids of the user, from construction to destruction; ok()
// tells whether the switch took (a container may refuse it).
class AsPlainUser {
public:
    explicit AsPlainUser(const PlainUser& user) : switches_(user.switches) {
        if (!switches_) {
            ok_ = true;
            return;
        }
        dumpable_ = ::prctl(PR_GET_DUMPABLE);
        savedGroups_.resize(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
        savedGroups_.resize(
            static_cast<size_t>(std::max(::getgroups(static_cast<int>(savedGroups_.size()), savedGroups_.data()), 0)));
        std::vector<gid_t> groups{user.gid};
        if (user.otherGroup) groups.push_back(*user.otherGroup);
        // The real and saved ids stay root's, so the effective ones can
        // come back.
        ok_ = ::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(-1, user.gid, -1) == 0 &&
              ::setresuid(-1, user.uid, -1) == 0;
    }
    ~AsPlainUser() {
        if (!switches_) return;
        (void)::setresuid(-1, 0, -1);
        (void)::setresgid(-1, 0, -1);
        (void)::setgroups(savedGroups_.size(), savedGroups_.data());
        // A change of ids leaves the process undumpable, which tools that
        // attach to it (a leak checker) would meet.
        if (dumpable_ >= 0) (void)::prctl(PR_SET_DUMPABLE, dumpable_);
    }
    AsPlainUser(const AsPlainUser&) = delete;
    AsPlainUser& operator=(const AsPlainUser&) = delete;

    bool ok() const { return ok_; }

private:
    bool switches_ = false;
    bool ok_ = false;
    int dumpable_ = -1;
    std::vector<gid_t> savedGroups_;
};

// What a test compares of a file before and after a write: who owns it,
// its permission bits, and whether it is still the same file with the same
// links.
struct FileStatus {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    bool operator==(const FileStatus&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const FileStatus& s) {
        return out << "owner " << s.uid << ":" << s.gid << ", mode " << std::oct << s.mode << std::dec << ", inode "
                   << s.inode << ", links " << s.links;
    }
};

// The status of the file at path; nothing when it cannot be read.
inline std::optional<FileStatus> FileStatusOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStatus{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), st.st_ino, st.st_nlink};
}

}  // namespace vornic::test
