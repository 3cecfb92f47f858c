#include "FileMoves.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <utility>

#include "base/FileIdentity.h"

// Older C library headers know only the mount ids that a later mount may
// take again; the kernel gives a unique one where it knows this bit.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace vornic {

namespace {

std::atomic<bool> gNoRenameFlags{false};
std::atomic<bool> gNoUnnamedFiles{false};
std::atomic<bool> gNoLinkIdentity{false};

// The N of provisional names: unique in the process.
std::atomic<uint64_t> gSerial{0};

// What was learnt of each mount: whether a hard link keeps a file's
// identity there. Where the kernel gives no unique mount id, the device and
// the mount id of old are given to the next mount as soon as one is gone:
// an answer is then held only with a watch on a folder of its mount, whose
// end (the unmount drops every watch of it) drops the answer too.
struct Learnt {
    bool keeps = false;
    int watch = -1;  // -1: none needed, the key is the mount's unique id
};
// Device, mount id, and whether that id is the unique one.
using MountKey = std::tuple<uint64_t, uint64_t, bool>;
std::mutex gLearntLock;
std::map<MountKey, Learnt> gLinksKeepIdentity;
// The watches (inotify), and the process that made them: a child made by
// fork shares its parent's queue of events, so it makes its own.
int gWatcher = -1;
pid_t gWatcherOf = 0;
MountStatx gMountStatx;
FileCallFault gProbeFault;

// The mount folder lies on, as a key: its device and the kernel's unique
// mount id, which no later mount takes; where the kernel gives only the
// mount id of old (taken again after an unmount), that one.
bool mountKey(int folder, MountKey& key) {
    struct statx sx {};
    const int err = gMountStatx ? gMountStatx(folder, sx)
                                : ::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID | STATX_MNT_ID_UNIQUE, &sx);
    if (err != 0) return false;
    const bool unique = (sx.stx_mask & STATX_MNT_ID_UNIQUE) != 0;
    key = {::makedev(sx.stx_dev_major, sx.stx_dev_minor),
           (sx.stx_mask & (STATX_MNT_ID | STATX_MNT_ID_UNIQUE)) != 0 ? sx.stx_mnt_id : 0, unique};
    return true;
}

// Drops the answers of mounts that are gone: their watches were dropped
// with them. (Called with gLearntLock held, after the folder's mount was
// looked at: a mount that gave up its key before that has its event
// queued by then.)
void forgetEndedMounts() {
    const auto forget = [](const auto& ended) {
        std::erase_if(gLinksKeepIdentity,
                      [&](const auto& entry) { return entry.second.watch >= 0 && ended(entry.second.watch); });
    };
    if (gWatcher >= 0 && gWatcherOf != ::getpid()) {
        ::close(gWatcher);
        gWatcher = -1;
        forget([](int) { return true; });
    }
    if (gWatcher < 0) return;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t n = ::read(gWatcher, events, sizeof events);
        if (n <= 0) return;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            if ((e->mask & IN_Q_OVERFLOW) != 0) {
                forget([](int) { return true; });
            } else if ((e->mask & (IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF)) != 0) {
                forget([wd = e->wd](int watch) { return watch == wd; });
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

// A watch on folder that ends with its mount, or -1 where none can be set
// (no watches, no /proc, a folder the user may not read).
int watchTheMountOf(int folder) {
    if (gWatcher < 0) {
        gWatcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        gWatcherOf = ::getpid();
        if (gWatcher < 0) return -1;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(folder);
    return ::inotify_add_watch(gWatcher, path.c_str(), IN_DELETE_SELF | IN_ONLYDIR);
}

// What the file system itself now has under name, a regular file: asked
// of the file opened, past what the kernel and the file system keep of the
// name (a remote shell's keeps what it learnt of a path for a while), since
// a file system in user space may have another file there by now, put
// behind the kernel's back (in the folder a mirror shows, on a remote
// shell's server). Nothing for anything else.
struct SeenNow {
    uint64_t ino = 0;  // 0: no regular file there
    FileStamp stamp;
    bool operator==(const SeenNow&) const = default;
};
SeenNow seenNow(int folder, const std::string& name) {
    struct statx sx {};
    // (Looked at first, so that no device node is opened.)
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) != 0 || !S_ISREG(sx.stx_mode)) return {};
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    const bool seen = ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC,
                              STATX_TYPE | STATX_INO | STATX_MTIME | STATX_SIZE, &sx) == 0 &&
                      S_ISREG(sx.stx_mode);
    ::close(fd);
    if (!seen) return {};
    return {sx.stx_ino,
            {static_cast<int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000 + sx.stx_mtime.tv_nsec,
             static_cast<int64_t>(sx.stx_size)}};
}

// Links two empty files of the writer's own in folder and looks whether
// the two names lead to one file: true where the new name shows the
// file's identity, and a lock held through the first name is felt through
// the second (the kernel holds one file for both, with one lock and one
// cache of its size and link count). learnt is false where nothing could
// be tried (the folder takes no new file, or the link failed for a cause
// that may pass); a file system that has no hard links says so for good.
bool linkKeepsIdentity(int folder, bool& learnt) {
    learnt = false;
    FileCallFault fault;
    {
        const std::lock_guard<std::mutex> hold(gLearntLock);
        fault = gProbeFault;
    }
    const auto call = [&fault](std::string_view name) { return fault ? fault(name) : 0; };
    const std::string probe(kLinkProbe);
    const std::string first = ProvisionalName(probe);
    const int fd = ::openat(folder, first.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const FileIdentity made = FileIdentity::Of(fd);
    // A modification time of its own (whole seconds, which every file
    // system keeps) tells the probe's file from another program's that
    // took one of its names: a remote shell's mount numbers a name, not a
    // file, and a mirror's kernel may hold a name's old number a while.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(86'400 + std::random_device{}() % 900'000'000), 0}};
    (void)::futimens(fd, times);
    const SeenNow mine = seenNow(folder, first);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const std::string second = ProvisionalName(probe);
    bool keeps = false;
    int err = call("linkat");
    if (err == 0 && ::linkat(folder, first.c_str(), folder, second.c_str(), 0) != 0) err = errno;
    if (err == 0) {
        learnt = true;
        const int other = ::openat(folder, second.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const FileIdentity linked = FileIdentity::Of(other);
        keeps = made.exists() && linked == made && (!locked || ::flock(other, LOCK_EX | LOCK_NB) != 0);
        if (other >= 0) ::close(other);
        // Only what the probe made goes: the file the link made, by its
        // time.
        const SeenNow madeByLink = seenNow(folder, second);
        if (call("unlinkat") == 0 && madeByLink.ino != 0 && madeByLink.stamp == mine.stamp &&
            seenNow(folder, second) == madeByLink) {
            (void)::unlinkat(folder, second.c_str(), 0);
        }
    } else {
        learnt = err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS;
    }
    ::close(fd);
    if (call("unlinkat") == 0 && mine.ino != 0 && seenNow(folder, first) == mine) {
        (void)::unlinkat(folder, first.c_str(), 0);
    }
    return keeps;
}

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
    gNoLinkIdentity = lacks.linkIdentity;
}

FileSystemLacks LackedByFileSystem() { return {gNoRenameFlags.load(), gNoUnnamedFiles.load(), gNoLinkIdentity.load()}; }

void SetLinkProbeFault(FileCallFault fault) {
    const std::lock_guard<std::mutex> hold(gLearntLock);
    gProbeFault = std::move(fault);
}

void SetMountStatx(MountStatx statx) {
    const std::lock_guard<std::mutex> hold(gLearntLock);
    gMountStatx = std::move(statx);
}

bool LinksKeepIdentity(int folder) {
    if (gNoLinkIdentity) return false;
    MountKey key;
    {
        const std::lock_guard<std::mutex> hold(gLearntLock);
        if (!mountKey(folder, key)) return false;
        forgetEndedMounts();
        if (const auto it = gLinksKeepIdentity.find(key); it != gLinksKeepIdentity.end()) return it->second.keeps;
    }
    // Tried outside the lock (two threads may both try: they learn the same).
    bool learnt = false;
    const bool keeps = linkKeepsIdentity(folder, learnt);
    if (learnt) {
        const std::lock_guard<std::mutex> hold(gLearntLock);
        // Without a unique mount id, kept only where its mount's end can
        // be seen: elsewhere learnt anew each time.
        const int watch = std::get<2>(key) ? -1 : watchTheMountOf(folder);
        if (std::get<2>(key) || watch >= 0) gLinksKeepIdentity.emplace(key, Learnt{keeps, watch});
    }
    return keeps;
}

std::string WritersName(const std::string& base, const std::string& tail) {
    return "." + base.substr(0, std::min(base.size(), size_t{NAME_MAX} - 1 - tail.size())) + tail;
}

std::string ProvisionalName(const std::string& base) {
    return WritersName(base, ".vornic-" + std::to_string(::getpid()) + "-p" + std::to_string(gSerial.fetch_add(1)));
}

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
    // both names of the file). Only where the new name is seen to lead to
    // the file linked: elsewhere the link would look like another's file.
    if (LinksKeepIdentity(toFolder)) {
        struct stat linked {};
        if (::fstatat(fromFolder, from.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        err = faultable(fault, "linkat", [&] { return ::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0); });
        if (err == 0) {
            struct stat now {};
            if (::fstatat(toFolder, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != linked.st_dev ||
                now.st_ino != linked.st_ino) {
                // What the link made is another's by now. Where it is a
                // second name this link gave to a file another program
                // put under the old name meanwhile, that name goes again:
                // the move leaves nothing of its own.
                struct stat swapped {};
                if (::fstatat(fromFolder, from.c_str(), &swapped, AT_SYMLINK_NOFOLLOW) == 0 &&
                    swapped.st_dev == now.st_dev && swapped.st_ino == now.st_ino) {
                    (void)::unlinkat(toFolder, to.c_str(), 0);
                }
                return EEXIST;
            }
            struct stat old {};
            if (::fstatat(fromFolder, from.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || old.st_dev != linked.st_dev ||
                old.st_ino != linked.st_ino) {
                return 0;  // the old name is gone or another's: the move is done
            }
            return faultable(fault, "unlinkat", [&] { return ::unlinkat(fromFolder, from.c_str(), 0); });
        }
        if (err == EEXIST) return err;
    }
    // No such hard links (file systems of removable media have none, a
    // remote shell's gives the new name an identity of its own): the name
    // is looked at and taken by a plain rename. Another program that takes
    // the name in that moment has it replaced: the one gap this file system
    // leaves, which nothing here can close.
    // (The look and the rename are one step: the seam stands before both.)
    return faultable(fault, "renameat2", [&] {
        struct stat taken {};
        if (::fstatat(toFolder, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return -1;
        }
        if (errno != ENOENT) return -1;
        return ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), 0);
    });
}

std::string KeptName(std::string_view base, unsigned n) {
    const std::string tail = ".kept-" + std::to_string(n);
    return std::string(base.substr(0, std::min(base.size(), size_t{NAME_MAX} - tail.size()))) + tail;
}

std::string MoveToKeptName(int fromFolder, const std::string& from, int toFolder, std::string_view base,
                           const FileCallFault& fault) {
    // Bounded: a folder holding this many kept texts of one file is no
    // place to look further.
    for (unsigned n = 1; n <= 1000; ++n) {
        const std::string name = KeptName(base, n);
        const int err = MoveToFreeName(fromFolder, from, toFolder, name, fault);
        if (err == 0) return name;
        if (err != EEXIST) {
            errno = err;
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

}  // namespace vornic
