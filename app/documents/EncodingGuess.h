// GuessEncoding: which encoding the bytes of a script document are in. A
// document carries no declaration, so the guess looks at byte-order marks,
// then at the byte values (pure ASCII, the zero bytes of UTF-16 without a
// mark, well-formed UTF-8); what passes none of these is the system's
// default encoding (Windows-1252 here). A pure function of its input.
#pragma once

#include <bit>
#include <string_view>

namespace vornic::app {

enum class DocumentEncoding { Utf32BE, Utf32LE, Utf16BE, Utf16LE, Utf8, Ascii, SystemDefault };

// The guess, with whether a UTF-16 or UTF-32 result is in the machine's own
// byte order (the "plain" encoding, which the caller tells apart from the
// explicitly ordered one). plain is false for the other encodings.
struct EncodingGuess {
    DocumentEncoding encoding = DocumentEncoding::Ascii;
    bool plain = false;
    bool operator==(const EncodingGuess&) const = default;
};

// Never fails; the empty input is ASCII. native is the machine's byte
// order; tests pass the other one to see both tables.
EncodingGuess GuessEncoding(std::string_view bytes, std::endian native = std::endian::native);

// A readable name ("UTF-16LE", "Windows-1252", ...), for tests and messages.
const char* EncodingName(DocumentEncoding encoding);

}  // namespace vornic::app
