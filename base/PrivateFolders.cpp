// The user's own folders for what no other user may open: $XDG_RUNTIME_DIR
// where it is the user's and closed to others' writes, and the user's own
// 0700 folder in the temporary folder.
#include "PrivateFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vornic {

namespace {

// The folder at path, opened, where it is a folder (a link in its last part
// is not followed) of user's with none of the forbidden bits:
// else nothing, and why says why. Looked at before it is opened for
// reading, so that another user's folder is told as such, not as one that
// cannot be opened; the folder opened is the one looked at.
Descriptor openChecked(int at, const std::string& path, const char* name, uid_t user, mode_t forbidden,
                       std::string& why) {
    Descriptor fd(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        why = path + (errno == ENOTDIR || errno == ELOOP
                          ? " is not a folder"
                          : std::string(" cannot be opened (") + std::strerror(errno) + ")");
        return {};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = path + " is not a folder";
    } else if (st.st_uid != user) {
        why = path + " belongs to another user";
    } else if ((st.st_mode & forbidden) != 0) {
        why = path + " is open to other users";
    } else if (Descriptor open(::openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); !open.valid()) {
        why = path + " cannot be opened (" + std::strerror(errno) + ")";
    } else {
        return open;
    }
    return {};
}

bool sameFolder(int a, int b) {
    struct stat sa {
    }, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::vector<PrivateFolder> OpenPrivateFolders(uid_t user, std::string& why) {
    std::vector<PrivateFolder> found;
    std::string notes;
    const auto note = [&notes](const std::string& why) {
        if (!notes.empty()) notes += "; ";
        notes += why;
    };
    // The session's runtime folder: others may list it, but no one else can
    // put a name there or open a file of the user's made 0600 in it. It is
    // the process's own user's: root acting for another user has none of
    // theirs.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (user != ::geteuid()) {
        note("$XDG_RUNTIME_DIR is not user " + std::to_string(user) + "'s");
    } else if (runtime != nullptr && runtime[0] == '/') {
        std::string whyNot;
        Descriptor fd = openChecked(AT_FDCWD, runtime, runtime, user, S_IWGRP | S_IWOTH, whyNot);
        if (fd.valid()) {
            found.push_back({std::move(fd), runtime});
        } else {
            note("$XDG_RUNTIME_DIR: " + whyNot);
        }
    } else {
        note("$XDG_RUNTIME_DIR names no folder");
    }
    // The user's own folder in the temporary folder, the one the folder
    // given leads to (a link there is the user's own naming).
    const char* given = std::getenv("TMPDIR");
    const std::string temp = given != nullptr && given[0] != '\0' ? given : "/tmp";
    const std::string own = "vornic-" + std::to_string(user);
    const std::string path = temp + "/" + own;
    if (Descriptor tempFd(::open(temp.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)); !tempFd.valid()) {
        note("the temporary folder " + temp + " cannot be used (" + std::strerror(errno) + ")");
    } else if (const bool made = ::mkdirat(tempFd.get(), own.c_str(), 0700) == 0; !made && errno != EEXIST) {
        note(path + " cannot be made (" + std::strerror(errno) + ")");
    } else {
        // Made by root for another user: theirs before it is looked at (no
        // one else may rename or remove a name root made in a sticky
        // folder, nor put anything in one that only root may yet enter).
        if (made && user != ::geteuid()) {
            const Descriptor madeFd(
                ::openat(tempFd.get(), own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (madeFd.valid()) (void)::fchown(madeFd.get(), user, static_cast<gid_t>(-1));
        }
        std::string whyNot;
        // A umask that took the user's own rights away from the folder just
        // made: given back, on the folder opened. (The check forbids only
        // what others have, which no umask adds.)
        Descriptor fd = openChecked(tempFd.get(), path, own.c_str(), user, S_IRWXG | S_IRWXO, whyNot);
        if (fd.valid() && made) (void)::fchmod(fd.get(), 0700);
        if (!fd.valid()) {
            note(whyNot);
        } else if (found.empty() || !sameFolder(found.front().fd.get(), fd.get())) {
            found.push_back({std::move(fd), path});
        }
    }
    if (found.empty()) why = notes;
    return found;
}

}  // namespace vornic
