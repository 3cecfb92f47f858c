// The folders of the user's alone where a process of the program keeps what
// no other user may open (a lock): found by the same rule as the window
// program's hand-off folder, and checked on the folder opened, never on its
// name.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/Descriptor.h"

namespace vornic {

// A folder of one user's that no other user may add a name to.
struct PrivateFolder {
    Descriptor fd;     // O_RDONLY | O_DIRECTORY, the folder checked
    std::string path;  // where it was found, for messages
};

// Every such folder of user's there is, in this order: the one
// $XDG_RUNTIME_DIR names, where user is the effective user and it is a
// folder (no link) of theirs that neither the group nor others may write
// in; and "vornic-" and user's number in the temporary folder ($TMPDIR,
// else /tmp), made 0700 where it is missing (by root for another user:
// then given to that user) and taken only as a folder (no link) of user's
// that no one else may read, write or enter (one another user made first
// under that name is never taken). Nothing is made but that folder, and
// only in a temporary folder that is there. A folder reached by both names
// is given once. Empty where none can be had; why then says, for each, why
// not.
std::vector<PrivateFolder> OpenPrivateFolders(uid_t user, std::string& why);

}  // namespace vornic
