// The body of TextExtensions::toNumber, for the few readers that run it once
// per row and per operand (the numeric program): inlined there, the number
// and the decimal it read stay in registers instead of passing through
// memory on the way back from a call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "TextExtensions.h"

namespace vornic::TextExtensions::reading {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The powers of ten that a double holds exactly.
inline constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The double nearest to digits * 10^exponent when both are exact doubles
// (digits below 2^53, |exponent| <= 22): one correctly rounded product or
// quotient is then the correctly rounded reading. False otherwise.
inline bool exactReading(uint64_t digits, int64_t exponent, double& value) {
    if (digits > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
    const double d = static_cast<double>(digits);
    value = exponent < 0 ? d / kExactPow10[-exponent] : d * kExactPow10[exponent];
    return true;
}

// The magnitude written in [first, last) (digits[.digits][e[+-]digits]) where
// the exact reading does not apply: correctly rounded, an infinity past the
// largest double, 0 below the smallest.
double readLong(const char* first, const char* last);

// A number's text as scanned: the digits gathered (up to 19 fit; count
// tells how many there were), the power of ten of the last one, the sign,
// and where the number's magnitude is written.
struct Scanned {
    uint64_t digits;
    int64_t exponent;
    int64_t count;  // 0: no leading number
    bool negative;
    const char* first;
    const char* last;
};

// Scans the leading [+-]digits[.digits][e[+-]digits] after any blanks and
// tabs, as toNumber reads it.
[[gnu::always_inline]] inline Scanned scanNumber(std::string_view t) {
    const char* p = t.data();
    const char* const end = p + t.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    Scanned s{0, 0, 0, false, p, p};
    if (p < end && (*p == '+' || *p == '-')) {
        s.negative = *p == '-';
        ++p;
    }
    const char* const first = p;
    uint64_t digits = 0;
    while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == first) return s;
    int64_t count = p - first;
    int64_t exponent = 0;
    if (p + 1 < end && *p == '.' && isDigit(p[1])) {
        const char* const fraction = ++p;
        while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
        count += p - fraction;
        exponent = -(p - fraction);
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool negativeExponent = q < end && *q == '-';
        if (q < end && (*q == '+' || *q == '-')) ++q;
        if (q < end && isDigit(*q)) {
            int64_t written = 0;
            for (; q < end && isDigit(*q); ++q) written = std::min<int64_t>(written * 10 + (*q - '0'), 100000);
            exponent += negativeExponent ? -written : written;
            p = q;
        }
    }
    s.digits = digits;
    s.exponent = exponent;
    s.count = count;
    s.first = first;
    s.last = p;
    return s;
}

// Whether the scanned number is an exact decimal (see ExactDecimal): its
// digits all gathered, below 2^53, with |exponent| <= 22. Also true for no
// number at all (0).
[[gnu::always_inline]] inline bool isExact(const Scanned& s) {
    return s.count <= 19 && s.digits <= (uint64_t{1} << 53) && s.exponent >= -22 && s.exponent <= 22;
}

// The double a scanned number reads as.
[[gnu::always_inline]] inline double valueOf(const Scanned& s) {
    if (s.count == 0) return 0.0;
    double value = 0.0;
    if (s.count > 19 || !exactReading(s.digits, s.exponent, value)) value = readLong(s.first, s.last);
    return s.negative ? -value : value;
}

// The reading, with the exact decimal told when Tell (one body for both
// forms, so the plain one pays nothing for the telling). exact is left
// alone when the reading was not exact.
template <bool Tell>
[[gnu::always_inline]] inline double readNumber(std::string_view t, ExactDecimal* exact) {
    const Scanned s = scanNumber(t);
    if constexpr (Tell) {
        if (s.count != 0 && isExact(s)) *exact = {s.digits, static_cast<int>(s.exponent), true, s.negative};
    }
    return valueOf(s);
}

// scanNumber for the commonest text of a number column: one to eight
// characters, digits with at most one '.' between two digits (no blanks,
// sign or exponent). The characters are read as one word and checked and
// turned into digits all at once, instead of a character at a time with a
// branch on each (whose outcome, how many digits come before the point,
// changes from row to row). False, with s untouched, for any other text:
// scanNumber then reads it.
[[gnu::always_inline]] inline bool scanShortDecimal(std::string_view t, Scanned& s) {
    const size_t n = t.size();
    if (n - 1 >= 8) return false;  // empty (n - 1 wraps) or longer than a word
    const char* const p = t.data();
    // The characters in a word, the first in the low byte, zero above the last.
    uint64_t w;
    if (n >= 4) {
        // Two words that may overlap: the bytes they share are the same.
        uint32_t head;
        uint32_t tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        w = uint64_t{head} | uint64_t{tail} << ((n - 4) * 8);
    } else {
        const auto at = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
        w = at(0) | at(n >> 1) << ((n >> 1) * 8) | at(n - 1) << ((n - 1) * 8);
    }
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const uint64_t used = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (n * 8)) - 1;
    // A digit's byte becomes its value (0-9), a '.' 0x1e, the unused bytes 0.
    const uint64_t x = w ^ (0x30 * kOnes & used);
    // A high nibble set in each byte that is not a digit (a low nibble above
    // 9 carries into it; the sum stays inside the byte).
    const uint64_t other = (((x & 0x0f * kOnes) + 0x06 * kOnes) | x) & 0xf0 * kOnes;
    uint64_t digits = x;
    size_t count = n;  // digits
    size_t fraction = 0;
    if (other != 0) {
        // Exactly one byte that is not a digit: a '.' with a digit on either side.
        const auto at = static_cast<unsigned>(__builtin_ctzll(other)) / 8;
        if (at == 0 || at + 1 >= n || (other >> (at * 8) >> 8) != 0 || ((x >> (at * 8)) & 0xff) != 0x1e) return false;
        const uint64_t below = (uint64_t{1} << (at * 8)) - 1;
        digits = (x & below) | ((x >> 8) & ~below);
        count = n - 1;
        fraction = n - 1 - at;
    }
    // Leading zeros in front to make eight digits, then pairs, fours and
    // eights of digits combined in place.
    digits <<= (8 - count) * 8;
    digits = (digits * 10 + (digits >> 8)) & 0x00ff00ff00ff00ffULL;
    digits = (digits * 100 + (digits >> 16)) & 0x0000ffff0000ffffULL;
    digits = (digits * 10000 + (digits >> 32)) & 0xffffffffULL;
    s = {digits, -static_cast<int64_t>(fraction), static_cast<int64_t>(count), false, p, p + n};
    return true;
}

// scanNumber, with the commonest texts taken by scanShortDecimal.
[[gnu::always_inline]] inline Scanned scanNumberShortFirst(std::string_view t) {
    Scanned s;
    if (scanShortDecimal(t, s)) return s;
    return scanNumber(t);
}

// readNumber for the texts scanShortDecimal takes: the value is worked out
// as readNumber does (the digits, then one division by a power of ten), so
// it is the same double. False, with value untouched, for any other text:
// readNumber then reads it.
[[gnu::always_inline]] inline bool readShortDecimal(std::string_view t, double& value) {
    Scanned s;
    if (!scanShortDecimal(t, s)) return false;
    const auto d = static_cast<double>(s.digits);
    value = s.exponent == 0 ? d : d / kExactPow10[-s.exponent];
    return true;
}

}  // namespace vornic::TextExtensions::reading
