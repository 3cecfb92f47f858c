// The script's folder, held open for a run, and the one confinement of
// every command that names a file: a name is walked once, a part at a time,
// from the folder's descriptor, and what the walk found is then opened,
// created, renamed and removed through the descriptor of the folder it
// ended in, never through the name's text again. So a folder on the way
// that is swapped for a link after the walk leads nowhere new.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Descriptor.h"

namespace vornic {

// Where a name of the script's folder leads.
struct FolderEntry {
    // The folder the walk ended in, held (shared by the entries of a walk).
    std::shared_ptr<const Descriptor> folder;
    // The entry in it: no link, as of the walk (one put there since is
    // refused, not followed), and perhaps not there yet.
    std::string name;
    // Where that is, as text: a key for the read cache, and nothing more.
    std::string path;
    // A part on the way is missing or no folder: the errno of reaching the
    // entry (ENOENT, ENOTDIR, EACCES), and folder holds nothing.
    int error = 0;

    int dir() const { return folder->get(); }
};

class ScriptFolder {
public:
    ScriptFolder() = default;
    ~ScriptFolder() { Close(); }
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;

    // Opens the folder at path (a link on its way followed, as the host
    // gave it) and learns where it is. False when it is no folder that can
    // be opened; every walk then finds nothing.
    bool Open(const std::string& path);
    // Takes up a folder the host already holds open (O_PATH | O_DIRECTORY),
    // shared, not opened again by its path: the host that read the script
    // through it runs the script in that same folder, whatever the path
    // names by then (ReadScriptFile).
    bool Open(std::shared_ptr<const Descriptor> fd);
    void Close();
    bool isOpen() const { return fd_ != nullptr; }
    // The folder's descriptor (-1 when it is not open).
    int fd() const { return fd_ ? fd_->get() : -1; }
    // Where the folder is, as the kernel knew it at the opening ("/a/b";
    // empty when it is not open).
    std::string path() const;

    // The entry that name leads to, walked from the folder, every link on
    // the way followed hop by hop (a link into nothing up to the file it
    // would make; a link may leave the folder and come back, an absolute
    // one too). Nothing for a name that is absolute, has a ".." part or a
    // control character, or leads to the folder itself, anywhere outside
    // it, or through a loop of links.
    std::optional<FolderEntry> Resolve(std::string_view name) const;
    // The entry name of the folder itself, a link there not followed: a
    // transaction's temporary name, a file of its own whatever had that
    // name. Nothing for a name Resolve refuses outright or one with a "/".
    std::optional<FolderEntry> Entry(std::string_view name) const;

    // One run's transaction in a folder at a time. The lock is the kernel's
    // (flock), so a killed run holds it no longer, on a file that no other
    // user may open: kLockFile in the folder, a plain file with one link
    // that only its owner may read or write, of the user's (or of owner,
    // where the run's files show that owner: CheckFolderForTransactions),
    // made where it is missing and left there after (a removal would race
    // with a run waiting on the file removed), but where no lock can be had
    // on the file the run just made. A file the run made is its own,
    // whatever the mount shows of it. Where the mount keeps no modes, the
    // file there may show bits that let others read it (exfat with
    // umask=022), no more than any new file there shows: another user may
    // then open it and hold it, so the file is only looked at, and the lock
    // is one file of the user's in each folder of the user's alone
    // (OpenPrivateFolders), named by the folder (its file system's source
    // and its path inside it, the same for every run of the user's on it),
    // all of them held at once; root, in a folder that shows its files as
    // owner's, takes owner's in the temporary folder, as owner's runs do. Wait takes the lock, waiting for the run
    // that holds it to let it go; between two tries it calls pause, which
    // raises RunStopped when the run is stopped. 0, kLockNotOwn where
    // kLockFile is no such file (another user's, a link, a FIFO: never
    // opened to wait on), kNoPrivateLock where the lock must be the user's
    // own elsewhere and none can be had (lockProblem() says why), or the
    // errno with which the lock cannot be had at all (a folder that may not
    // be listed or takes no new file, a file system without such locks).
    // TryLock does not wait, and is false for any of them.
    static constexpr const char* kLockFile = ".vornic-lock";
    static constexpr int kLockNotOwn = -2;
    static constexpr int kNoPrivateLock = -3;
    int LockTransactions(uid_t owner, const std::function<void()>& pause);
    bool TryLockTransactions(uid_t owner);
    void UnlockTransactions();
    bool holdsTransactions() const { return !locks_.empty(); }
    const std::string& lockProblem() const { return lockProblem_; }

private:
    // 0 (taken), EWOULDBLOCK (another run holds it) or why it cannot be had.
    int tryLock(uid_t owner);
    // The same, by the locks in user's own folders.
    int tryPrivateLocks(uid_t user);
    // Holds fd and learns where it is (from path where the kernel cannot
    // say).
    bool hold(std::shared_ptr<const Descriptor> fd, const std::string& path);

    std::shared_ptr<const Descriptor> fd_;
    std::vector<std::string> parts_;  // the folder's canonical path, a part each
    // The locks held: kLockFile, or one in each folder of the user's alone.
    std::vector<Descriptor> locks_;
    std::string lockProblem_;
};

// A script file read through the folder it lies in, and that folder held.
struct ScriptFile {
    std::shared_ptr<const Descriptor> folder;  // O_PATH | O_DIRECTORY
    std::string text;                          // every byte of the script
};

// Reads the script file at path for a host that then runs it in its folder
// (vornic-run). The folder is opened once (a link on the path's way
// followed, as the user gave it) and the script is read through that
// descriptor: a last part that is a link is followed a hop at a time, each
// from the folder it lies in, so the folder held is the one the script was
// read from; the script itself is opened without following a link and
// without waiting on a FIFO. Raises std::runtime_error "File not read
// <path> (reason)".
ScriptFile ReadScriptFile(const std::string& path);

}  // namespace vornic
