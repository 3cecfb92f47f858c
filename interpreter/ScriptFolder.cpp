// The walk of a script's file name from the descriptor of its folder, the
// lock (a file of the user's in it, or, where others may open that one, in
// the user's own folders) that lets one run's transaction at a time into
// the folder, and the reading of a script file through the folder it is
// then run in.
#include "ScriptFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "FolderWriters.h"
#include "ScriptFiles.h"
#include "base/AtomicFile.h"
#include "base/FileIdentity.h"
#include "base/PrivateFolders.h"

namespace vornic {

namespace {

// Whether a script's file name is relative and plain: not empty, not
// absolute, no control character, no ".." part.
bool plainRelativeName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    for (const char ch : name) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = std::min(name.find('/', start), name.size());
        if (name.substr(start, slash - start) == "..") return false;
        start = slash + 1;
    }
    return true;
}

// The parts of a path, without empty ones and ".".
std::vector<std::string> partsOf(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = slash + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) path.append("/").append(part);
    return path.empty() ? std::string("/") : path;
}

// The text of the link name in folder (of size bytes, as its stat said),
// or nothing. Inside the script's folder the link is read through a
// descriptor of the link itself (name "" of that descriptor), so it is the
// link that was looked at.
std::optional<std::string> linkText(int folder, const char* name, off_t size) {
    std::string to(static_cast<size_t>(size > 0 ? size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlinkat(folder, name, to.data(), to.size());
    if (n <= 0 || static_cast<size_t>(n) >= to.size()) return std::nullopt;
    to.resize(static_cast<size_t>(n));
    return to;
}

// A folder of the walk below the script's folder: its name, what it is
// (device and inode), and its descriptor while the walk holds it.
struct Step {
    std::shared_ptr<const Descriptor> fd;  // null once let go
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
};

// How many folders below the script's folder a walk holds open at once: a
// name of a thousand parts must not take a thousand descriptors (and fail
// where the process has no more). Deeper ones are let go and opened again
// from the nearest one held when a ".." goes back to them.
constexpr size_t kHeldSteps = 16;

// Opens again the folders of steps from the nearest one still held (or
// the script's folder, top) up to the last, each from the one before
// without following a link, and keeps the last kHeldSteps of them. False
// where one is no longer the folder the walk went through (moved or
// replaced since): the walk then does not go back through it.
bool regain(std::vector<Step>& steps, const std::shared_ptr<const Descriptor>& top) {
    size_t from = steps.size();
    while (from > 0 && !steps[from - 1].fd) --from;
    for (size_t i = from; i < steps.size(); ++i) {
        const int parent = i == 0 ? top->get() : steps[i - 1].fd->get();
        auto fd = std::make_shared<const Descriptor>(
            ::openat(parent, steps[i].name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd->valid() || ::fstat(fd->get(), &st) != 0 || st.st_dev != steps[i].dev || st.st_ino != steps[i].ino) {
            return false;
        }
        steps[i].fd = std::move(fd);
        if (i >= kHeldSteps && i - kHeldSteps >= from) steps[i - kHeldSteps].fd.reset();
    }
    return true;
}

}  // namespace

bool ScriptFolder::Open(const std::string& path) {
    Close();
    if (path.empty()) return false;
    return hold(std::make_shared<const Descriptor>(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), path);
}

bool ScriptFolder::Open(std::shared_ptr<const Descriptor> fd) {
    Close();
    return fd != nullptr && hold(std::move(fd), {});
}

bool ScriptFolder::hold(std::shared_ptr<const Descriptor> fd, const std::string& path) {
    struct stat st {};
    if (!fd->valid() || ::fstat(fd->get(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Where the folder is, as the kernel knows the one it opened.
    std::error_code ec;
    std::filesystem::path where = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd->get()), ec);
    if ((ec || !where.is_absolute()) && !path.empty()) where = std::filesystem::canonical(path, ec);
    if (ec || !where.is_absolute()) return false;
    parts_ = partsOf(where.string());
    fd_ = std::move(fd);
    return true;
}

std::string ScriptFolder::path() const { return fd_ ? joined(parts_) : std::string(); }

void ScriptFolder::Close() {
    UnlockTransactions();
    fd_.reset();
    parts_.clear();
}

// The walk keeps two kinds of place. Inside the folder, a stack of the
// folders below it, each opened from the one before without following a
// link: what a later step acts on is the folder the walk went through,
// whatever its name leads to by then. Only the deepest kHeldSteps are held
// open; one let go that a ".." goes back to is opened again the same way
// and must be the same folder (device and inode). Outside it (a link that leaves, or a ".." past
// the folder), only the text of the place, as the kernel would walk it; no
// file out there is ever opened, and a walk that comes back to the folder's
// own path takes up the folder's descriptor again. A walk that ends outside
// finds nothing.
std::optional<FolderEntry> ScriptFolder::Resolve(std::string_view name) const {
    // As many hops as the kernel allows before it reports a loop.
    constexpr int kMaxHops = 40;
    if (!fd_ || !plainRelativeName(name)) return std::nullopt;
    bool inside = true;
    std::vector<Step> steps;                 // inside: the folders below the script's folder
    std::vector<std::string> done = parts_;  // the place as text
    std::vector<std::string> todo = partsOf(name);
    std::reverse(todo.begin(), todo.end());  // next part at the back
    int hops = 0;
    int missing = 0;                  // a part so far is not there (its errno): no link beyond it
    std::optional<std::string> leaf;  // the last part, once reached inside
    const auto here = [&] { return steps.empty() ? fd_ : steps.back().fd; };
    const auto follow = [&](const std::string& to) {
        done.pop_back();
        if (to.front() == '/') {
            inside = false;
            steps.clear();
            done.clear();
        }
        std::vector<std::string> more = partsOf(to);
        todo.insert(todo.end(), more.rbegin(), more.rend());
    };
    while (!todo.empty()) {
        std::string part = std::move(todo.back());
        todo.pop_back();
        leaf.reset();
        if (part == "..") {
            if (missing) return std::nullopt;
            if (inside && steps.empty()) inside = false;  // above the folder
            if (inside) {
                steps.pop_back();
                if (!steps.empty() && !steps.back().fd && !regain(steps, fd_)) missing = ENOENT;
            }
            if (!done.empty()) done.pop_back();
            continue;
        }
        done.push_back(part);
        if (!inside) {
            if (done == parts_) {
                inside = true;  // back in the folder: its own descriptor again
                continue;
            }
            if (missing) continue;
            const std::string path = joined(done);
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) {
                missing = errno;
                continue;
            }
            if (!S_ISLNK(st.st_mode)) continue;
            if (++hops > kMaxHops) return std::nullopt;
            const std::optional<std::string> to = linkText(AT_FDCWD, path.c_str(), st.st_size);
            if (!to) return std::nullopt;
            follow(*to);
            continue;
        }
        if (missing) continue;
        Descriptor fd(::openat(here()->get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
            // A last part that is not there is a file to make; the command
            // that opens it says why where it cannot.
            if (todo.empty()) {
                leaf = std::move(part);
            } else {
                missing = errno;
            }
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > kMaxHops) return std::nullopt;
            const std::optional<std::string> to = linkText(fd.get(), "", st.st_size);
            if (!to) return std::nullopt;
            follow(*to);
        } else if (todo.empty()) {
            leaf = std::move(part);
        } else if (S_ISDIR(st.st_mode)) {
            steps.push_back({std::make_shared<const Descriptor>(std::move(fd)), part, st.st_dev, st.st_ino});
            if (steps.size() > kHeldSteps) steps[steps.size() - 1 - kHeldSteps].fd.reset();
        } else {
            missing = ENOTDIR;
        }
    }
    if (!inside) return std::nullopt;
    FolderEntry entry;
    entry.path = joined(done);
    if (missing) {
        entry.error = missing;
        return entry;
    }
    if (leaf) {
        entry.folder = here();
        entry.name = std::move(*leaf);
        return entry;
    }
    // Ended on a folder by a "..": the entry is that folder, in its own.
    if (steps.empty()) return std::nullopt;  // the script's folder itself
    entry.name = steps.back().name;
    steps.pop_back();
    if (!steps.empty() && !steps.back().fd && !regain(steps, fd_)) {
        entry.error = ENOENT;
        return entry;
    }
    entry.folder = here();
    return entry;
}

std::optional<FolderEntry> ScriptFolder::Entry(std::string_view name) const {
    if (!fd_ || !plainRelativeName(name) || name.find('/') != std::string_view::npos || name == ".") {
        return std::nullopt;
    }
    FolderEntry entry;
    entry.folder = fd_;
    entry.name = std::string(name);
    entry.path = joined(parts_) + "/" + entry.name;
    return entry;
}

namespace {

// Whether st is of a lock file of the user's that no other user may open:
// a plain file with one link, of the user the run runs as or of owner,
// that neither the group nor others may read or write, or, on a mount that
// keeps no modes of its own (exfat, vfat, a foreign disk without its
// permissions), that lets no one more than every new file there does. Such
// a mount shows every file with the bits it was mounted with, whatever the
// file was made with; who else may write there is who may write any file
// of the folder, which the folder's own check judges, and a lock there
// that others may open is not the one the run takes (tryLock). shown is
// what a file made there with 0600 shows, asked only where the lock lets
// anyone more.
bool ownLockFile(const struct stat& st, uid_t owner, const std::function<std::optional<mode_t>()>& shown) {
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || (st.st_uid != ::geteuid() && st.st_uid != owner)) return false;
    if ((st.st_mode & 077) == 0) return true;
    const std::optional<mode_t> made = shown();
    return made && (*made & 077) != 0 && (st.st_mode & 077 & ~*made) == 0;
}

// The permission bits a file made in folder with 0600 shows, or nothing
// where none can be made: the file is removed at once (a kill meanwhile
// leaves it under the provisional name that the next run removes).
std::optional<mode_t> modeOfNewFile(int folder) {
    struct stat st {};
    if (StatusOfNewFile(folder, st) != 0) return std::nullopt;
    return st.st_mode & 07777;
}

// A field of /proc/self/mountinfo as it names a path: the kernel writes a
// space, a tab, a new line and a backslash as "\" and three octal digits.
std::string mountField(const std::string& field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && std::strspn(field.c_str() + i + 1, "01234567") >= 3) {
            text.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

// What names the folder for every run of the user's on it, whatever path
// the run reached it by: the file system's type and source (the device, or
// what a mount in user space names) and the folder's path inside that file
// system, from the mount the kernel says the descriptor is on. Not its
// device and inode numbers: a mount in user space may number a folder anew
// each time the kernel forgets it (sshfs, exfat-fuse) and is given another
// device number each time it is mounted, so that a lock named by them
// would be another file run after run. Two folders that share this name
// (one path on two file systems of one source) only take turns. The
// folder's path where the kernel does not say. The path is the one the
// kernel gives the folder now (held is where it was at the opening), so
// that a run that opened it before a rename meets one that opened it after.
std::string folderKey(int fd, const std::string& held) {
    std::error_code ec;
    std::string path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
    if (ec || path.empty() || path.front() != '/' || path.ends_with(" (deleted)")) path = held;
    std::string mountId;
    {
        std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("mnt_id:", 0) == 0) {
                std::istringstream(line.substr(7)) >> mountId;
                break;
            }
        }
    }
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; !mountId.empty() && std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, at;
        if (!(fields >> id >> parent >> numbers >> root >> at) || id != mountId) continue;
        std::string field;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        if (!(fields >> type >> source)) break;
        root = mountField(root);
        at = mountField(at);
        std::string inside;
        if (at == "/") {
            inside = path;
        } else if (path == at || path.rfind(at + "/", 0) == 0) {
            inside = path.substr(at.size());
        } else {
            break;
        }
        std::string within = (root == "/" ? std::string() : root) + inside;
        if (within.empty()) within = "/";
        return "mount\n" + type + "\n" + mountField(source) + "\n" + within;
    }
    return "path\n" + path;
}

// The name of the folder's lock in a folder of the user's alone: its key's
// 64-bit FNV-1a digest, the same in every run and every build.
std::string privateLockName(const std::string& key) {
    uint64_t digest = 14695981039346656037ull;
    for (const char ch : key) {
        digest ^= static_cast<unsigned char>(ch);
        digest *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "transactions-%016llx.lock", static_cast<unsigned long long>(digest));
    return name;
}

// The lock file name in user's private folder at place (path, for
// messages), opened: one the run makes (0600, and user's where root makes
// it for another user), or one there already that is a plain file of
// user's with one link that no one else may open (looked at before it is
// opened, so that nothing but a plain file is, and again once open). Else
// nothing, and why says why.
Descriptor openPrivateLock(const PrivateFolder& place, const std::string& name, uid_t user, std::string& why) {
    const std::string path = place.path + "/" + name;
    const auto own = [user](const struct stat& st) {
        return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == user && (st.st_mode & 077) == 0;
    };
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int tries = 0; tries < 3; ++tries) {
        Descriptor fd(::openat(place.fd.get(), name.c_str(), kFlags | O_CREAT | O_EXCL, 0600));
        if (fd.valid() && user != ::geteuid() && ::fchown(fd.get(), user, static_cast<gid_t>(-1)) != 0) break;
        if (fd.valid()) return fd;
        if (errno != EEXIST) break;
        struct stat st {};
        if (::fstatat(place.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            break;
        }
        if (!own(st)) {
            why = path + " is not this user's own lock file";
            return {};
        }
        fd = Descriptor(::openat(place.fd.get(), name.c_str(), kFlags));
        if (!fd.valid()) {
            if (errno == ENOENT) continue;
            break;
        }
        if (::fstat(fd.get(), &st) != 0) break;
        if (own(st)) return fd;
        why = path + " is not this user's own lock file";
        return {};
    }
    why = path + " cannot be opened (" + std::strerror(errno) + ")";
    return {};
}

}  // namespace

int ScriptFolder::tryLock(uid_t owner) {
    if (!locks_.empty()) return 0;
    if (!fd_) return EBADF;
    // A folder that cannot be listed hides from every later run what a
    // killed one left: it takes no lock, nor a lock file.
    if (Descriptor listing(::openat(fd_->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); !listing.valid()) {
        return errno;
    }
    const int folder = fd_->get();
    // Asked once, and only of a lock file that lets anyone more than its
    // owner.
    std::optional<std::optional<mode_t>> asked;
    const auto shown = [folder, &asked] {
        if (!asked) asked = modeOfNewFile(folder);
        return *asked;
    };
    // A lock file this run makes is its own, whatever the mount shows of
    // it; one that was there is looked at before it is opened, so that
    // nothing but a plain file is (a FIFO or a device opened could wait,
    // or act), and again once open, as another may have been put there
    // since the look. A file removed between the two is looked for again.
    // Each open is a description of the file's own, so that two runs of one
    // process exclude each other as two processes do.
    for (int tries = 0;; ++tries) {
        bool made = true;
        Descriptor fd(::openat(folder, kLockFile,
                               O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        struct stat st {};
        if (!fd.valid()) {
            if (errno != EEXIST) return errno;
            made = false;
            if (::fstatat(folder, kLockFile, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!ownLockFile(st, owner, shown)) return kLockNotOwn;
            } else if (errno != ENOENT || tries == 2) {
                return errno;
            } else {
                continue;
            }
            fd = Descriptor(::openat(folder, kLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!fd.valid()) {
                if (errno == ENOENT && tries < 2) continue;
                return errno == ELOOP ? kLockNotOwn : errno;
            }
            if (::fstat(fd.get(), &st) != 0) return errno;
            if (!ownLockFile(st, owner, shown)) return kLockNotOwn;
        } else if (::fstat(fd.get(), &st) != 0) {
            return errno;
        }
        // A lock file that others may read (a mount that keeps no modes
        // shows it so, whatever it was made with) is one another user may
        // open and hold for as long as they like: the user's runs take
        // turns by locks of their own instead, where no other user can
        // reach them. Every run of the user's on the folder sees the same
        // bits, so all of them take the same locks; the file in the folder
        // stays, for the next run to look at. Root, whose files the mount
        // shows as owner's (who alone else may write there), takes owner's
        // lock, so that the two take turns as they did by the file.
        if ((st.st_mode & 077) != 0) return tryPrivateLocks(::geteuid() == 0 ? owner : ::geteuid());
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            locks_.push_back(std::move(fd));
            return 0;
        }
        const int err = errno;
        if (err == EWOULDBLOCK || err == EINTR) return EWOULDBLOCK;
        // A folder without such locks takes no transaction, and keeps no
        // lock file of this run's: the one it made goes, told by the
        // descriptor held (no other run can hold it either).
        if (made) (void)RemoveIfSame(folder, kLockFile, FileIdentity::Of(fd.get()));
        return err;
    }
}

int ScriptFolder::tryPrivateLocks(uid_t user) {
    std::string why;
    const std::vector<PrivateFolder> places = OpenPrivateFolders(user, why);
    if (places.empty()) {
        lockProblem_ = "no folder of this user's alone can hold their own lock: " + why;
        return kNoPrivateLock;
    }
    // One lock in each such folder there is: a run with no runtime folder
    // (started by a scheduler, say) still meets the session's runs in the
    // temporary folder's. All or none are held: a run never waits holding
    // one, so two runs that take them in another order cannot hold each
    // other for good.
    const std::string name = privateLockName(folderKey(fd_->get(), path()));
    std::vector<Descriptor> held;
    for (const PrivateFolder& place : places) {
        Descriptor fd = openPrivateLock(place, name, user, why);
        if (!fd.valid()) {
            lockProblem_ = why;
            return kNoPrivateLock;
        }
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK || err == EINTR) return EWOULDBLOCK;
            lockProblem_ = place.path + "/" + name + " cannot be locked (" + std::strerror(err) + ")";
            return kNoPrivateLock;
        }
        held.push_back(std::move(fd));
    }
    locks_ = std::move(held);
    return 0;
}

int ScriptFolder::LockTransactions(uid_t owner, const std::function<void()>& pause) {
    while (true) {
        const int err = tryLock(owner);
        if (err != EWOULDBLOCK) return err;
        pause();
    }
}

bool ScriptFolder::TryLockTransactions(uid_t owner) { return tryLock(owner) == 0; }

void ScriptFolder::UnlockTransactions() { locks_.clear(); }

namespace {

// A path as its folder and its last part: "a/b" is "a" and "b", "b" is "."
// and "b", "/b" is "/" and "b", "a/" is "a" and "".
std::pair<std::string, std::string> folderAndName(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(path)};
    return {slash == 0 ? std::string("/") : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

}  // namespace

ScriptFile ReadScriptFile(const std::string& path) {
    constexpr int kMaxHops = 40;  // as the kernel's walk
    const auto fail = [&path](int err) { throw std::runtime_error(FileErrorMessage("File not read ", path, err)); };
    auto [folderPath, name] = folderAndName(path);
    auto folder = std::make_shared<Descriptor>(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder->valid()) fail(errno);
    for (int hops = 0;; ++hops) {
        if (name.empty() || name == "." || name == "..") fail(EISDIR);
        struct stat st {};
        if (::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail(errno);
        if (!S_ISLNK(st.st_mode)) break;
        // A link to the script: its folder is the folder of the file it
        // leads to, reached from the folder the link lies in.
        if (hops == kMaxHops) fail(ELOOP);
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(folder->get(), name.c_str(), to.data(), to.size());
        if (n < 0) fail(errno);
        if (n == 0 || static_cast<size_t>(n) == to.size()) fail(ENAMETOOLONG);
        to.resize(static_cast<size_t>(n));
        std::string next;
        std::tie(next, name) = folderAndName(to);
        auto there =
            std::make_shared<Descriptor>(::openat(folder->get(), next.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!there->valid()) fail(errno);
        folder = std::move(there);
    }
    std::string text = ReadWholeFile(folder->get(), name, path);
    return {std::move(folder), std::move(text)};
}

}  // namespace vornic
