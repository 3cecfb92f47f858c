// The file operations of the commands that read and write files in the
// script's folder: what a file is now (for the read cache and the checks),
// and reading a whole file (replacing one is base/AtomicFile's). The
// commands' files have already been confined to the folder (ScriptFolder)
// and are named by the descriptor of their folder and their entry name
// there, taken as it is: a link found there (put there since) is refused,
// not followed. The path versions (links followed, as a path the user
// chose is) serve the window's own files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/ByteLines.h"

namespace vornic {

// A file as stat sees it.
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

// The state of the file at path, or nothing when no file is there.
std::optional<FileState> StatFile(const std::string& path);
// The state of the entry name of folder (a descriptor), no link followed:
// a link there is there as no regular file.
std::optional<FileState> StatFile(int folder, const std::string& name);

// Every byte of the file at path. Raises std::runtime_error "File not read
// <name>" when it cannot be opened or read; checks the run's stop flag as
// it reads.
std::string ReadWholeFile(const std::string& path, std::string_view name);
// The same for the entry entry of folder (a descriptor), a link there
// refused; name is the name the messages give.
std::string ReadWholeFile(int folder, const std::string& entry, std::string_view name);

// The file at path opened for reading in pieces, with the errors of
// ReadWholeFile (at the opening and at any read).
std::unique_ptr<ByteSource> OpenFileBytes(const std::string& path, std::string_view name);
std::unique_ptr<ByteSource> OpenFileBytes(int folder, const std::string& entry, std::string_view name);

}  // namespace vornic
