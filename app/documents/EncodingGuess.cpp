// GuessEncoding: byte-order marks first, then ASCII, the zero-byte pattern of
// UTF-16 text without a mark, and a strict walk over UTF-8 sequences. At
// most three linear passes; the mark tests read only the first four bytes.
#include "app/documents/EncodingGuess.h"

#include <cstddef>
#include <cstdint>

namespace vornic::app {

namespace {

using Byte = unsigned char;

bool isContinuation(Byte b) { return b >= 0x80 && b <= 0xBF; }

// The strict UTF-8 walk: each lead byte fixes the length of its sequence and
// the range of its second byte, which keeps out overlong forms and code
// points above U+10FFFF. Encoded surrogates (ED A0..BF) pass, as they did.
bool isWellFormedUtf8(const Byte* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        const Byte b = p[i];
        if (b <= 0x7F) {
            ++i;
            continue;
        }
        size_t length;
        Byte lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b == 0xE0) {
            length = 3, lo = 0xA0;
        } else if (b >= 0xE1 && b <= 0xEF) {
            length = 3;
        } else if (b == 0xF0) {
            length = 4, lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            length = 4;
        } else if (b == 0xF4) {
            length = 4, hi = 0x8F;
        } else {
            return false;  // 80..C1, F5..FF never begin a sequence
        }
        if (n - i < length) return false;  // cut short by the end
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < length; ++k)
            if (!isContinuation(p[i + k])) return false;
        i += length;
    }
    return true;
}

// UTF-16 or UTF-32 as the caller sees it: plain in the machine's order.
EncodingGuess ordered(DocumentEncoding encoding, bool bigEndian, std::endian native) {
    return {encoding, bigEndian == (native == std::endian::big)};
}

}  // namespace

EncodingGuess GuessEncoding(std::string_view bytes, std::endian native) {
    const auto* p = reinterpret_cast<const Byte*>(bytes.data());
    const size_t n = bytes.size();
    // Bytes past the end read as 0.
    const Byte b1 = n > 0 ? p[0] : 0, b2 = n > 1 ? p[1] : 0, b3 = n > 2 ? p[2] : 0, b4 = n > 3 ? p[3] : 0;

    if (b1 == 0x00 && b2 == 0x00 && b3 == 0xFE && b4 == 0xFF) return ordered(DocumentEncoding::Utf32BE, true, native);
    // Without the length test a short FF FE would read as UTF-32.
    if (b1 == 0xFF && b2 == 0xFE && b3 == 0x00 && b4 == 0x00 && n >= 4)
        return ordered(DocumentEncoding::Utf32LE, false, native);
    if (b1 == 0xFE && b2 == 0xFF) return ordered(DocumentEncoding::Utf16BE, true, native);
    if (b1 == 0xFF && b2 == 0xFE) return ordered(DocumentEncoding::Utf16LE, false, native);
    if (b1 == 0xEF && b2 == 0xBB && b3 == 0xBF) return {DocumentEncoding::Utf8, false};

    // ASCII: zero bytes count as ASCII; the empty input ends here.
    size_t i = 0;
    while (i < n && p[i] <= 0x7F) ++i;
    if (i == n) return {DocumentEncoding::Ascii, false};

    // UTF-16 without a mark: zero bytes on every even (big-endian) or every
    // odd (little-endian) index, and fewer than half of them on the other.
    size_t z0 = 0, z1 = 0;
    for (size_t k = 0; k + 1 < n; k += 2) {
        z0 += p[k] == 0;
        z1 += p[k + 1] == 0;
    }
    if (n % 2 == 1) z0 += p[n - 1] == 0;
    const size_t h = (n - 1) / 2;
    if (2 * z1 < z0 && h < z0) return ordered(DocumentEncoding::Utf16BE, true, native);
    if (2 * z0 < z1 && h < z1) return ordered(DocumentEncoding::Utf16LE, false, native);

    // The ASCII prefix is valid UTF-8 already: the walk starts after it.
    if (isWellFormedUtf8(p + i, n - i)) return {DocumentEncoding::Utf8, false};
    return {DocumentEncoding::SystemDefault, false};
}

const char* EncodingName(DocumentEncoding encoding) {
    switch (encoding) {
        case DocumentEncoding::Utf32BE: return "UTF-32BE";
        case DocumentEncoding::Utf32LE: return "UTF-32LE";
        case DocumentEncoding::Utf16BE: return "UTF-16BE";
        case DocumentEncoding::Utf16LE: return "UTF-16LE";
        case DocumentEncoding::Utf8: return "UTF-8";
        case DocumentEncoding::Ascii: return "ASCII";
        case DocumentEncoding::SystemDefault: return "Windows-1252";
    }
    return "?";
}

}  // namespace vornic::app
