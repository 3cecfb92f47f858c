// POSIX calls behind WriteFileAtomically (its check of what it finds at the
// path, its in-place road for a file of several hard links, another
// user's, or one in a folder that takes no new file) and the removal of the
// temporary files that a killed writer left. Every step after the first
// acts through the descriptor of the file's folder (openat, renameat2,
// unlinkat), never through the path's text again.
#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/Descriptor.h"
#include "base/RunControl.h"

namespace vornic {

namespace {

constexpr std::string_view kMark = ".vornic-";

[[noreturn]] void fail(int err) { throw std::system_error(err, std::generic_category()); }

// The writer's temporary file: made without a name where the file system
// allows (a kill while the text is written then leaves nothing), named once
// whole. Removed unless the rename has taken it over, on every way out,
// RunStopped included.
class TempFile {
public:
    explicit TempFile(int folder) : folder_(folder) {}
    ~TempFile() {
        if (kept_) return;
        if (written_ >= kRemovedElsewhereFrom) {
            removeElsewhere();
        } else {
            file_.fd.reset();
            removeIfOurs(folder_, file_.name, id_);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    NewFile& file() { return file_; }
    int fd() const { return file_.fd.get(); }
    const std::string& name() const { return file_.name; }
    // Who the file is, taken once it is made: only that file is removed,
    // never what another program moved under its name since.
    void made() { id_ = FileIdentity::Of(file_.fd.get()); }
    void keep() { kept_ = true; }
    void wrote(size_t bytes) { written_ += bytes; }

private:
    static void removeIfOurs(int folder, const std::string& name, const FileIdentity& id) {
        if (!name.empty() && FileIdentity::At(folder, name) == id) ::unlinkat(folder, name.c_str(), 0);
    }
    // Removing a file of hundreds of megabytes frees its cached pages and
    // waits for those still on their way to the disk: tens of milliseconds
    // that a stopped run would wait for before it ends. Such a file is
    // closed and removed on a thread of its own (here when none can start),
    // which holds the folder by a descriptor of its own.
    // Should the program end first, the file is one a run of it removes.
    static constexpr size_t kRemovedElsewhereFrom = size_t{64} << 20;
    void removeElsewhere() noexcept {
        const int folder = ::fcntl(folder_, F_DUPFD_CLOEXEC, 0);
        if (folder >= 0) {
            try {
                std::thread([fd = file_.fd.release(), folder, name = file_.name, id = id_] {
                    if (fd >= 0) ::close(fd);
                    removeIfOurs(folder, name, id);
                    ::close(folder);
                }).detach();
                return;
            } catch (...) {
                ::close(folder);
            }
        }
        file_.fd.reset();
        removeIfOurs(folder_, file_.name, id_);
    }

    int folder_;
    NewFile file_;
    FileIdentity id_;
    size_t written_ = 0;
    bool kept_ = false;
};

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A temporary file name ".NAME.vornic-PID-INO", or a provisional one
// ".NAME.vornic-PID-pN": its PID (0 when the name is of neither pattern),
// its NAME, and its INO (empty for a provisional name).
struct TemporaryName {
    long pid = 0;
    std::string_view of;
    std::string_view inode;
    bool provisional = false;
};

TemporaryName parseTemporary(std::string_view file) {
    if (file.size() < 2 || file.front() != '.') return {};
    const size_t dash = file.rfind('-');
    if (dash == std::string_view::npos) return {};
    std::string_view number = file.substr(dash + 1);
    const bool provisional = !number.empty() && number.front() == 'p';
    if (provisional) number.remove_prefix(1);
    if (!allDigits(number)) return {};
    const std::string_view head = file.substr(0, dash);  // ".NAME.vornic-PID"
    const size_t mark = head.rfind(kMark);
    if (mark == std::string_view::npos || mark < 2) return {};
    const std::string_view pid = head.substr(mark + kMark.size());
    if (!allDigits(pid) || pid.size() > 9) return {};
    const long value = std::stol(std::string(pid));
    if (value <= 0) return {};
    if (provisional) return {value, file.substr(1, mark - 1), {}, true};
    return {value, file.substr(1, mark - 1), number};
}

// The temporary file's name for the file base: ".NAME.vornic-PID-INO",
// where INO is the file's own inode number: the mark by which a later run
// tells a file this writer left from a file of the user's that only looks
// like one. (Before it is whole, where the file system makes no file
// without a name, the file has a provisional name: ProvisionalName.) NAME
// is cut to fit a name (WritersName).
std::string temporaryName(const std::string& base, uint64_t number) {
    return WritersName(base, std::string(kMark) + std::to_string(::getpid()) + "-" + std::to_string(number));
}

// The writer's second mark: the access time its temporary file bears from
// before its first byte, a whole day (of 1970 to 1992) that the PID and INO
// of its name give. A write leaves a file's access time as it is, and so
// does a mount that numbers its files anew (a remote shell's, once the
// kernel forgets them), where INO no longer holds; a day is kept by every
// file system (those of removable media keep no finer access time). A
// read may move it on: the file then stays, as a file of the user's does.
int64_t markDay(long pid, uint64_t ino) {
    return 86400 * static_cast<int64_t>(1 + (ino * 31 + static_cast<uint64_t>(pid)) % 8192);
}

// Gives the temporary file at fd its access-time mark (where the file
// system lets the writer set it: else it bears its number alone).
void giveMarkDay(int fd, uint64_t ino) {
    const struct timespec times[2] = {{static_cast<time_t>(markDay(::getpid(), ino)), 0}, {0, UTIME_OMIT}};
    (void)::futimens(fd, times);
}

// Takes the mark off the file at fd, once whole and about to take its
// place: its access time becomes its modification time, as for any file
// just written, which stays as it is (a remote shell's mount sets both
// times at once, and a transaction's record holds that one).
void dropMarkDay(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    const struct timespec times[2] = {st.st_mtim, st.st_mtim};
    (void)::futimens(fd, times);
}

// Whether st, a file under a temporary name of PID pid and INO inode,
// bears the writer's mark: that inode number, or the access time the name
// gives.
bool bearsWritersMark(const struct stat& st, long pid, std::string_view inode) {
    uint64_t ino = 0;
    const auto [end, ec] = std::from_chars(inode.data(), inode.data() + inode.size(), ino);
    // (Only the writer's own spelling of a number: no leading zero.)
    if (ec != std::errc() || end != inode.data() + inode.size() || std::to_string(ino) != inode) return false;
    return st.st_ino == ino || (st.st_atim.tv_sec == markDay(pid, ino) && st.st_atim.tv_nsec == 0);
}

// Whether a temporary file whose NAME is of was made for the file target:
// NAME is target, or target cut to fit a name of NAME_MAX bytes.
bool temporaryOf(std::string_view file, std::string_view of, std::string_view target) {
    return of == target || (file.size() == NAME_MAX && target.substr(0, of.size()) == of);
}

// False only when no process of that id runs (a process of another user
// answers EPERM and counts as running).
bool processRuns(long pid) {
    if (pid <= 0 || pid > INT_MAX) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// The file being replaced, opened as writing in place would open it (for
// writing, not yet cut), so that whatever that would refuse is refused
// here with the same error: a read-only file, another user's, an immutable
// one. Root may write them all, as in place. No descriptor where there is
// no file yet, or for a new entry (AtPath::NewEntry), whose old file is
// never opened.
struct Target {
    Descriptor fd;
    struct stat st {};
};

// The refusal of what is no regular file, by its type.
int refusalOfType(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    if (S_ISDIR(mode)) return EISDIR;
    if (S_ISLNK(mode)) return ELOOP;
    return kNotARegularFile;
}

// 0, or the errno of the refusal. The type is checked before the open, so
// that no device is opened; the open does not wait (a FIFO put there since
// would otherwise keep it until a reader comes), nor follow a link where
// links are refused, and what it opened is checked again on its descriptor.
int openTarget(int folder, const std::string& name, Target& target, AtPath at) {
    struct stat st {};
    const bool follow = at == AtPath::FollowLinks;
    if (::fstatat(folder, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    // A new entry replaces a link or a file, never what a link leads to.
    if (at == AtPath::NewEntry || at == AtPath::FreeEntry) return S_ISLNK(st.st_mode) ? 0 : refusalOfType(st.st_mode);
    if (const int refused = refusalOfType(st.st_mode)) return refused;
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ENOENT) return 0;                // gone meanwhile: a new file
        if (errno == ENXIO) return kNotARegularFile;  // a FIFO without a reader, put there meanwhile
        return errno;
    }
    target.fd.adopt(fd);
    if (::fstat(fd, &target.st) != 0) return errno;
    if (const int refused = refusalOfType(target.st.st_mode)) {
        target.fd.reset();
        return refused;
    }
    return 0;
}

// Whether the folder of a new file refuses it, and with which errno: a new
// file needs a folder the writer may write and search. (The access check
// takes the effective ids, as the creation would.)
int newFileRefusal(int folder) {
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

// Whether an error in making a new name in a folder says only that the
// folder takes none (read-only for the writer, immutable, on a read-only
// mount), so that a file there that may be written is written in place.
bool folderTakesNoName(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// The folder part of a path (with its slash) and its last part.
std::pair<std::string, std::string> splitPath(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return {"./", file};
    return {file.substr(0, slash + 1), file.substr(slash + 1)};
}

// The folder of a path, held for the steps that follow (links on its way
// followed, as a path the user gave is), or the errno of the failure.
int openFolder(const std::string& folder, Descriptor& held) {
    held.adopt(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return held.valid() ? 0 : errno;
}

// The mount a folder lies on: a rename never crosses from one to another
// (a bind mount of the same file system is another), so two folders of one
// device number may still be two mounts. Where the kernel does not tell
// the mount, the device number stands for it.
std::pair<uint64_t, uint64_t> mountOf(int folder) {
    struct statx sx {};
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0) {
        const uint64_t device = (uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
        return {device, (sx.stx_mask & STATX_MNT_ID) != 0 ? sx.stx_mnt_id : 0};
    }
    struct stat st {};
    if (::fstat(folder, &st) != 0) return {0, 0};
    return {static_cast<uint64_t>(st.st_dev), 0};
}

// What writing in place leaves of the old file, given to the new one before
// it takes the name: the extended attributes (the access list among them,
// and a security label where the system lets us set it), the owner and the
// group, the permission bits. Each where the system allows and the file
// system keeps it; what cannot be kept is not an error, as the writer's
// own owner, group and defaults are what the new file has anyway. But the
// owner and the group: false when the new file could not be given both
// (see takesThePlaceOf).
bool keepAttributes(int from, const struct stat& old, int to) {
    // Attributes first, while the new file is still ours and writable.
    const ssize_t listed = ::flistxattr(from, nullptr, 0);
    if (listed > 0) {
        std::string names(static_cast<size_t>(listed), '\0');
        const ssize_t got = ::flistxattr(from, names.data(), names.size());
        for (size_t at = 0; got > 0 && at < static_cast<size_t>(got);) {
            const char* name = names.data() + at;
            at += std::strlen(name) + 1;
            const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
            if (size < 0) continue;
            std::string value(static_cast<size_t>(size), '\0');
            const ssize_t read = ::fgetxattr(from, name, value.data(), value.size());
            if (read >= 0) (void)::fsetxattr(to, name, value.data(), static_cast<size_t>(read), 0);
        }
    }
    // A user cannot give a file away, but may give it any group of theirs.
    bool kept = ::fchown(to, old.st_uid, old.st_gid) == 0;
    if (!kept) {
        (void)::fchown(to, static_cast<uid_t>(-1), old.st_gid);
        struct stat now {};
        // A file of the writer's own, in a group of theirs, has both all the same.
        kept = ::fstat(to, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
    }
    // Last, as a change of owner clears the set-id bits.
    (void)::fchmod(to, old.st_mode & 07777);
    return kept;
}

// Whether the new file at fd may take the place of the target (given what
// writing in place keeps of it first), or the target is to be written in
// place, as two things only writing in place keeps:
// - its other hard links: a rename would split it from its other names,
//   which would keep the old text;
// - its owner or group, where the writer may not give them (a user writing
//   a file of another user that its group or everyone may write, or a file
//   of their own in a group they are not in): the new file would be the
//   writer's, where writing in place leaves both as they were.
bool takesThePlaceOf(const Target& target, int fd) {
    return target.st.st_nlink <= 1 && keepAttributes(target.fd.get(), target.st, fd);
}

// The bytes of one write of a text to a file (4 MiB): the temporary file
// is written and sent to the disk slice by slice, a file written in place
// written over slice by slice.
constexpr size_t kSlice = size_t{1} << 22;

// The whole content of the file at fd, read from its start.
std::string contentOf(int fd) {
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (n == 0) return text;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

// Whether the file read through fd holds first and then rest from its
// start, and nothing after them: 0, kStampChanged where a byte or the
// length differs, or the errno of a read that failed. A slice at a time:
// no memory in proportion to the file.
int holdsTexts(int fd, std::string_view first, std::string_view rest) {
    const size_t length = first.size() + rest.size();
    char buffer[1 << 16];
    for (size_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return at == length ? 0 : kStampChanged;
        const std::string_view read(buffer, static_cast<size_t>(n));
        if (at + read.size() > length) return kStampChanged;
        const size_t inFirst = at < first.size() ? std::min(read.size(), first.size() - at) : 0;
        if (inFirst > 0 && read.substr(0, inFirst) != first.substr(at, inFirst)) return kStampChanged;
        if (inFirst < read.size() &&
            read.substr(inFirst) != rest.substr(at + inFirst - first.size(), read.size() - inFirst)) {
            return kStampChanged;
        }
        at += read.size();
    }
}

// Whether a file of bytes bytes is more than this process may make (its
// file-size limit, "ulimit -f"): a write past the limit is cut short there.
bool pastSizeLimit(size_t bytes) {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes > limit.rlim_cur;
}

// A descriptor that reads the file at fd: fd itself where it is open for
// reading, else (the writer holds a file written in place open for
// writing only, as writing in place opens it) one opened anew, held by
// held, through the process's own view of that descriptor, which leads to
// the same file whatever its names lead to by now. -1 with errno set where
// the file may not be read.
int readerOf(int fd, Descriptor& held) {
    const int mode = ::fcntl(fd, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) == O_RDWR) return fd;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    held.adopt(::open(self.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    return held.valid() ? held.get() : -1;
}

// Writes text over the file at fd from its start, slice by slice, each
// call behind fault where given; written is how far it got. 0, or the
// errno of the call that failed. Given mine, the stamp the file bore at
// the last look, the file is looked at again just before each call (after
// the fault's stop) and just after it: kStampChanged where another
// program wrote it meanwhile (before, another stamp; after, a size no
// write of its own leaves). mine then follows each write.
int writeOver(int fd, std::string_view text, const FileCallFault& fault, size_t& written, FileStamp* mine = nullptr) {
    written = 0;
    while (written < text.size()) {
        if (fault) {
            if (const int err = fault("pwrite")) return err;
        }
        if (mine != nullptr && FileStamp::Of(fd) != *mine) return kStampChanged;
        const ssize_t n =
            ::pwrite(fd, text.data() + written, std::min(kSlice, text.size() - written), static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        written += static_cast<size_t>(n);
        if (mine != nullptr) {
            const int64_t size = std::max<int64_t>(mine->size, static_cast<int64_t>(written));
            *mine = FileStamp::Of(fd);
            if (mine->size != size) return kStampChanged;
        }
    }
    return 0;
}

// Puts old, the text of the file at fd before it was written in place,
// back over the first changed bytes (the rest of it was never written
// over), cuts the file to its old length and fsyncs it, each call behind
// fault where given: 0, or the errno of the call that failed. Only what
// changed is written, so an old file longer than a file-size limit set
// since comes back whole as well (where it was not cut).
int putBack(int fd, std::string_view old, size_t changed, const FileCallFault& fault) {
    const auto call = [&fault](std::string_view name, auto&& act) {
        if (fault) {
            if (const int err = fault(name)) return err;
        }
        return act() == 0 ? 0 : errno;
    };
    size_t written = 0;
    if (const int err = writeOver(fd, old.substr(0, std::min(old.size(), changed)), fault, written)) return err;
    if (const int err = call("ftruncate", [&] { return ::ftruncate(fd, static_cast<off_t>(old.size())); })) {
        return err;
    }
    return call("fsync", [&] { return ::fsync(fd); });
}

// The file written in place, by the folder it lies in (a descriptor) and
// its name there, where the copy of its old text is kept.
struct Beside {
    int folder;
    const std::string& name;
};

// A whole copy of a file's old text, kept beside it under the first free
// kept name (NAME.kept-N, visible, and no name a later run writes or
// removes) while the file is written in place: writing the old bytes back
// can fail as the write did (on a copy-on-write file system each byte
// written back takes new room, which a full disk has not), and the copy is
// then where the old text is. It is named only once whole and on the disk,
// so that whatever has that name holds the old text whole, a kill part way
// through the write included; until then it has no name, or one of the
// writer's mark that a later write removes. Once the new text is whole, or
// the old one back, it goes: the file this made, by who it is, and
// nothing else.
class KeptCopy {
public:
    ~KeptCopy() { drop(); }
    KeptCopy() = default;
    KeptCopy(const KeptCopy&) = delete;
    KeptCopy& operator=(const KeptCopy&) = delete;

    // Makes the copy of old, the text of the file at target (a descriptor),
    // beside it, with what writing in place keeps of the file (owner,
    // group, permission bits, extended attributes), each call behind fault
    // where given: 0, or the errno of the step that failed (nothing of the
    // copy then stays).
    int make(const Beside& beside, int target, std::string_view old, const FileCallFault& fault) {
        const auto call = [&fault](std::string_view name, auto&& act) {
            if (fault) {
                if (const int err = fault(name)) return err;
            }
            return act() == 0 ? 0 : errno;
        };
        folder_ = beside.folder;
        NewFile file;
        // Unreadable to others until it has the file's own permission bits.
        if (const int err = MakeNewFile(folder_, ProvisionalName(beside.name), file, 0600)) return err;
        const FileIdentity made = FileIdentity::Of(file.fd.get());
        // Named at once (the file system makes no file without a name):
        // under the writer's mark, so that a kill while it is written leaves
        // a file that a later write removes.
        giveMarkDay(file.fd.get(), made.ino);
        if (!file.name.empty()) (void)NameNewFile(folder_, file, temporaryName(beside.name, made.ino));
        size_t written = 0;
        int err = writeOver(file.fd.get(), old, fault, written);
        if (err == 0) err = call("fsync", [&] { return ::fsync(file.fd.get()); });
        struct stat st {};
        if (err == 0 && ::fstat(target, &st) != 0) err = errno;
        if (err == 0) {
            (void)keepAttributes(target, st, file.fd.get());
            dropMarkDay(file.fd.get());
            if (file.name.empty()) {
                // The first free kept name, taken by a link that fails
                // where the name is taken.
                err = EEXIST;
                for (unsigned n = 1; n <= 1000 && err == EEXIST; ++n) {
                    const std::string name = KeptName(beside.name, n);
                    err = call("linkat", [&] { return (errno = NameNewFile(folder_, file, name)) == 0 ? 0 : -1; });
                }
            } else {
                // Closed first, so that a mirror's mount moves it by a
                // link too, which takes only a free name.
                file.fd.reset();
                const std::string name = MoveToKeptName(folder_, file.name, folder_, beside.name, fault);
                err = name.empty() ? errno : 0;
                if (err == 0) file.name = name;
            }
        }
        if (err != 0) {
            if (!file.name.empty()) {
                // A move by a link cut short leaves the copy a kept name as
                // well: that name goes too, where it leads to the copy.
                const FileIdentity copy = FileIdentity::At(folder_, file.name);
                for (unsigned n = 1; copy.exists(); ++n) {
                    const std::string name = KeptName(beside.name, n);
                    const FileIdentity there = FileIdentity::At(folder_, name);
                    if (!there.exists()) break;
                    if (there == copy) (void)RemoveIfSame(folder_, name, copy);
                }
                (void)RemoveIfSame(folder_, file.name, copy);
            }
            return err;
        }
        // Taken by its name: a file system that gives each path an inode
        // number of its own (a remote shell's) shows it so from now on.
        name_ = file.name;
        id_ = FileIdentity::At(folder_, name_);
        SyncFolder(folder_);
        return 0;
    }

    // The copy's name beside the file; empty where none is kept.
    const std::string& name() const { return name_; }
    // Leaves the copy where it is, for the user: the old text could not be
    // put back.
    void keep() { kept_ = true; }
    // Removes the copy, where it is still the file this made.
    void drop() {
        if (kept_ || name_.empty()) return;
        (void)RemoveIfSame(folder_, name_, id_);
        name_.clear();
    }

private:
    int folder_ = -1;
    std::string name_;
    FileIdentity id_;
    bool kept_ = false;
};

// What the file at fd holds of old and text once old could not be put back
// whole.
InPlaceLeft whatIsLeft(int fd, std::string_view old, std::string_view text) {
    try {
        Descriptor held;
        const int reader = readerOf(fd, held);
        if (reader < 0) return InPlaceLeft::PartOfNewText;
        const std::string now = contentOf(reader);
        if (now == old) return InPlaceLeft::OldText;
        if (now == text) return InPlaceLeft::NewText;
    } catch (const std::system_error&) {
    }
    return InPlaceLeft::PartOfNewText;
}

// Writes text over the file at fd, in place: a file with other hard links
// keeps them this way, which a rename would split (the other names would
// keep the old text). No rename can replace every name of a file at once,
// so the file's old text is read first and put back should any call fail
// part way (a full disk, an I/O error, a file-size limit of the file
// system): the error is raised once the file is whole again. Where the
// file's folder is given (beside), the old text is also kept whole in a
// file of its own beside it before a byte changes (KeptCopy), as the put-
// back may fail too; a copy that cannot be made (no room for it) refuses
// the write then, but where the folder takes no new file or the copy would
// pass the process's file-size limit: those go on with the put-back alone.
// Should the put-back fail, InPlaceFailure says what the file holds and
// where the copy is. What cannot fit is refused before a byte changes: a
// text longer than the process's file-size limit (EFBIG; fallocate does
// not look at that limit), and a text the disk has no room for, where the
// file system can reserve it. Only a kill or a power loss part way leaves
// the file partly written (and its old text in the copy, where there is
// one). No stop is taken here: the text is written whole, not cut off by a
// stop (a caller takes one before, where it may). fault stands before each
// call that writes the copy or the text; putBackFault before each call
// that puts the old text back. Given looked, the stamp the file bore at
// the caller's last look, it is looked at again through fd before the old
// text is read and after, just before each call that changes the file and
// just after it, and read back whole just before the cut and after the
// last call (WriteInPlaceChecked); where another program wrote it
// meanwhile, WrittenMeanwhile is raised there and nothing more is written
// or put back, which would write over that program's text. The stamp of
// the last look is returned.
FileStamp writeInPlace(int fd, std::string_view text, const FileCallFault& fault, const FileCallFault& putBackFault,
                       const Beside* beside, const FileStamp* looked = nullptr) {
    if (pastSizeLimit(text.size())) fail(EFBIG);
    FileStamp mine = looked != nullptr ? *looked : FileStamp{};
    const auto writtenMeanwhile = [&] { return looked != nullptr && FileStamp::Of(fd) != mine; };
    if (writtenMeanwhile()) throw WrittenMeanwhile(false);
    std::string old;
    // A file the writer may write but not read is refused here, with the
    // error of that open: its old text could not be put back.
    Descriptor held;
    const int reader = readerOf(fd, held);
    if (reader < 0) fail(errno);
    old = contentOf(reader);
    // The text read is the one looked at.
    if (writtenMeanwhile()) throw WrittenMeanwhile(false);
    if (!text.empty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT)) {
        fail(errno);
    }
    if (looked != nullptr) {
        // Reserving room moves the file's time on some file systems, never
        // its size: where the time moved, the text tells whether another
        // program wrote meanwhile.
        const FileStamp now = FileStamp::Of(fd);
        if (now != mine && (now.size != mine.size || contentOf(reader) != old)) throw WrittenMeanwhile(false);
        mine = now;
    }
    KeptCopy copy;
    if (beside != nullptr && !pastSizeLimit(old.size())) {
        if (const int err = copy.make(*beside, fd, old, fault); err != 0 && !folderTakesNoName(err)) {
            throw InPlaceFailure(err, InPlaceLeft::Refused, {});
        }
    }
    // Each call behind the fault seam; given looked, the file looked at
    // after the seam's stop and just before the call, and just after it
    // (it leaves the size size). Before the cut, which would take off what
    // another program wrote past the text, the file is also read back
    // whole: it must hold the text and, past it, the rest of the old one.
    // A write of another program's of the same size in the same tick of the
    // file system's clock as the write's own bears the stamp the write
    // took as its own; only its bytes tell it.
    const std::string_view rest = old.size() > text.size() ? std::string_view(old).substr(text.size()) : "";
    const auto call = [&](std::string_view name, int64_t size, bool readBack, auto&& act) {
        if (fault) {
            if (const int err = fault(name)) return err;
        }
        if (writtenMeanwhile()) return kStampChanged;
        if (readBack && looked != nullptr) {
            if (const int err = holdsTexts(reader, text, rest)) return err;
        }
        if (act() != 0) return errno;
        if (looked == nullptr) return 0;
        const FileStamp now = FileStamp::Of(fd);
        if (now.size != size) return kStampChanged;
        mine = now;
        return 0;
    };
    const int64_t length = static_cast<int64_t>(text.size());
    size_t written = 0;
    int err = writeOver(fd, text, fault, written, looked != nullptr ? &mine : nullptr);
    // How much of the file, from its start, may differ from the old text:
    // all of it once it was cut (a failed cut is taken as done).
    size_t changed = written;
    if (err == 0) {
        changed = SIZE_MAX;
        err = call("ftruncate", length, true, [&] { return ::ftruncate(fd, static_cast<off_t>(text.size())); });
    }
    if (err == 0) err = call("fsync", length, false, [&] { return ::fsync(fd); });
    // The look after the last call, the text read back and then the stamp:
    // what it sees is what the caller records.
    if (err == 0 && looked != nullptr) err = holdsTexts(reader, text, {});
    if (err == 0 && writtenMeanwhile()) err = kStampChanged;
    if (err == 0) return mine;
    // Another program's text, or what it left of the write's, is not put
    // back over: it stays, and so does the copy of the old text. (After a
    // call that failed, by the size alone: a write that fails may have
    // moved the time before it failed.)
    if (err == kStampChanged || (looked != nullptr && FileStamp::Of(fd).size != mine.size)) {
        copy.keep();
        throw WrittenMeanwhile(changed > 0);
    }
    // The error raised is the write's own, the cause; a failed put-back
    // would only name the disk again, but it changes what the file holds,
    // which the message then says, with where the copy of the old text is.
    if (putBack(fd, old, changed, putBackFault) == 0) fail(err);
    copy.keep();
    throw InPlaceFailure(err, whatIsLeft(fd, old, text), copy.name());
}

// Whether what the rename took from the name may go: what the writer
// would have written there (a regular file; for a new entry a link too).
bool mayBeReplaced(mode_t mode, AtPath at) { return S_ISREG(mode) || (at == AtPath::NewEntry && S_ISLNK(mode)); }

// Gives from the name file as a new entry of its own: a regular file or a
// link that has the name is replaced, anything else refused. What has the
// name is first moved aside in one step, so that what is looked at is what
// goes (a name looked at and then replaced could hold a FIFO by then); what
// may not go is put back. The name is free for that moment, which a new
// entry (a transaction's temporary name) allows. 0, or the errno of the
// refusal or of the rename.
int placeNewEntry(int fromFolder, const std::string& from, int folder, const std::string& file) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int err = MoveToFreeName(fromFolder, from, folder, file);
        if (err != EEXIST) return err;
        // Aside under the writer's mark for what is there: a kill before
        // it goes leaves a name that a later run removes, where it is that
        // file and a regular one; anything else a user finds and keeps.
        struct stat there {};
        if (::fstatat(folder, file.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return errno;
        }
        const std::string aside = temporaryName(file, there.st_ino);
        if (const int moved = MoveToFreeName(folder, file, folder, aside)) {
            if (moved == ENOENT) continue;
            return moved;
        }
        struct stat st {};
        if (::fstatat(folder, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!mayBeReplaced(st.st_mode, AtPath::NewEntry)) {
            (void)MoveToFreeName(folder, aside, folder, file);
            return refusalOfType(st.st_mode);
        }
        // Looked at under the run's own name: what goes is what was there.
        if (st.st_dev == there.st_dev && st.st_ino == there.st_ino) (void)::unlinkat(folder, aside.c_str(), 0);
    }
    return EEXIST;
}

// Renames from over file, where the check found the regular file of
// checked (or nothing, with checked.st_ino 0). The file is checked before
// the text is written, so what took the name since (a FIFO, a device node,
// a folder, a link where none is followed) is not to be replaced: where
// the name is taken, from is exchanged with what has it in one step and
// what came back is looked at, to be put back where it is no file the
// writer would have written; a free name is taken only while it is free.
// No check and then a rename of the name, which another program could
// fill in between, but on a file system that has no exchange: there what
// has the name is looked at once more and then replaced by a plain rename.
// 0, or the errno of the refusal or of the rename.
// (from in fromFolder, file in folder: a rename within one mount.)
int placeOver(int fromFolder, const std::string& from, int folder, const std::string& file, const struct stat& checked,
              AtPath at) {
    if (at == AtPath::NewEntry) return placeNewEntry(fromFolder, from, folder, file);
    if (at == AtPath::FreeEntry) return MoveToFreeName(fromFolder, from, folder, file);
    // The name free, taken, free again: a name that comes and goes as fast
    // as that is left to its other program.
    bool free = checked.st_ino == 0;
    for (int attempt = 0; attempt < 4; ++attempt, free = !free) {
        if (free) {
            const int err = MoveToFreeName(fromFolder, from, folder, file);
            if (err != EEXIST) return err;
            continue;
        }
        if (const int err = RenameAt(fromFolder, from, folder, file, RENAME_EXCHANGE)) {
            // The file was removed while the text was written: the new one
            // takes its name as a new file, as it would have had it never
            // been there. (Should from be the one gone, that rename says so.)
            if (err == ENOENT) continue;
            if (!FlagUnsupported(err)) return err;
            struct stat now {};
            if (::fstatat(folder, file.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                return errno;
            }
            if (!mayBeReplaced(now.st_mode, at)) return refusalOfType(now.st_mode);
            return RenameAt(fromFolder, from, folder, file, 0);
        }
        // from now names what had the name.
        const FileIdentity replaced = FileIdentity::At(fromFolder, from);
        if (replaced.exists() && !mayBeReplaced(replaced.type, at)) {
            // Back where it was; should that fail, it stays under from's
            // name and the new file keeps the place.
            if (RenameAt(fromFolder, from, folder, file, RENAME_EXCHANGE) != 0) return 0;
            return refusalOfType(replaced.type);
        }
        (void)RemoveIfSame(fromFolder, from, replaced);
        return 0;
    }
    return EEXIST;
}

}  // namespace

InPlaceFailure::InPlaceFailure(int err, InPlaceLeft left, std::string kept)
    : std::system_error(err, std::generic_category()), left_(left), kept_(std::move(kept)) {}

InPlaceFailure InPlaceFailure::beside(const std::string& path) const {
    const size_t slash = path.rfind('/');
    if (kept_.empty() || slash == std::string::npos) return *this;
    return InPlaceFailure(code().value(), left_, path.substr(0, slash + 1) + kept_);
}

std::string WriteFailureText(std::string_view name, const std::system_error& error) {
    const std::string file(name);
    const std::string reason = std::strerror(error.code().value());
    const auto* inPlace = dynamic_cast<const InPlaceFailure*>(&error);
    if (inPlace == nullptr) return "File not saved " + file + " (" + reason + ")";
    // A kept name shown as the file is: in the folder the name gives.
    std::string kept = inPlace->kept();
    if (!kept.empty() && kept.find('/') == std::string::npos) {
        const size_t slash = file.rfind('/');
        if (slash != std::string::npos) kept = file.substr(0, slash + 1) + kept;
    }
    switch (inPlace->left()) {
        case InPlaceLeft::Refused:
            return "File not saved " + file + " (" + reason +
                   ": its old text could not be kept aside while it is written in place)";
        case InPlaceLeft::OldText:
            return "File not saved " + file + " (" + reason + ")" +
                   (kept.empty() ? "" : "; a copy of its old text is kept in " + kept);
        case InPlaceLeft::NewText:
            return "File " + file + " holds its new text, which may not have reached the disk (" + reason + "); " +
                   (kept.empty() ? "its old text could not be put back" : "its old text is kept in " + kept);
        case InPlaceLeft::PartOfNewText:
            break;
    }
    return "File " + file + " written only in part (" + reason + "); " +
           (kept.empty() ? "its old text could not be put back" : "its old text is kept in " + kept);
}

void SyncFolder(int folder) {
    // A descriptor that only names the folder cannot be synced: one that reads it.
    const int dir = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

int MakeNewFile(int folder, const std::string& provisional, NewFile& file, mode_t mode) {
    file.name.clear();
    // A file without a name takes one only by a link: where a link is
    // taken for another file, it is made under a name at once.
    if (LackedByFileSystem().unnamedFiles || LackedByFileSystem().linkIdentity) {
        errno = EOPNOTSUPP;
    } else {
        file.fd.adopt(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (file.fd.valid()) return 0;
    }
    // A kernel or file system without such files answers one of these (an
    // old kernel takes the flag for a folder's).
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    file.fd.adopt(::openat(folder, provisional.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.fd.valid()) return errno;
    file.name = provisional;
    return 0;
}

int NameNewFile(int folder, NewFile& file, const std::string& name, const FileCallFault& fault) {
    if (!file.name.empty()) {
        if (file.name == name) return 0;
        // Keeps its provisional name where the move fails: still ours.
        if (const int err = MoveToFreeName(folder, file.name, folder, name, fault, Held::Open)) return err;
        file.name = name;
        return 0;
    }
    if (fault) {
        if (const int err = fault("linkat")) return err;
    }
    // Through the process's own view of the descriptor, which any user may
    // link; the empty path form needs a privilege.
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int err = errno;
        if (::linkat(file.fd.get(), "", folder, name.c_str(), AT_EMPTY_PATH) != 0) return err;
    }
    file.name = name;
    return 0;
}

int RemoveIfSame(int folder, const std::string& name, const FileIdentity& id, const FileCallFault& fault,
                 const FileStamp& stamp) {
    if (name.empty() || !id.exists() || FileIdentity::At(folder, name) != id) return 0;
    const auto written = [&](const std::string& at) { return stamp.known() && FileStamp::At(folder, at) != stamp; };
    if (written(name)) return kStampChanged;
    const auto call = [&fault](std::string_view what, auto&& act) {
        if (fault) {
            if (const int err = fault(what)) return err;
        }
        return act() == 0 ? 0 : errno;
    };
    // Aside under the writer's own mark for the file it should be, so that
    // a kill before the removal leaves a name the next run removes, and
    // only where it is that file.
    const std::string aside = temporaryName(name, id.ino);
    int moved = MoveToFreeName(folder, name, folder, aside, fault);
    if (moved == EEXIST && FileIdentity::At(folder, aside) == id) {
        // A second name of the file that an earlier try left (a move by a
        // link cut short): it goes first.
        if (const int err = call("unlinkat", [&] { return ::unlinkat(folder, aside.c_str(), 0); })) return err;
        moved = MoveToFreeName(folder, name, folder, aside, fault);
    }
    // (A move by a link refuses a file written while it was linked.)
    if (moved == EEXIST && FileIdentity::At(folder, name) == id && written(name)) return kStampChanged;
    if (moved != 0) return moved == ENOENT ? 0 : moved;
    // The last look, after the seam's stop and just before the removal:
    // only a write in the moment between the two goes with the file.
    int err = fault ? fault("unlinkat") : 0;
    if (err == 0) {
        if (FileIdentity::At(folder, aside) != id) {
            // Another program's file, taken in the moment between the look
            // and the move: back under its name.
            (void)MoveToFreeName(folder, aside, folder, name);
            return 0;
        }
        // Written since the caller's look (through a descriptor held
        // from before): no longer a file to throw away.
        if (written(aside)) err = kStampChanged;
    }
    if (err == 0 && ::unlinkat(folder, aside.c_str(), 0) != 0) err = errno;
    // Back under its name, where whoever tries again looks for it.
    if (err != 0) (void)MoveToFreeName(folder, aside, folder, name);
    return err;
}

void WriteInPlace(int fd, std::string_view text, const FileCallFault& fault) {
    (void)writeInPlace(fd, text, fault, {}, nullptr);
}

WrittenMeanwhile::WrittenMeanwhile(bool begun) : std::system_error(EBUSY, std::generic_category()), begun_(begun) {}

FileStamp WriteInPlaceChecked(int fd, std::string_view text, const FileStamp& looked, const FileCallFault& fault) {
    return writeInPlace(fd, text, fault, {}, nullptr, &looked);
}

void WriteInPlace(int folder, const std::string& name, int fd, std::string_view text, const FileCallFault& fault) {
    const Beside beside{folder, name};
    (void)writeInPlace(fd, text, fault, fault, &beside);
}

std::string ContentOf(int fd) { return contentOf(fd); }

int PrepareReplacement(int folder, const std::string& name, int fromFolder, int from, Placement& how,
                       FileIdentity& checked) {
    Target target;
    if (const int refused = openTarget(folder, name, target, AtPath::RefuseLink)) return refused;
    checked = {};
    if (!target.fd.valid()) {
        if (const int refused = newFileRefusal(folder)) return refused;
        if (mountOf(fromFolder) != mountOf(folder)) return EXDEV;
        how = Placement::NewName;
        return 0;
    }
    checked = FileIdentity::Of(target.fd.get());
    // As the writer decides: what a rename would split from its other
    // names or from its owner, and a file of a folder that takes no new
    // name, are written in place.
    if (!takesThePlaceOf(target, from) || newFileRefusal(folder) != 0) {
        how = Placement::InPlace;
        return 0;
    }
    if (mountOf(fromFolder) != mountOf(folder)) return EXDEV;
    how = Placement::Exchange;
    return 0;
}

std::string FollowLinks(const std::string& path) {
    std::string p = path;
    // As many hops as the kernel allows before it reports a loop.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
        if (n < 0 || static_cast<size_t>(n) >= to.size()) return p;
        to.resize(static_cast<size_t>(n));
        if (to.empty()) return p;
        if (to.front() == '/') {
            p = std::move(to);
        } else {
            const size_t slash = p.rfind('/');
            p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + to;
        }
    }
    return p;
}

bool OwnFiles::othersMayWrite(int fd, const struct stat& st) const {
    if (openToOthers_ && fd >= 0) return openToOthers_(fd, st);
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool OwnFiles::operator()(const struct stat& st, int fd) const {
    if (st.st_uid == ::geteuid() && !othersMayWrite(fd, st)) return true;
    struct stat dir {};
    if (othersMayWrite(fd, st) || ::fstat(folder_, &dir) != 0 || dir.st_uid != st.st_uid ||
        othersMayWrite(folder_, dir)) {
        return false;
    }
    if (!learnt_) {
        learnt_ = true;
        NewFile file;
        // (A name may be taken: by a file of the user's, or one a kill left.)
        int err = EEXIST;
        for (int attempt = 0; attempt < 8 && err == EEXIST; ++attempt) {
            err = MakeNewFile(folder_, provisional_(), file, 0600);
        }
        struct stat made {};
        if (err == 0 && ::fstat(file.fd.get(), &made) == 0) madeHereBy_ = made.st_uid;
        if (err == 0 && !file.name.empty()) (void)RemoveIfSame(folder_, file.name, FileIdentity::Of(file.fd.get()));
    }
    return madeHereBy_ == static_cast<int64_t>(st.st_uid);
}

namespace {
// Whether name of folder, a regular file, holds only the link probe's mark
// of process pid (what a kill during the probe leaves): read through a
// descriptor of the file, up to the mark's length.
bool holdsProbeMark(int folder, const char* name, long pid) {
    const Descriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat st {};
    char text[128];
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= static_cast<off_t>(sizeof text)) {
        return false;
    }
    const ssize_t n = ::pread(fd.get(), text, sizeof text, 0);
    return n > 0 && IsLinkProbeMark(std::string_view(text, static_cast<size_t>(n)), pid);
}
}  // namespace

int RemoveStaleTemporaries(int folder, std::string_view target) {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return 0;
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return 0;
    }
    int removed = 0;
    const OwnFiles own(folder, [] { return ProvisionalName(std::string(kLinkProbe)); });
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        const TemporaryName temp = parseTemporary(name);
        if (temp.pid == 0 ||
            (!target.empty() && !temporaryOf(name, temp.of, target) && !(temp.provisional && temp.of == kLinkProbe)) ||
            processRuns(temp.pid)) {
            continue;
        }
        // Only a plain file that bears the writer's mark, its own inode
        // number: a folder, a link or a file of the user's of that name is
        // not ours. A provisional name bears none: there only an empty file
        // of the user's own (or of the owner a mount shows for all its
        // files, where no other user could have made it), which a kill
        // just after it was made leaves, and whose removal loses nothing;
        // under the mover's probe's name, also one that holds only the
        // probe's mark of that process. (The probe, kLinkProbe, is made in
        // whatever folder a file is moved into.)
        struct stat st {};
        if (::fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (temp.provisional
                ? (st.st_size != 0 && !(temp.of == kLinkProbe && holdsProbeMark(folder, e->d_name, temp.pid))) ||
                      (st.st_uid != ::geteuid() && !own(st))
                : !bearsWritersMark(st, temp.pid, temp.inode)) {
            continue;
        }
        if (::unlinkat(folder, e->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

int RemoveStaleTemporaries(const std::string& folder, std::string_view target) {
    Descriptor held;
    return openFolder(folder, held) == 0 ? RemoveStaleTemporaries(held.get(), target) : 0;
}

void WriteFileAtomically(int folder, const std::string& base, std::string_view text, AtPath at,
                         const BeforePlacing& beforePlacing) {
    if (base.empty()) fail(EISDIR);
    if (base.find('/') != std::string::npos) fail(EINVAL);  // an entry name, not a path

    RemoveStaleTemporaries(folder, base);
    Target target;
    if (const int refused = openTarget(folder, base, target, at)) fail(refused);
    const auto inPlace = [&] {
        yieldPoint();
        const Beside beside{folder, base};
        writeInPlace(target.fd.get(), text, {}, {}, &beside);
    };
    // A file of several names stays one file: written in place.
    if (target.fd.get() >= 0 && target.st.st_nlink > 1) {
        inPlace();
        return;
    }
    TempFile temp(folder);
    if (const int err = MakeNewFile(folder, ProvisionalName(base), temp.file(), 0666)) {
        temp.keep();  // nothing of ours to remove
        // A folder that takes no new file still lets a file of it that may
        // be written be written, as in place.
        if (target.fd.get() >= 0 && folderTakesNoName(err)) {
            inPlace();
            return;
        }
        fail(err);
    }
    temp.made();
    // Named at once (the file system makes no file without a name): under
    // the writer's mark at once too, so that a kill during the write leaves
    // a file that a later run removes.
    const uint64_t ino = FileIdentity::Of(temp.fd()).ino;
    giveMarkDay(temp.fd(), ino);
    if (!temp.name().empty()) (void)NameNewFile(folder, temp.file(), temporaryName(base, ino));

    if (target.fd.get() >= 0) {
        // A file whose owner the new one could not take stays its owner's:
        // written in place (the empty temporary file goes with temp).
        if (!takesThePlaceOf(target, temp.fd())) {
            inPlace();
            return;
        }
        // Not held open over the rename (a network file system would keep
        // the replaced file under a name of its own while it is open).
        target.fd.reset();
    }
    // Written in slices so that a stop lands between two of them. Each
    // slice is sent to the disk once written, and the one sent before it is
    // waited for: the text reaches the disk as it goes, and the fsync below
    // finds little left. Flushed by the fsync alone, hundreds of megabytes
    // kept a stopped run waiting for a quarter of a second and more; this
    // way a stop waits for a slice or two at most. (Errors of these calls
    // are the fsync's to report.)
    size_t done = 0;
    size_t sent = 0;     // bytes whose writing to the disk was started
    size_t settled = 0;  // bytes waited for
    while (done < text.size()) {
        const size_t want = std::min(kSlice, text.size() - done);
        const ssize_t n = ::write(temp.fd(), text.data() + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<size_t>(n);
        temp.wrote(static_cast<size_t>(n));
        ::sync_file_range(temp.fd(), static_cast<off_t>(sent), static_cast<off_t>(done - sent), SYNC_FILE_RANGE_WRITE);
        if (sent > settled) {
            ::sync_file_range(temp.fd(), static_cast<off_t>(settled), static_cast<off_t>(sent - settled),
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            settled = sent;
        }
        sent = done;
        yieldPoint();
    }
    if (::fsync(temp.fd()) != 0) fail(errno);
    struct stat written {};
    if (::fstat(temp.fd(), &written) != 0) fail(errno);
    if (beforePlacing) beforePlacing(FileIdentity::Of(temp.fd()), FileStamp::Of(temp.fd()));
    dropMarkDay(temp.fd());
    // (A file named at once that keeps its provisional name is still the
    // writer's own, and is placed from there.)
    if (const int err = NameNewFile(folder, temp.file(), temporaryName(base, written.st_ino));
        err != 0 && temp.name().empty()) {
        fail(err);
    }
    const int fd = temp.file().fd.release();
    if (::close(fd) != 0) fail(errno);
    if (const int err = placeOver(folder, temp.name(), folder, base, target.st, at)) fail(err);
    temp.keep();
    SyncFolder(folder);
}

void WriteFileAtomically(const std::string& path, std::string_view text, AtPath at) {
    const std::string file = at == AtPath::FollowLinks ? FollowLinks(path) : path;
    const auto [folder, base] = splitPath(file);
    if (base.empty()) fail(EISDIR);
    Descriptor held;
    if (const int err = openFolder(folder, held)) fail(err);
    try {
        WriteFileAtomically(held.get(), base, text, at);
    } catch (const InPlaceFailure& e) {
        throw e.beside(file);
    }
}

std::string MakeTemporaryBeside(const std::string& path) {
    const auto [folder, base] = splitPath(FollowLinks(path));
    if (base.empty()) fail(EISDIR);
    Descriptor held;
    if (const int err = openFolder(folder, held)) fail(err);
    RemoveStaleTemporaries(held.get(), base);
    // Named at once, as another writer opens it by its path, and under the
    // writer's mark, so that a kill during the print leaves a file the next
    // write removes.
    NewFile file;
    if (const int err = MakeNewFile(held.get(), ProvisionalName(base), file, 0666)) fail(err);
    const FileIdentity id = FileIdentity::Of(file.fd.get());
    giveMarkDay(file.fd.get(), id.ino);
    if (const int err = NameNewFile(held.get(), file, temporaryName(base, id.ino)); err != 0 && file.name.empty()) {
        fail(err);
    }
    return folder + file.name;
}

int WriteRefusal(int folder, const std::string& name, AtPath at) {
    Target target;
    if (const int refused = openTarget(folder, name, target, at)) return refused;
    if (target.fd.get() < 0) {
        struct stat st {};
        // A link a new entry replaces, or no file: the folder must take one.
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (const int refused = newFileRefusal(folder)) return refused;
        }
    }
    return 0;
}

int WriteRefusal(const std::string& path, AtPath at) {
    const std::string file = at == AtPath::FollowLinks ? FollowLinks(path) : path;
    const auto [folder, base] = splitPath(file);
    Descriptor held;
    if (const int err = openFolder(folder, held)) return err;
    return WriteRefusal(held.get(), base, at);
}

void ReplaceFileWith(int folder, const std::string& name, int fromFolder, const std::string& from, AtPath at) {
    Target target;
    if (const int refused = openTarget(folder, name, target, at)) fail(refused);
    // The replacing file itself, not what a link there leads to, and never
    // a wait on a FIFO put in its place.
    Descriptor source(::openat(fromFolder, from.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!source.valid()) fail(errno == ENXIO ? kNotARegularFile : errno);
    struct stat fromStat {};
    if (::fstat(source.get(), &fromStat) != 0) fail(errno);
    if (const int refused = refusalOfType(fromStat.st_mode)) fail(refused);
    const auto inPlace = [&] {
        const Beside beside{folder, name};
        writeInPlace(target.fd.get(), contentOf(source.get()), {}, {}, &beside);
        // The text is in place: a temporary file that stays is no
        // failure of the replacement.
        (void)::unlinkat(fromFolder, from.c_str(), 0);
    };
    struct stat checked = target.st;
    if (target.fd.get() >= 0) {
        if (!takesThePlaceOf(target, source.get())) {
            inPlace();
            return;
        }
        target.fd.reset();
    }
    // What the new file was given reaches the disk before it takes the name.
    if (::fsync(source.get()) != 0) fail(errno);
    // Taken as the writer takes it: what was swapped in since the check (a
    // FIFO, a device node, a folder) is not replaced.
    const int err = placeOver(fromFolder, from, folder, name, checked, at);
    if (err == 0) return;
    // The target's folder takes no new name (another folder than from's,
    // through a link, read-only for the writer): a target that may be
    // written is written in place, once it is found to be the same file
    // that was checked.
    if (checked.st_ino == 0 || !folderTakesNoName(err)) fail(err);
    if (const int refused = openTarget(folder, name, target, at == AtPath::NewEntry ? AtPath::RefuseLink : at)) {
        fail(refused);
    }
    if (target.fd.get() < 0 || target.st.st_dev != checked.st_dev || target.st.st_ino != checked.st_ino) fail(err);
    inPlace();
}

void ReplaceFileWith(const std::string& path, const std::string& from, AtPath at) {
    const std::string file = at == AtPath::FollowLinks ? FollowLinks(path) : path;
    const auto [folder, base] = splitPath(file);
    const auto [fromFolder, fromBase] = splitPath(from);
    Descriptor held;
    Descriptor fromHeld;
    if (const int err = openFolder(folder, held)) fail(err);
    if (const int err = openFolder(fromFolder, fromHeld)) fail(err);
    try {
        ReplaceFileWith(held.get(), base, fromHeld.get(), fromBase, at);
    } catch (const InPlaceFailure& e) {
        throw e.beside(file);
    }
}

}  // namespace vornic
