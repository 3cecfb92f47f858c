// Decoding the bytes of a script's data file into core text (UTF-8): the
// four encodings the read command names, through glibc iconv. Every read
// drops a leading UTF-8 byte-order mark; files are written as UTF-8
// without one, so nothing here encodes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vornic {

enum class TextEncoding { MacRoman, WindowsLatin1, Latin1, Utf8 };

// The encoding a read command's word names: "macroman", "windowslatin1",
// "latin1", "utf8" (case counts); any other word means UTF-8.
TextEncoding EncodingForWord(std::string_view word);

// bytes decoded from encoding into UTF-8, a leading UTF-8 byte-order mark
// (EF BB BF) dropped first. UTF-8 input keeps its valid sequences and gets
// U+FFFD for each invalid byte. The single-byte encodings map every byte:
// the five bytes that Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D)
// become the C1 code points of the same value. Raises std::runtime_error
// only when the system's iconv lacks one of the encodings.
std::string DecodeText(std::string_view bytes, TextEncoding encoding);
// The same for a text the caller gives up (a file read whole): UTF-8 that
// is valid already is handed back in its own storage, not copied.
std::string DecodeOwnText(std::string bytes, TextEncoding encoding);

// Both check and decode a whole text a slice of this many bytes at a time,
// with a stop check (yieldPoint) between slices: a file may be a gigabyte.
inline constexpr size_t kDecodingSlice = size_t{16} << 20;
// DecodeText in slices of the given size (at least 4 bytes); for tests,
// which cut small texts in small slices.
std::string DecodeTextInSlices(std::string_view bytes, TextEncoding encoding, size_t slice);
// Whether every byte is below 0x80: such bytes are the same text in all
// four encodings and need no decoding.
bool IsAscii(std::string_view bytes);

// One line of a text (no CR or LF inside) decoded as DecodeText decodes it
// within the whole text, without the mark (the caller drops it from the
// first line): line ends are ASCII in all four encodings and end any UTF-8
// sequence, so a text decodes line by line as it does whole. The line
// itself comes back when it needs no change (valid UTF-8, or ASCII in a
// single-byte encoding); else the decoded text, kept in scratch.
std::string_view DecodeLine(std::string_view line, TextEncoding encoding, std::string& scratch);

}  // namespace vornic
