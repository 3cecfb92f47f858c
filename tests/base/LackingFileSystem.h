// The file system the writer's seam stands for (base/FileMoves.h), for as
// long as an object of this lives: renames without flags, no file without
// a name, links taken for other files, as file systems in user space and
// network ones are. Back to the machine's own at its end.
#pragma once

#include "base/FileMoves.h"

namespace vornic::test {

class LackingFileSystem {
public:
    explicit LackingFileSystem(FileSystemLacks lacks) { SetFileSystemLacks(lacks); }
    ~LackingFileSystem() { SetFileSystemLacks({}); }
    LackingFileSystem(const LackingFileSystem&) = delete;
    LackingFileSystem& operator=(const LackingFileSystem&) = delete;
};

}  // namespace vornic::test
