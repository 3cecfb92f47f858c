// Who a file is, as opposed to what name leads to it: its device and inode,
// its type and, where the file system keeps it, its birth time. A step that
// acts on a file it looked at before compares identities, never names: an
// inode number alone can be given to a new file as soon as the old one is
// removed, which the type and the birth time tell apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornic {

struct FileIdentity {
    uint64_t dev = 0;
    uint64_t ino = 0;   // 0: no file
    uint32_t type = 0;  // the S_IFMT bits of its mode
    int64_t born = 0;   // birth time in nanoseconds; 0 where the file system keeps none

    // The file open at fd (any descriptor, one that only names it too);
    // none where it cannot be looked at.
    static FileIdentity Of(int fd);
    // The entry name of folder (a descriptor), no link followed; none where
    // nothing is there.
    static FileIdentity At(int folder, const std::string& name);

    bool exists() const { return ino != 0; }
    bool operator==(const FileIdentity&) const = default;

    // "DEV:INO:TYPE:BORN", and back (nothing for any other text).
    std::string text() const;
    static std::optional<FileIdentity> Parse(std::string_view text);
};

}  // namespace vornic
