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

// What writing a file's text changes and its identity does not: when its
// text was last modified, and its size. A program that rewrites a file in
// place (a shell's ">", an editor saving in place) changes both, where a
// rename changes neither (it moves the change time, which therefore cannot
// tell a rewrite from one of the commit's own moves). A file system that
// keeps modification times coarsely (by two seconds, say) may miss a
// rewrite of the same size within that time.
struct FileStamp {
    int64_t modified = 0;  // nanoseconds
    int64_t size = -1;     // -1: not known

    static FileStamp Of(int fd);
    // The entry name of folder, no link followed.
    static FileStamp At(int folder, const std::string& name);

    bool known() const { return size >= 0; }
    bool operator==(const FileStamp&) const = default;

    // "MODIFIED:SIZE", and back (nothing for any other text).
    std::string text() const;
    static std::optional<FileStamp> Parse(std::string_view text);
};

}  // namespace vornic
