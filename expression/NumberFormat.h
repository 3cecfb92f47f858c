// Writing numbers as text without the C locale: the pattern formatter
// ("-#", "-0.000000000", "-#.00e+", "+00", "-0.############"), the long
// scientific form of intermediate results (cText), the number display of
// final results (cText12) and the plain shortest form.
#pragma once

#include <cstddef>
#include <cstdint>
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
// one correctly rounded product or quotient).
char* cText12(bool negative, uint64_t digits, int exponent, char* out);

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
