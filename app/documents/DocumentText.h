// DecodeDocument: the bytes of a script document turned into the editor's
// UTF-8 text with the encoding that GuessEncoding found, so that no byte is
// lost: UTF-8 and ASCII stay as they are (bad bytes to U+FFFD), the system
// default is Windows-1252, UTF-16 and UTF-32 in either order go through
// glibc iconv. A leading byte-order mark (U+FEFF) is dropped.
#pragma once

#include <string>

#include "app/documents/EncodingGuess.h"

namespace vornic::app {

// Every unit that is not a character of the encoding (a lone surrogate, a
// UTF-32 value past U+10FFFF, an odd byte at the end) becomes one U+FFFD.
std::string DecodeDocument(std::string bytes, EncodingGuess guess);

}  // namespace vornic::app
