// UTF-8 decoding and encoding with one rule for bad bytes (U+FFFD each).
#include "base/Utf8.h"

#include <cstring>

namespace vornic::utf8 {

// The lead byte gives the number of continuation bytes, its payload bits and the smallest value
// that length may encode. Each failure moves pos by one byte only, so the bytes after a bad one
// are decoded afresh: E2 82 41 gives U+FFFD, U+FFFD, "A".
char32_t decode(std::string_view s, size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only begin overlong forms and F5 to FF only values past U+10FFFF, so they
    // fall to the last branch with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // The last byte needed is at pos + extra: E2 82 alone has 0 + 2 >= 2 and is rejected before
    // the loop could read past the end.
    if (pos + static_cast<size_t>(extra) >= s.size()) {  // truncated sequence
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Well-shaped sequences can still be invalid: E0 80 80 gives 0, below 0x800; ED A0 80 gives
    // the surrogate D800; F4 90 80 80 gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += static_cast<size_t>(extra) + 1;
    return cp;
}

void append(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode(char32_t c) {
    std::string out;
    append(out, c);
    return out;
}

size_t length(std::string_view s) {
    size_t n = 0;
    size_t pos = 0;
    while (pos < s.size()) {
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
        } else {
            decode(s, pos);
        }
        ++n;
    }
    return n;
}

// Stops at s.size() when n is too large, so the offset is always valid for the s.substr(from) in
// substr.
size_t offsetOf(std::string_view s, size_t n) {
    size_t pos = 0;
    while (n > 0 && pos < s.size()) {
        decode(s, pos);
        --n;
    }
    return pos;
}

std::string_view substr(std::string_view s, size_t start, size_t count) {
    const size_t from = offsetOf(s, start);
    if (count == std::string_view::npos) return s.substr(from);
    const size_t len = offsetOf(s.substr(from), count);
    return s.substr(from, len);
}

std::u32string toUtf32(std::string_view s) {
    std::u32string out;
    // Enough for any input, since each character consumes at least one byte.
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) out.push_back(decode(s, pos));
    return out;
}

std::string fromUtf32(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append(out, c);
    return out;
}

bool isValid(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
        // Runs of ASCII, the bulk of most texts, eight bytes at a time.
        while (pos + 8 <= s.size()) {
            uint64_t word;
            std::memcpy(&word, s.data() + pos, 8);
            // A set top bit in any of the eight bytes marks non-ASCII; the mask is the same in
            // either byte order.
            if ((word & 0x8080808080808080ULL) != 0) break;
            pos += 8;
        }
        if (pos >= s.size()) break;
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const size_t before = pos;
        const char32_t c = decode(s, pos);
        // decode returns U+FFFD for a bad byte and for a genuine, encoded U+FFFD alike; only the
        // latter advances three bytes, over EF BF BD.
        if (c == kReplacement && !(pos - before == 3 && s.substr(before, 3) == "\xEF\xBF\xBD")) {
            return false;
        }
    }
    return true;
}

std::string sanitize(std::string_view s) {
    if (isValid(s)) return std::string(s);
    std::string out;
    // A bad byte grows from one byte to three, so the spare 8 covers four of them before the
    // string must reallocate.
    out.reserve(s.size() + 8);
    size_t pos = 0;
    while (pos < s.size()) append(out, decode(s, pos));
    return out;
}

}  // namespace vornic::utf8
