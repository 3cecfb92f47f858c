// The file operations of the commands that read and write files in the
// script's folder: what a file is now (for the read cache and the checks),
// and reading a whole file (replacing one is base/AtomicFile's). The
// commands' paths have already been confined to the folder
// (LineHandler::fileInFolder) and are taken as they are: a link found at
// one (put there since) is refused, not followed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/ByteLines.h"

namespace vornic {

// Whether a link at the path's last part is followed (a path the user
// chose) or refused (a path confined and resolved beforehand).
enum class LastLink { Followed, Refused };

// A file as stat sees it, links followed (or taken by LastLink).
struct FileState {
    bool regular = false;   // a plain file, not a folder, FIFO or device
    uint64_t size = 0;
    int64_t mtimeNs = 0;    // modification time in nanoseconds
    uint64_t inode = 0;
    // A text that differs whenever the file was changed or replaced: the
    // nanosecond time alone can repeat within one clock tick, so the size
    // and the inode (a replacing write makes a new one) go with it.
    std::string version() const;
};

// The message of a failed file operation: what, the name as the script
// gave it, and the system's reason for err ("File not read a.csv (No such
// file or directory)").
std::string FileErrorMessage(const char* what, std::string_view name, int err);

// The state of the file at path, or nothing when no file is there. A link
// that is refused is there as no regular file.
std::optional<FileState> StatFile(const std::string& path, LastLink link = LastLink::Followed);

// Every byte of the file at path. Raises std::runtime_error "File not read
// <name>" when it cannot be opened or read; checks the run's stop flag as
// it reads.
std::string ReadWholeFile(const std::string& path, std::string_view name, LastLink link = LastLink::Followed);

// The file at path opened for reading in pieces, with the errors of
// ReadWholeFile (at the opening and at any read).
std::unique_ptr<ByteSource> OpenFileBytes(const std::string& path, std::string_view name,
                                          LastLink link = LastLink::Followed);

}  // namespace vornic
