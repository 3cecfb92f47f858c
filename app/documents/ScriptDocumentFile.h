// Reading a script document for a new window: what is at the path is looked
// at first (a folder, FIFO or device is refused without being opened: a
// FIFO would hang the program), then the file is read whole, its encoding
// guessed and its text decoded once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/documents/EncodingGuess.h"

namespace vornic::app {

struct ScriptDocument {
    std::string text;       // UTF-8, without a byte-order mark
    EncodingGuess guess;    // what the bytes were taken for
    size_t byteCount = 0;   // the file's length; 0 leaves the editor's text alone
};

// The document at path, or nothing when there is no plain file there (the
// opening road then ends silently). A file that cannot be opened or read
// raises std::runtime_error "File not read <name>".
std::optional<ScriptDocument> LoadScriptDocument(const std::string& path);

// Why there is no plain file at path (links followed), in the words the
// user is told: "no such file", "a folder", "not a plain file" (a FIFO, a
// socket, a device), or the system's text of what kept it from being
// looked at. Nothing is opened. Used where Open File, a launch or the
// print dialog refuse a path.
std::string WhyNoPlainFile(const std::string& path);

}  // namespace vornic::app
