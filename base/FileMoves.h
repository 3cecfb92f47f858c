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
// of them.
#pragma once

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
// as on a file system in user space. Process-wide; none lacked by default.
struct FileSystemLacks {
    bool renameFlags = false;
    bool unnamedFiles = false;
};
void SetFileSystemLacks(FileSystemLacks lacks);
FileSystemLacks LackedByFileSystem();

// renameat2: 0 or the errno.
int RenameAt(int fromFolder, const std::string& from, int toFolder, const std::string& to, unsigned flags);

// Whether a rename's errno says only that the file system takes no such
// flag.
bool FlagUnsupported(int err);

// Moves the entry from of fromFolder to the name to of toFolder, a name
// that must be free (EEXIST where it is taken: what has it stays): in one
// rename where the file system takes the flag for it; else by a hard link
// under the new name and the removal of the old (a kill between the two
// leaves both names to one file, which the caller's recovery tells by its
// identity); else, where there are no hard links either, by a look that the
// name is free and a plain rename. fault stands before each call that
// changes the folder. 0, or the errno.
int MoveToFreeName(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                   const FileCallFault& fault = {});

}  // namespace vornic
