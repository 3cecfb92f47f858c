// Room in a growing text for what comes next. The text a writer builds for
// a large relation grows to hundreds of megabytes, and each time a string
// outgrows its buffer the whole text so far is copied into a new one at
// once: 256 MB with no stop check on the way. Grown here, a large text is
// copied in slices with a stop check between them, and its old buffer is
// given back on the freer's thread.
#pragma once

#include <cstddef>
#include <string>

namespace vornic {

// Makes room for at least more bytes past text's end (the next value of a
// row, say), so that appending them does not reallocate. Raises RunStopped
// when the run is stopped while a large text is copied; text is then as it
// was.
inline void MakeRoom(std::string& text, size_t more);

// The growth behind MakeRoom: at least doubles the buffer, copying slice
// bytes at a time. For tests, which grow small texts in small slices.
void GrowText(std::string& text, size_t more, size_t slice = size_t{8} << 20);

inline void MakeRoom(std::string& text, size_t more) {
    if (text.capacity() - text.size() < more) [[unlikely]] GrowText(text, more);
}

}  // namespace vornic
