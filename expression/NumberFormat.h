// Writing numbers as text without the C locale: the pattern formatter
// ("-#", "-0.000000000", "-#.00e+", "+00", "-0.############"), the long
// scientific form of intermediate results (cText), the number display of
// final results (cText12) and the plain shortest form.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vornic::NumberFormat {

// Formats x with a pattern: an optional sign ("-": minus for negatives only,
// "+": sign always, none: magnitude only), integer placeholders ("#" or "0",
// k zeros give at least k digits, at least one digit is always written), an
// optional "." with "0" (fixed) and "#" (optional) decimals, and an optional
// trailing "e" or "e+" for scientific notation. The exponent is always
// written "e", sign, digits without leading zeros. Infinities are written
// "1e+999"/"-1e+999" so they read back; NaN is written "NAN".
std::string format(double x, std::string_view pattern);

// The 15-significant-digit scientific form of intermediate numbers
// (pattern "-0.00000000000000e"), e.g. "3.00000000000000e+0".
std::string cText(double x);

// The number display of a final result: "0", "INF"/"-INF", short scientific
// or fixed notation cut to 11 characters without trailing zeros.
std::string cText12(double x);
// The same written into out, whose storage is reused: a loop that shows a
// number per row allocates nothing.
void cText12(double x, std::string& out);
// cText12(v) for v the double nearest to the decimal digits * 10^exponent
// (negative: its negation), which the caller knows exactly (digits below
// 2^53, not 0): the same text, worked out from the decimal instead of v's
// shortest form. A decimal of at most nine decimals below 2^23 is written
// as it stands, without waiting for v.
void cText12(bool negative, uint64_t digits, int exponent, double v, std::string& out);

// The same displays written at out, which has room for kDisplaySize
// characters; each gives the end of the text. For a loop that hands the text
// on as a view: no string is filled.
inline constexpr size_t kDisplaySize = 32;
char* cText12(double x, char* out);
char* cText12(bool negative, uint64_t digits, int exponent, double v, char* out);
// The same where the caller has not worked out v: it is worked out here when
// the display needs it (digits at most 2^53, |exponent| at most 22, so v is
// one correctly rounded product or quotient). Inline for a price or a
// product of prices (one or two decimals, below 10^4), written once per row
// by an extend.
inline char* cText12(bool negative, uint64_t digits, int exponent, char* out);

namespace detail {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of v (below 100) as the bytes of a number, in writing
// order (the lowest byte first).
static_assert(std::endian::native == std::endian::little, "digits are put together in little-endian words");
inline uint32_t digitPair(uint32_t v) {
    uint16_t pair;
    std::memcpy(&pair, kDigitPairs + 2 * v, 2);
    return pair;
}

// The display of whole + hundredths / 100 (negative: its negation), not 0,
// whole below 10^4: a sign, up to four digits before the point and two
// after it, at most eight characters, which is the decimal written as it
// stands without its trailing zeros (see cText12 of a decimal). Put together
// in one word, without a branch on how many digits there are or whether the
// decimals end in zeros (those branches, taken at random over a column of
// prices, cost more than the writing), and written in one store, from which
// a copy of the text that follows reads at once. out has room for eight
// bytes; gives the end of the text.
inline char* priceText(bool negative, uint32_t whole, uint32_t hundredths, char* out) {
    const int wholeLength = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1'000);
    // The four digits in writing order, less the leading zeros.
    const uint64_t wholeText = (digitPair(whole / 100) | digitPair(whole % 100) << 16) >> (8 * (4 - wholeLength));
    const uint64_t decimalText = '.' | digitPair(hundredths) << 8;
    const int sign = negative ? 1 : 0;
    const uint64_t text =
        (negative ? uint64_t{'-'} : 0) | wholeText << (8 * sign) | decimalText << (8 * (sign + wholeLength));
    std::memcpy(out, &text, 8);
    // The point and the decimals without their trailing zeros; none: the
    // whole part alone.
    return out + sign + wholeLength + (hundredths == 0 ? 0 : hundredths % 10 == 0 ? 2 : 3);
}

// cText12 of a known decimal other than a price.
char* decimalText(bool negative, uint64_t digits, int exponent, char* out);

}  // namespace detail

inline char* cText12(bool negative, uint64_t digits, int exponent, char* out) {
    if (exponent == -2 && digits - 1 < 999'999) {
        return detail::priceText(negative, static_cast<uint32_t>(digits / 100), static_cast<uint32_t>(digits % 100), out);
    }
    if (exponent == -1 && digits - 1 < 99'999) {
        return detail::priceText(negative, static_cast<uint32_t>(digits / 10), static_cast<uint32_t>(digits % 10 * 10),
                                 out);
    }
    return detail::decimalText(negative, digits, exponent, out);
}

// What cText(x) reads back as (TextExtensions::toNumber of it): x rounded
// to 15 significant digits, an infinity itself, NaN ("NAN") 0. Common values
// are rounded without writing the text.
double cTextValue(double x);

// What an evaluation shows for a number pushed as cText(x): cText12 of
// cTextValue(x), or "NAN", which does not pass the numeric test.
std::string cTextShown(double x);
void cTextShown(double x, std::string& out);
char* cTextShown(double x, char* out);

// The shortest text that reads back as x ("10", "0.1", "1e+22").
std::string plainText(double x);

}  // namespace vornic::NumberFormat
