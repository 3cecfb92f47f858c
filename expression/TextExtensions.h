// Small text helpers shared by the whole system: the numeric reading and the
// numeric test of values, repetition and right-filling, the one-character
// texts, the case-sensitive order, UTF-8 intake and JSON escaping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vornic {

// Texts generated from user-given counts and widths stop here: past it the
// caller gets an error instead of an exhausted memory.
inline constexpr int64_t kMaxGeneratedLength = 100'000'000;

namespace TextExtensions {

// The numeric reading of a value: the leading [+-]digits[.digits][e[+-]digits]
// after any blanks and tabs, as a double; 0 when the text has no leading
// number. Never uses the C locale. Overflow gives an infinity.
double toNumber(std::string_view t);

// The decimal a reading was, when it was exact: the magnitude read is
// digits * 10^exponent, with digits at most 2^53 and |exponent| <= 22, so
// the double is that decimal correctly rounded by one product or quotient.
// Trivial, so arrays of it cost nothing to set up; {} is "not known".
struct ExactDecimal {
    uint64_t digits;
    int exponent;
    bool known;     // false: the reading took another way
    bool negative;  // the sign read (the double's sign, known before it)
};

// toNumber that also tells the decimal it read, where it read one exactly.
double toNumber(std::string_view t, ExactDecimal& exact);

// The numeric test that decides whether a result is shown as a number.
bool IsNumeric(std::string_view t);

// t written n times (empty for n <= 0). Raises XPError past kMaxGeneratedLength.
std::string Repeat(std::string_view t, int64_t n);

// t followed by fill written (width - length(t)) times; t when that is <= 0.
std::string Pad(std::string_view t, std::string_view fill, int64_t width);

inline std::string Newline() { return "\n"; }
inline std::string Tab() { return "\t"; }
inline std::string Quote() { return "\""; }
inline std::string Ret() { return "\r"; }

// Case-sensitive three-way order without a locale (code point order).
int64_t CaseSensitiveOrder(std::string_view a, std::string_view b);

// The bytes taken as UTF-8; invalid bytes become U+FFFD.
std::string FromString(std::string_view bytes);

// Escapes a text for the inside of a JSON string: backslash, quote, CR, TAB
// and LF as the short escapes, every other control character as \u00XX.
std::string JSONescape(std::string_view t);

}  // namespace TextExtensions
}  // namespace vornic
