// The folders of the user's alone where a process of the program keeps what
// no other user may open (a lock): found by the same rule as the window
// program's hand-off folder, and checked on the folder opened, never on its
// name.
#pragma once

#include <string>
#include <vector>

#include "base/Descriptor.h"

namespace vornic {

// A folder of the effective user's that no other user may add a name to.
struct PrivateFolder {
    Descriptor fd;     // O_RDONLY | O_DIRECTORY, the folder checked
    std::string path;  // where it was found, for messages
};

// Every such folder there is, in this order: the one $XDG_RUNTIME_DIR names,
// where it is a folder (no link) of the effective user's that neither the
// group nor others may write in; and "vornic-" and the effective user's
// number in the temporary folder ($TMPDIR, else /tmp), made 0700 where it
// is missing and taken only as a folder (no link) of the user's that no
// one else may read, write or enter (one another user made first under that
// name is never taken). Nothing is made but that folder, and only in a
// temporary folder that is there. A folder reached by both names is given
// once. Empty where none can be had; why then says, for each, why not.
std::vector<PrivateFolder> OpenPrivateFolders(std::string& why);

}  // namespace vornic
