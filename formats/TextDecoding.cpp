// The single-byte encodings are decoded through a 256-entry table built once
// per encoding by asking iconv for each byte on its own; the table then
// turns a file of any size into UTF-8 in one linear pass. UTF-8 input is
// checked, and copied unchanged when it is valid. Whole files go a slice at
// a time, with a stop check between slices.
#include "TextDecoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdexcept>

#include "base/RunControl.h"
#include "base/Utf8.h"

namespace vornic {

namespace {

// The UTF-8 text of each byte value, at most three bytes long (every code
// point of these encodings lies in the Basic Multilingual Plane).
struct ByteTable {
    std::array<std::array<char, 4>, 256> text{};  // text[b][3] is the length
};

ByteTable buildTable(const char* iconvName) {
    iconv_t cd = iconv_open("UTF-32LE", iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("Encoding not available: ") + iconvName);
    }
    ByteTable table;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* inPtr = &in;
        size_t inLeft = 1;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state per byte
        const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        char32_t cp;
        if (done == static_cast<size_t>(-1) || outLeft != sizeof out - 4) {
            // A byte the encoding leaves undefined (Windows-1252's 81, 8D,
            // 8F, 90, 9D) stands for the C1 control of the same value.
            cp = static_cast<char32_t>(b);
        } else {
            cp = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
                 static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
        }
        const std::string utf = utf8::encode(cp);
        auto& slot = table.text[static_cast<size_t>(b)];
        for (size_t i = 0; i < utf.size() && i < 3; ++i) slot[i] = utf[i];
        slot[3] = static_cast<char>(utf.size());
    }
    iconv_close(cd);
    return table;
}

const ByteTable& tableFor(TextEncoding encoding) {
    // Built on first use; static initialisation is thread-safe.
    switch (encoding) {
        case TextEncoding::MacRoman: {
            static const ByteTable t = buildTable("MACINTOSH");
            return t;
        }
        case TextEncoding::WindowsLatin1: {
            static const ByteTable t = buildTable("CP1252");
            return t;
        }
        default: {
            static const ByteTable t = buildTable("ISO-8859-1");
            return t;
        }
    }
}

void decodeSingleByteInto(std::string& out, std::string_view bytes, const ByteTable& table) {
    out.reserve(bytes.size() + bytes.size() / 8);
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) continue;  // ASCII is the same in all four encodings
        out.append(bytes.data() + start, i - start);
        const auto& slot = table.text[b];
        out.append(slot.data(), static_cast<size_t>(slot[3]));
        start = i + 1;
    }
    out.append(bytes.data() + start, bytes.size() - start);
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The end of the next UTF-8 slice of s, which is longer than slice: before
// the first byte of a character, so that no character is cut. Decoding
// never takes a byte after a sequence's first unless it is a continuation
// byte, so the slices decode apart as they do together. Four continuation
// bytes in a row end no character anyone can reach across them.
size_t utf8SliceEnd(std::string_view s, size_t slice) {
    size_t back = 0;
    while (back < 3 && isContinuation(s[slice - back])) ++back;
    return isContinuation(s[slice - back]) ? slice : slice - back;
}

bool isValidUtf8(std::string_view s, size_t slice) {
    while (s.size() > slice) {
        const size_t end = utf8SliceEnd(s, slice);
        if (!utf8::isValid(s.substr(0, end))) return false;
        s.remove_prefix(end);
        yieldPoint();
    }
    return utf8::isValid(s);
}

std::string sanitizeUtf8(std::string_view s, size_t slice) {
    std::string out;
    out.reserve(s.size() + 8);
    while (s.size() > slice) {
        const size_t end = utf8SliceEnd(s, slice);
        out += utf8::sanitize(s.substr(0, end));
        s.remove_prefix(end);
        yieldPoint();
    }
    out += utf8::sanitize(s);
    return out;
}

std::string decodeSingleByte(std::string_view bytes, const ByteTable& table, size_t slice) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (size_t at = 0; at < bytes.size(); at += slice) {
        if (at != 0) yieldPoint();
        decodeSingleByteInto(out, bytes.substr(at, slice), table);
    }
    return out;
}

}  // namespace

TextEncoding EncodingForWord(std::string_view word) {
    if (word == "macroman") return TextEncoding::MacRoman;
    if (word == "windowslatin1") return TextEncoding::WindowsLatin1;
    if (word == "latin1") return TextEncoding::Latin1;
    return TextEncoding::Utf8;
}

std::string DecodeText(std::string_view bytes, TextEncoding encoding) {
    return DecodeTextInSlices(bytes, encoding, kDecodingSlice);
}

std::string DecodeTextInSlices(std::string_view bytes, TextEncoding encoding, size_t slice) {
    slice = std::max<size_t>(slice, 4);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (encoding == TextEncoding::Utf8) {
        return isValidUtf8(bytes, slice) ? std::string(bytes) : sanitizeUtf8(bytes, slice);
    }
    return decodeSingleByte(bytes, tableFor(encoding), slice);
}

bool IsAscii(std::string_view s) {
    const char* const d = s.data();
    const size_t n = s.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, their top bits gathered by one movemask.
    __m128i any = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
    if (_mm_movemask_epi8(any) != 0) return false;
#endif
    uint64_t top = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, d + i, 8);
        top |= word;
    }
    for (; i < n; ++i) top |= static_cast<unsigned char>(d[i]);
    return (top & 0x8080808080808080ULL) == 0;
}

std::string_view DecodeLine(std::string_view line, TextEncoding encoding, std::string& scratch) {
    if (encoding == TextEncoding::Utf8) {
        if (IsAscii(line) || utf8::isValid(line)) return line;
        scratch = utf8::sanitize(line);
        return scratch;
    }
    if (IsAscii(line)) return line;
    scratch.clear();
    decodeSingleByteInto(scratch, line, tableFor(encoding));
    return scratch;
}

std::string DecodeOwnText(std::string bytes, TextEncoding encoding) {
    if (encoding != TextEncoding::Utf8) return DecodeText(bytes, encoding);
    const bool mark = std::string_view(bytes).substr(0, 3) == "\xEF\xBB\xBF";
    const std::string_view body = std::string_view(bytes).substr(mark ? 3 : 0);
    if (!isValidUtf8(body, kDecodingSlice)) return sanitizeUtf8(body, kDecodingSlice);
    if (mark) bytes.erase(0, 3);
    return bytes;
}

}  // namespace vornic
