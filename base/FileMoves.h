// Moving a folder's entries on every file system a user saves to. Local
// file systems take renames with flags (a rename that replaces nothing, an
// exchange of two names) and files made without a name; many others take
// neither: file systems in user space (remote shells, foreign disks,
// removable media) and network ones answer the flags with EINVAL. The
// writer and the transactions keep one protocol everywhere: where a
// feature is missing, the step that needs it is taken another way here
// (a hard link and a removal, or a check and a plain rename, where a name
// must stay unreplaced), and the exchange is left to the caller, who can
// take it as three moves by way of a name of its own and recover from any
// of them. A hard link is taken only where its new name shows the very
// file, which is learnt once per mount: a remote shell's file system gives
// each path an inode number of its own, so that a link there looks like
// another file and would leave both names. On a mirroring one the new
// name shows the file's identity, but the kernel holds it as a file of its
// own (its own lock, its own cached size and link count): a link there
// moves a file to a free name, and the new name is then asked afresh, so
// that it shows one link and its size, not those of the moment linked.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

namespace vornic {

// A seam for tests of a sequence of file calls: called before each call
// that changes a file or a folder or makes it durable, with the call's
// name; 0 lets the call go on, an errno makes it fail with that errno. It
// may also end the process, standing in for a kill at that call.
using FileCallFault = std::function<int(std::string_view call)>;

// What the file system at hand is taken to lack, for tests: the process's
// renames with flags answer EINVAL, its files without a name EOPNOTSUPP,
// as on a file system in user space; without linkIdentity a hard link's
// new name counts as another file (as a remote shell's file system shows
// it), so that no link is taken. Process-wide; none lacked by default.
struct FileSystemLacks {
    bool renameFlags = false;
    bool unnamedFiles = false;
    bool linkIdentity = false;
};
void SetFileSystemLacks(FileSystemLacks lacks);
FileSystemLacks LackedByFileSystem();

// renameat2: 0 or the errno.
int RenameAt(int fromFolder, const std::string& from, int toFolder, const std::string& to, unsigned flags);

// Whether a rename's errno says only that the file system takes no such
// flag.
bool FlagUnsupported(int err);

// Whether a hard link made in folder (a descriptor) leads to the very file
// linked: its identity (FileIdentity) and its lock are the file's. Learnt
// once per mount and process, by a link to a file of the writer's own made
// for the purpose (under provisional names of kLinkProbe, holding its
// mark, LinkProbeMark; removed at once; a kill meanwhile leaves them to
// the next run's removal); false where no link can be made, and where none
// could be tried (the folder takes no new file, or another program's file
// took the probe's name), unlearnt. Safe to call from any thread.
bool LinksKeepIdentity(int folder);
inline constexpr std::string_view kLinkProbe = "vornic-link-probe";

// The text the probe writes into its file through the descriptor it holds,
// by which it tells that file from another program's at its names (a
// remote shell's mount shows a name's number and sets a time by the name,
// so neither tells): "vornic-link-probe PID NONCE\n", NONCE 16 random hex
// digits. A provisional name of the probe that holds only such a text of
// its own PID is what a kill left of the probe, which a later run removes.
std::string LinkProbeMark(long pid);
bool IsLinkProbeMark(std::string_view text, long pid);

// Stands before the calls of that probe that change a file or the folder
// ("pwrite" of its mark, "linkat", "renameat2" of a name aside and the
// look before it, "unlinkat"), for tests: as a FileCallFault,
// process-wide; none by default.
void SetLinkProbeFault(FileCallFault fault);

// How the mount a folder (a descriptor) lies on is told, for tests: by
// default statx, asked for the device and the mount id (the unique one
// where the kernel gives it). A test stands in a kernel that gives only the
// mount id of old, which a later mount may take again, and may give two
// mounts one answer. Process-wide; an empty one gives statx back.
using MountStatx = std::function<int(int folder, struct statx& answer)>;
void SetMountStatx(MountStatx statx);

// The names of the files the writer makes beside a file base: ".BASE" and
// then tail (".vornic-PID-..."), BASE cut to fit a name of NAME_MAX bytes
// (a few bytes, perhaps inside a character: the name is hidden and lives
// only for a write; a name of the target's own length could not be made,
// and the target could then never be written).
std::string WritersName(const std::string& base, const std::string& tail);
// The name of a file the writer makes for base where the file system makes
// none without a name, before it is whole: ".BASE.vornic-PID-pN", N unique
// in the process. The letter tells it from the writer's marked names: a
// kill just after it is made leaves it empty, which is all that a later
// run removes of such a name (RemoveStaleTemporaries).
std::string ProvisionalName(const std::string& base);

// Whether the file a move takes is one this process holds open.
enum class Held { No, Open };

// Moves the entry from of fromFolder to the name to of toFolder, a name
// that must be free (EEXIST where it is taken: what has it stays): in one
// rename where the file system takes the flag for it; else by a hard link
// under the new name and the removal of the old, where the new name shows
// the file's identity (a kill between the two leaves both names to one
// file, which the caller's recovery tells by its identity; a file another
// program renames over the new name before the old one goes leaves the
// move undone, ESTALE, the old name the file's last); else, where
// there are no such hard links, or on a mirror for a file held open, by a
// look that the name is free and a plain rename, which another program
// that takes the name in between loses. fault stands before each call
// that changes the folder. 0, or the errno. Where, in a move by a link,
// another program also took the old name before the move could give it
// back, the file the move took (where the new name no longer shows it) or
// one put under the old name before it goes to a kept name of the old
// name's (KeptName, its leading dots dropped so that the user sees it),
// never left under a hidden one: that name is given in *kept, where kept
// is given, for the caller to name. A second name whose removal failed
// while the new name shows the file holds no text of its own: it goes
// back under the old name where that is free, else stays under the
// mover's mark (the writer's own name of a file, already that mark, stays
// as it is), which a later run removes; it is never shown as a kept text.
int MoveToFreeName(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                   const FileCallFault& fault = {}, Held held = Held::No, std::string* kept = nullptr);

// The names a text is kept under for the user beside the file base it
// belonged to: "BASE.kept-1", "BASE.kept-2", and so on (BASE cut to fit a
// name). Visible, and no name the program writes or removes of its own
// accord: a text kept there stays until the user moves it.
std::string KeptName(std::string_view base, unsigned n);
// Moves the entry from of fromFolder to the first free kept name of base
// in toFolder (MoveToFreeName: a name taken keeps what it has, and the next
// is tried). The name it now has, or empty with errno set where it could
// not be moved.
std::string MoveToKeptName(int fromFolder, const std::string& from, int toFolder, std::string_view base,
                           const FileCallFault& fault = {});

}  // namespace vornic
