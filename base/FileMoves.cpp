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
#include <cassert>
#include <cerrno>
#include <cstdio>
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
    bool shows = false;  // the new name shows the file's identity (keeps or not)
    int watch = -1;      // -1: none needed, the key is the mount's unique id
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

// What the file system itself now has under name, past the attributes the
// kernel keeps of it (a mirror's kernel keeps the link count and size a
// name had when it was linked until it asks again): who is there, and its
// stamp. Asked by the name, not of the file opened: a mirror keeps a name
// removed while the file is open as a hidden name of its own, the file
// with two links, until the file is closed. Nothing (errno set) where no
// entry is there.
struct Look {
    uint64_t dev = 0;
    uint64_t ino = 0;  // 0: nothing there
    uint32_t type = 0;
    FileStamp stamp;
    bool sameFile(const Look& other) const {
        return ino != 0 && dev == other.dev && ino == other.ino && type == other.type;
    }
};
Look lookNow(int folder, const std::string& name) {
    struct statx sx {};
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC,
                STATX_TYPE | STATX_INO | STATX_MTIME | STATX_SIZE, &sx) != 0) {
        return {};
    }
    return {::makedev(sx.stx_dev_major, sx.stx_dev_minor),
            sx.stx_ino,
            static_cast<uint32_t>(sx.stx_mode & S_IFMT),
            {static_cast<int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000 + sx.stx_mtime.tv_nsec,
             static_cast<int64_t>(sx.stx_size)}};
}

// Puts the file under aside back under name, where name is still free (a
// file another program put there meanwhile stays where it is): by a rename
// that replaces nothing, else by a link and a removal, else, where the
// mount has neither, by a look that the name is free and a plain rename.
void putBackUnder(int folder, const std::string& aside, const std::string& name) {
    if (!FlagUnsupported(RenameAt(folder, aside, folder, name, RENAME_NOREPLACE))) return;
    if (::linkat(folder, aside.c_str(), folder, name.c_str(), 0) == 0) {
        (void)::unlinkat(folder, aside.c_str(), 0);
        return;
    }
    struct stat taken {};
    if (errno != EEXIST && ::fstatat(folder, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        (void)::renameat(folder, aside.c_str(), folder, name.c_str());
    }
}

// Whether name of folder is the link probe's own file: a regular file that
// holds mark, the text the probe wrote through the descriptor it holds,
// and nothing else, and that has the inode number ino where one is given
// (0 where a name may show the file under a number of its own, as a
// remote shell's link does). Read through a descriptor opened at the name,
// from the file system itself: its times and its number are no proof on a
// remote shell's mount, which numbers a name, not a file, and sets a time
// through a descriptor at the name.
bool holdsMark(int folder, const std::string& name, std::string_view mark, uint64_t ino) {
    struct statx sx {};
    // (Looked at first, so that no device node is opened.)
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) != 0 || !S_ISREG(sx.stx_mode)) return false;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text(mark.size() + 1, '\0');
    const bool seen =
        ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_TYPE | STATX_INO | STATX_SIZE, &sx) == 0 &&
        S_ISREG(sx.stx_mode) && sx.stx_size == mark.size() && (ino == 0 || sx.stx_ino == ino) &&
        ::pread(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(mark.size());
    ::close(fd);
    return seen && std::string_view(text).substr(0, mark.size()) == mark;
}

// Removes name of folder where it is the link probe's own file (holdsMark):
// first moved aside, to a name of the probe's own, and looked at there, so
// that a file another program renames over name in the moment after the
// look is put back rather than removed. A kill meanwhile leaves the
// probe's file under a provisional name, which a later run removes by its
// mark.
void removeProbeName(int folder, const std::string& name, std::string_view mark, uint64_t ino,
                     const FileCallFault& fault) {
    // (The look and the move aside are one step: the seam stands before both.)
    if ((fault && fault("renameat2") != 0) || !holdsMark(folder, name, mark, ino)) return;
    const std::string aside = ProvisionalName(std::string(kLinkProbe));
    int err = RenameAt(folder, name, folder, aside, RENAME_NOREPLACE);
    // (A name of this process's own, just numbered: no other file has it.)
    if (FlagUnsupported(err)) err = ::renameat(folder, name.c_str(), folder, aside.c_str()) == 0 ? 0 : errno;
    if (err != 0) return;
    if (!holdsMark(folder, aside, mark, ino)) {
        putBackUnder(folder, aside, name);
        return;
    }
    if (!fault || fault("unlinkat") == 0) (void)::unlinkat(folder, aside.c_str(), 0);
}

// Links two files of the writer's own in folder and looks whether the two
// names lead to one file: keeps where the new name shows the file's
// identity, and a lock held through the first name is felt through the
// second (the kernel holds one file for both, with one lock and one cache
// of its size and link count); shows where the new name shows the
// identity at least (a mirror's kernel holds it as a file of its own).
// learnt is false where nothing could be tried (the folder takes no new
// file, the link failed for a cause that may pass, or another program's
// file took the probe's name); a file system that has no hard links says
// so for good. Another program may rename a file of its own over the
// probe's name at any moment: the probe links and removes only the file it
// made, told by the mark it wrote through the descriptor it holds, never
// by a look at a name alone.
Learnt probeLinks(int folder, bool& learnt) {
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
    if (fd < 0) return {};
    const FileIdentity made = FileIdentity::Of(fd);
    // Where no mark can be written (a full disk), nothing tells the file
    // from another's that took its name: it is left, empty, to a later
    // run's removal. Where the name no longer shows the mark, another
    // program's file took it: that stays, linked to nothing.
    const std::string mark = LinkProbeMark(::getpid());
    if (call("pwrite") != 0 || ::pwrite(fd, mark.data(), mark.size(), 0) != static_cast<ssize_t>(mark.size()) ||
        !holdsMark(folder, first, mark, made.ino)) {
        ::close(fd);
        return {};
    }
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const std::string second = ProvisionalName(probe);
    Learnt answer;
    int err = call("linkat");
    if (err == 0 && ::linkat(folder, first.c_str(), folder, second.c_str(), 0) != 0) err = errno;
    if (err == 0) {
        const int other = ::openat(folder, second.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const FileIdentity linked = FileIdentity::Of(other);
        answer.shows = made.exists() && linked == made;
        answer.keeps = answer.shows && (!locked || ::flock(other, LOCK_EX | LOCK_NB) != 0);
        if (other >= 0) ::close(other);
        if (holdsMark(folder, second, mark, 0)) {
            learnt = true;
            // Where the link shows the file's identity, its number too.
            removeProbeName(folder, second, mark, answer.shows ? made.ino : 0, fault);
        } else {
            // Another program's file, renamed over the first name before
            // the link: nothing is learnt, and the second name the link
            // gave it goes again where the first still shows that very
            // file.
            answer = {};
            const Look linkedNow = lookNow(folder, second);
            if (linkedNow.sameFile(lookNow(folder, first)) && call("unlinkat") == 0) {
                (void)::unlinkat(folder, second.c_str(), 0);
            }
        }
    } else {
        learnt = err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS;
    }
    ::close(fd);
    removeProbeName(folder, first, mark, made.ino, fault);
    return answer;
}

// What a hard link does on the mount of folder (a descriptor): learnt
// once per mount (probeLinks), nothing where it cannot be learnt.
Learnt linksOn(int folder) {
    if (gNoLinkIdentity) return {};
    MountKey key;
    {
        const std::lock_guard<std::mutex> hold(gLearntLock);
        if (!mountKey(folder, key)) return {};
        forgetEndedMounts();
        if (const auto it = gLinksKeepIdentity.find(key); it != gLinksKeepIdentity.end()) return it->second;
    }
    // Tried outside the lock (two threads may both try: they learn the same).
    bool learnt = false;
    Learnt answer = probeLinks(folder, learnt);
    if (learnt) {
        const std::lock_guard<std::mutex> hold(gLearntLock);
        // Without a unique mount id, kept only where its mount's end can
        // be seen: elsewhere learnt anew each time.
        answer.watch = std::get<2>(key) ? -1 : watchTheMountOf(folder);
        if (std::get<2>(key) || answer.watch >= 0) gLinksKeepIdentity.emplace(key, answer);
    }
    return answer;
}

// Runs act behind the fault seam: 0, or the errno of the seam or the call.
template <class Act>
int faultable(const FileCallFault& fault, std::string_view name, Act&& act) {
    if (fault) {
        if (const int err = fault(name)) return err;
    }
    return act() == 0 ? 0 : errno;
}

// Removes from of folder, a second name of the file that a link just gave
// the name to (a move by a link), where it still is that file: by a rename
// to a name of the mover's own mark, of the new name (".TO.vornic-PID-INO",
// INO the file's own number, never TO itself), and a look there, so that a
// file another program put under from in the moment before (an editor's
// save by rename) is put back rather than removed. A kill before the
// removal leaves the mark, which a later run removes where it names the
// file's own number (RemoveStaleTemporaries). The new name, to of
// toFolder, is looked at last, just before the removal: where another
// program renamed a file of its own over it, the old name is the file's
// last and stays (the move did not happen: ESTALE, and what has the new
// name keeps it); only the removal right after that look stays open. 0, or
// the errno of the rename or the removal (the name then back where it was).
// Where from was taken meanwhile (another program's save there), what
// was moved aside cannot go back: where it is the file's last name (the
// new one taken over), it is never left under the mark, a hidden name no
// message gives, but goes to a kept name of from's (visible: from's
// leading dots dropped), which *kept is given. Where the removal failed
// (an I/O error, a full disk) and the new name still shows the file, the
// mark is only a second name of a file that lives under its new name, the
// mover's own of the file's own number: never a text to keep for the user,
// it stays hidden where it cannot go back (or where from is that mark
// already: the writer's own name, moved to its file's name), for the
// caller's clean-up or a later run's removal (RemoveStaleTemporaries).
int removeSecondName(int folder, const std::string& from, int toFolder, const std::string& to, const Look& file,
                     const FileCallFault& fault, std::string* kept) {
    const std::string aside = WritersName(to, ".vornic-" + std::to_string(::getpid()) + "-" + std::to_string(file.ino));
    const int moved =
        faultable(fault, "renameat2", [&] { return ::renameat(folder, from.c_str(), folder, aside.c_str()); });
    if (moved != 0) return moved == ENOENT ? 0 : moved;
    // Back under the old name, where that is still free (a link refuses a
    // taken one): another program's file, or the second name whose removal
    // failed; where from is taken, what must not stay hidden (another
    // program's file, or the moved file's last name) goes to a kept name.
    // (The writer's own name of its file is that mark: nothing moved,
    // nothing to put back.)
    const auto putBack = [&](bool mustShow) {
        if (aside == from) return;
        if (::linkat(folder, aside.c_str(), folder, from.c_str(), 0) == 0) {
            (void)::unlinkat(folder, aside.c_str(), 0);
            return;
        }
        if (errno != EEXIST || !mustShow) return;
        const std::string base = from.substr(std::min(from.find_first_not_of('.'), from.size()));
        const std::string name = MoveToKeptName(folder, aside, folder, base.empty() ? from : base);
        if (!name.empty() && kept != nullptr) *kept = name;
    };
    if (!lookNow(folder, aside).sameFile(file)) {
        putBack(true);
        return 0;
    }
    const int err = faultable(fault, "unlinkat", [&] {
        if (!lookNow(toFolder, to).sameFile(file)) {
            errno = ESTALE;
            return -1;
        }
        return ::unlinkat(folder, aside.c_str(), 0);
    });
    if (err != 0) putBack(err == ESTALE || !lookNow(toFolder, to).sameFile(file));
    return err;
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

bool LinksKeepIdentity(int folder) { return linksOn(folder).keeps; }

std::string WritersName(const std::string& base, const std::string& tail) {
    return "." + base.substr(0, std::min(base.size(), size_t{NAME_MAX} - 1 - tail.size())) + tail;
}

std::string LinkProbeMark(long pid) {
    std::random_device random;
    const uint64_t nonce = (uint64_t{random()} << 32) ^ random();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(nonce));
    return std::string(kLinkProbe) + " " + std::to_string(pid) + " " + hex + "\n";
}

bool IsLinkProbeMark(std::string_view text, long pid) {
    const std::string head = std::string(kLinkProbe) + " " + std::to_string(pid) + " ";
    if (text.size() != head.size() + 17 || text.substr(0, head.size()) != head || text.back() != '\n') return false;
    const std::string_view nonce = text.substr(head.size(), 16);
    return std::all_of(nonce.begin(), nonce.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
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
                   const FileCallFault& fault, Held held, std::string* kept) {
    int err = faultable(fault, "renameat2", [&] {
        errno = RenameAt(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
        return errno == 0 ? 0 : -1;
    });
    if (!FlagUnsupported(err)) return err;
    // A link takes only a free name, in one step that fails where the name
    // is taken, whatever the kernel still keeps of the name (a mirror's may
    // hold it as free for a while after another program filled it behind
    // the mount); the old name then goes, where it still leads to the file
    // linked (else what took it stays, and so do both names of the file).
    // Only where the new name shows who the file is: elsewhere the link
    // would look like another's file. Where the kernel holds the new name
    // as a file of its own (a mirror's), not for a file this process holds
    // open: the mirror would keep its old name, removed, as a hidden one of
    // its own until the file is closed, the file with two links.
    const Learnt links = linksOn(toFolder);
    if (links.keeps || (links.shows && held == Held::No)) {
        const Look seen = lookNow(fromFolder, from);
        if (seen.ino == 0) return errno;
        err = faultable(fault, "linkat", [&] { return ::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0); });
        if (err == 0) {
            const Look made = lookNow(toFolder, to);
            if (!made.sameFile(seen) || made.stamp != seen.stamp) {
                // What the link made is another's by now. Where it is a
                // second name this link gave to a file another program
                // put under the old name meanwhile, that name goes again:
                // the move leaves nothing of its own.
                if (made.ino != 0 && lookNow(fromFolder, from).sameFile(made)) {
                    (void)::unlinkat(toFolder, to.c_str(), 0);
                }
                return EEXIST;
            }
            // The old name gone or another's: the move is done.
            if (!lookNow(fromFolder, from).sameFile(made)) return 0;
            err = removeSecondName(fromFolder, from, toFolder, to, made, fault, kept);
            // Asked afresh, so that what the kernel shows of the new name
            // from now on is the file's one link and its size, not what it
            // learnt at the link (a writer writes a file of several names
            // in place, and a reader stops at the size it is shown).
            (void)lookNow(toFolder, to);
            return err;
        }
        if (err == EEXIST) return err;
    }
    // No such hard links (file systems of removable media have none, a
    // remote shell's gives the new name an identity of its own), or a file
    // held open on a mirror: the name is looked at and taken by a plain
    // rename. Another program that takes the name in that moment has it
    // replaced: the one gap such a file system leaves, which nothing here
    // can close. (A file held open is one the program names for itself,
    // under a name of its own mark.)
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
    // Its callers give the name of an entry of the folder (a record's names
    // are checked where it is read): a "/" would lead the kept text out.
    assert(!base.empty() && base.find('/') == std::string_view::npos && "a kept name is beside its file");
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
