// The single-byte encodings are decoded through a 256-entry table built once
// per encoding by asking iconv for each byte on its own; the table then
// turns a file of any size into UTF-8 in one linear pass. UTF-8 input is
// checked, and copied unchanged when it is valid.
#include "TextDecoding.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdexcept>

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

std::string decodeSingleByte(std::string_view bytes, const ByteTable& table) {
    std::string out;
    decodeSingleByteInto(out, bytes, table);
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
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (encoding == TextEncoding::Utf8) {
        return utf8::isValid(bytes) ? std::string(bytes) : utf8::sanitize(bytes);
    }
    return decodeSingleByte(bytes, tableFor(encoding));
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
    if (!utf8::isValid(body)) return utf8::sanitize(body);
    if (mark) bytes.erase(0, 3);
    return bytes;
}

}  // namespace vornic
