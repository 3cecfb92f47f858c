#include "FileMoves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vornic {

namespace {

std::atomic<bool> gNoRenameFlags{false};
std::atomic<bool> gNoUnnamedFiles{false};

// Runs act behind the fault seam: 0, or the errno of the seam or the call.
template <class Act>
int faultable(const FileCallFault& fault, std::string_view name, Act&& act) {
    if (fault) {
        if (const int err = fault(name)) return err;
    }
    return act() == 0 ? 0 : errno;
}

}  // namespace

void SetFileSystemLacks(FileSystemLacks lacks) {
    gNoRenameFlags = lacks.renameFlags;
    gNoUnnamedFiles = lacks.unnamedFiles;
}

FileSystemLacks LackedByFileSystem() { return {gNoRenameFlags.load(), gNoUnnamedFiles.load()}; }

int RenameAt(int fromFolder, const std::string& from, int toFolder, const std::string& to, unsigned flags) {
    if (flags != 0 && gNoRenameFlags) {
        // The check the kernel makes before the file system is asked: a
        // name that is taken is refused as such.
        struct stat st {};
        if ((flags & RENAME_NOREPLACE) != 0 && ::fstatat(toFolder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            return EEXIST;
        }
        return EINVAL;
    }
    return ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), flags) == 0 ? 0 : errno;
}

bool FlagUnsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

int MoveToFreeName(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                   const FileCallFault& fault) {
    int err = faultable(fault, "renameat2", [&] {
        errno = RenameAt(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
        return errno == 0 ? 0 : -1;
    });
    if (!FlagUnsupported(err)) return err;
    // A link takes only a free name; the old name then goes, where it
    // still leads to the file linked (else what took it stays, and so do
    // both names of the file).
    struct stat linked {};
    if (::fstatat(fromFolder, from.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    err = faultable(fault, "linkat", [&] { return ::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0); });
    if (err == 0) {
        struct stat now {};
        if (::fstatat(toFolder, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != linked.st_dev ||
            now.st_ino != linked.st_ino) {
            return EEXIST;  // what the link made is another's by now
        }
        struct stat old {};
        if (::fstatat(fromFolder, from.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || old.st_dev != linked.st_dev ||
            old.st_ino != linked.st_ino) {
            return 0;  // the old name is gone or another's: the move is done
        }
        return faultable(fault, "unlinkat", [&] { return ::unlinkat(fromFolder, from.c_str(), 0); });
    }
    if (err == EEXIST) return err;
    // No hard links either (file systems of removable media): the name is
    // looked at and taken by a plain rename. Another program that takes
    // the name in that moment has it replaced: the one gap this file system
    // leaves, which nothing here can close.
    struct stat taken {};
    if (::fstatat(toFolder, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return faultable(fault, "renameat2",
                     [&] { return ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), 0); });
}

}  // namespace vornic
