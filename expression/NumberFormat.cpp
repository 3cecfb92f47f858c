// Number to text conversions over std::to_chars: pattern formatting, the
// long scientific form, the number display and the plain shortest form.
#include "NumberFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "TextExtensions.h"

namespace vornic::NumberFormat {

namespace {

struct Pattern {
    char sign = 0;          // 0, '-' or '+'
    int minIntDigits = 1;   // zeros before the point, at least one digit
    int minFrac = 0;        // "0" decimals
    int maxFrac = 0;        // "0" and "#" decimals
    bool scientific = false;
};

Pattern parse(std::string_view p) {
    Pattern pat;
    size_t i = 0;
    if (i < p.size() && (p[i] == '-' || p[i] == '+')) pat.sign = p[i++];
    int zeros = 0;
    while (i < p.size() && (p[i] == '#' || p[i] == '0')) {
        if (p[i] == '0') ++zeros;
        ++i;
    }
    pat.minIntDigits = zeros > 1 ? zeros : 1;
    if (i < p.size() && p[i] == '.') {
        ++i;
        while (i < p.size() && (p[i] == '0' || p[i] == '#')) {
            if (p[i] == '0') ++pat.minFrac;
            ++pat.maxFrac;
            ++i;
        }
    }
    if (i < p.size() && p[i] == 'e') pat.scientific = true;
    return pat;
}

// Rewrites the exponent after 'e' as a sign and digits without leading
// zeros, in place ("e+05" becomes "e+5", "e-00" becomes "e-0").
void normaliseExponent(std::string& s) {
    const size_t e = s.find('e');
    if (e == std::string::npos) return;
    size_t digits = e + 1;
    if (digits < s.size() && (s[digits] == '+' || s[digits] == '-')) {
        ++digits;
    } else {
        s.insert(digits, 1, '+');
        ++digits;
    }
    size_t firstNonZero = digits;
    while (firstNonZero + 1 < s.size() && s[firstNonZero] == '0') ++firstNonZero;
    s.erase(digits, firstNonZero - digits);
}

// Drops trailing zeros of the decimals down to keep decimals, and the point
// when no decimal is left. text holds digits, maybe a point, no exponent.
void trimDecimals(std::string& text, int keep) {
    const size_t point = text.find('.');
    if (point == std::string::npos) return;
    size_t end = text.size();
    while (end > point + 1 + static_cast<size_t>(keep) && text[end - 1] == '0') --end;
    if (end == point + 1) end = point;
    text.resize(end);
}

std::string nonFinite(double x) {
    if (std::isnan(x)) return "NAN";
    return x < 0 ? "-1e+999" : "1e+999";
}

bool hasNonZeroDigit(std::string_view s) {
    for (char c : s) {
        if (c == 'e') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}


// The powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPow10 = 22;

constexpr uint64_t kPow10Int[] = {1ULL,
                                  10ULL,
                                  100ULL,
                                  1000ULL,
                                  10000ULL,
                                  100000ULL,
                                  1000000ULL,
                                  10000000ULL,
                                  100000000ULL,
                                  1000000000ULL,
                                  10000000000ULL,
                                  100000000000ULL,
                                  1000000000000ULL,
                                  10000000000000ULL,
                                  100000000000000ULL,
                                  1000000000000000ULL,
                                  10000000000000000ULL,
                                  100000000000000000ULL,
                                  1000000000000000000ULL,
                                  10000000000000000000ULL};
constexpr int kMaxPow10Int = 19;

// A non-negative decimal digits * 10^-scale.
struct Decimal {
    uint64_t digits = 0;
    int scale = 0;
};

// Whether m (0 <= m < 2^63) is a whole number: one conversion each way,
// where trunc may be a library call.
bool isWhole(double m) { return static_cast<double>(static_cast<int64_t>(m)) == m; }

// The binary exponent e of a finite, normal, positive x: 2^e <= x < 2^(e+1).
int binaryExponentOf(double x) {
    return static_cast<int>((std::bit_cast<uint64_t>(x) >> 52) & 0x7ff) - 1023;
}

// The 15 significant digits that cText writes for a finite, non-zero
// magnitude, found without writing text: scaled by a power of ten into
// [1e14, 1e15) with one rounding (at most 1/16 off), the nearest integer is
// the digits whenever the scaled value is not close to a half or to the ends
// of the range. Gives false when that is not sure or the power is not exact;
// the caller then writes the text.
bool fifteenDigits(double magnitude, Decimal& out) {
    // floor(log10(magnitude)) or one less, from the binary exponent.
    const int binaryExponent = binaryExponentOf(magnitude);
    int scale = 14 - ((binaryExponent * 78913) >> 18);
    for (int tries = 0; tries < 3; ++tries) {
        double scaled;
        if (scale >= 0 && scale <= kMaxExactPow10) scaled = magnitude * kPow10[scale];
        else if (scale < 0 && -scale <= kMaxExactPow10) scaled = magnitude / kPow10[-scale];
        else return false;
        if (scaled >= 1e15) {
            --scale;
            continue;
        }
        if (scaled < 1e14) {
            ++scale;
            continue;
        }
        if (scaled < 1e14 + 1 || scaled > 1e15 - 1) return false;
        // Positive and below 2^63: truncation is the floor, without a call.
        const auto whole = static_cast<uint64_t>(scaled);
        const double fraction = scaled - static_cast<double>(whole);
        if (fraction > 0.375 && fraction < 0.625) return false;
        out.digits = whole + (fraction >= 0.5 ? 1 : 0);
        out.scale = scale;
        return true;
    }
    return false;
}

// The double nearest to a decimal of at most 15 digits with an exact power
// of ten: one correctly rounded division or product, as a correct reading of
// its text gives.
double valueOf(const Decimal& d) {
    const double digits = static_cast<double>(d.digits);
    return d.scale >= 0 ? digits / kPow10[d.scale] : digits * kPow10[-d.scale];
}

// The shortest decimal that reads back as a finite, non-zero magnitude.
bool shortestDecimal(double magnitude, Decimal& out) {
    std::array<char, 32> buf;
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific);
    if (r.ec != std::errc()) return false;
    const char* p = buf.data();
    uint64_t digits = 0;
    int count = 0;
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p == '.') continue;
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        ++count;
    }
    if (p == r.ptr) return false;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
    out.digits = digits;
    out.scale = count - 1 - exponent;
    return true;
}

using detail::kDigitPairs;

// Writes v (below 10^9) as nine digits, leading zeros included; constant
// divisors, so no division instruction.
void writeNineDigits(uint32_t v, char* out) {
    const uint32_t high = v / 100'000'000;
    const uint32_t low = v % 100'000'000;  // eight digits
    const uint32_t upper = low / 10'000;
    const uint32_t lower = low % 10'000;
    out[0] = static_cast<char>('0' + high);
    std::memcpy(out + 1, kDigitPairs + 2 * (upper / 100), 2);
    std::memcpy(out + 3, kDigitPairs + 2 * (upper % 100), 2);
    std::memcpy(out + 5, kDigitPairs + 2 * (lower / 100), 2);
    std::memcpy(out + 7, kDigitPairs + 2 * (lower % 100), 2);
}

// The fixed display of x (1e-9 <= |x| < 2^23, not whole) from a decimal d
// within half an ulp of |x| (x is the double nearest to d): what writing x
// with nine decimals, cutting to 11 characters and dropping trailing zeros
// gives, written at out; the end of the text, or nullptr when unsure. Nine
// decimals of |x| round to those of d unless d lies close to a half of the
// ninth decimal; there (and for larger scales) nullptr.
char* fixedFromDecimal(double x, const Decimal& d, char* out) {
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 1e-9 && magnitude < 8388608.0)) return nullptr;
    uint64_t ninths;  // |x| in units of 1e-9, rounded
    if (d.scale <= 9) {
        if (d.scale < 9 - kMaxPow10Int) return nullptr;
        ninths = d.digits * kPow10Int[9 - d.scale];
    } else {
        if (d.scale - 9 > kMaxPow10Int) return nullptr;
        const uint64_t unit = kPow10Int[d.scale - 9];
        ninths = d.digits / unit;
        const uint64_t rest = d.digits - ninths * unit;
        // Half an ulp of x in units of the ninth decimal: below 0.47 here.
        // A rest that is no part of a ninth is far from a half whatever
        // the slack; else the rest, as a fraction of the unit, decides.
        if (rest != 0) {
            const double halfUlp =
                std::bit_cast<double>(static_cast<uint64_t>(binaryExponentOf(magnitude) - 53 + 1023) << 52);
            const double slack = halfUlp * 1e9 * 1.0001;
            const double fraction = static_cast<double>(rest) / static_cast<double>(unit);
            if (fraction + slack < 0.5) {
            } else if (fraction - slack > 0.5) {
                ++ninths;
            } else {
                return nullptr;
            }
        }
    }
    // Sign and whole part (at most 7 digits here), then the decimals that
    // fit in 11 characters, without their trailing zeros.
    char* p = out;
    if (x < 0 && ninths != 0) *p++ = '-';
    const auto whole = static_cast<uint32_t>(ninths / 1'000'000'000);
    p = std::to_chars(p, p + 8, whole).ptr;
    const long keep = std::min<long>(9, out + 10 - p);
    if (keep <= 0) return p;
    *p = '.';
    writeNineDigits(static_cast<uint32_t>(ninths % 1'000'000'000), p + 1);
    char* end = p + 1 + keep;
    while (end > p + 1 && end[-1] == '0') --end;
    return end == p + 1 ? p : end;
}

}  // namespace

std::string format(double x, std::string_view patternText) {
    const Pattern pat = parse(patternText);
    if (std::isnan(x)) return nonFinite(x);
    if (std::isinf(x)) {
        // The sign follows the pattern as for any number: none writes the
        // magnitude only.
        if (pat.sign == '+') return x < 0 ? "-1e+999" : "+1e+999";
        return pat.sign == '-' && x < 0 ? "-1e+999" : "1e+999";
    }
    const double magnitude = std::fabs(x);
    int frac = pat.maxFrac;
    if (pat.maxFrac > pat.minFrac && magnitude > 0) {
        // Optional "#" decimals show what the double holds, 15 significant
        // digits, not the noise of its binary expansion.
        const int intDigits = pat.scientific ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
        frac = std::clamp(15 - intDigits, pat.minFrac, pat.maxFrac);
    }
    // Fixed notation of 1e308 needs 309 digits before the decimals.
    std::vector<char> buf(static_cast<size_t>(frac) + 340);
    const auto format = pat.scientific ? std::chars_format::scientific : std::chars_format::fixed;
    const std::to_chars_result r = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, format, frac);
    std::string body(buf.data(), r.ptr);
    std::string exponent;
    if (pat.scientific) {
        const size_t e = body.find('e');
        exponent = body.substr(e);
        body.resize(e);
        normaliseExponent(exponent);
    }
    if (pat.maxFrac > pat.minFrac) trimDecimals(body, pat.minFrac);
    const size_t intLen = std::min(body.find('.'), body.size());
    if (!pat.scientific && static_cast<int>(intLen) < pat.minIntDigits) {
        body.insert(0, static_cast<size_t>(pat.minIntDigits) - intLen, '0');
    }
    std::string out;
    const bool negative = x < 0 && hasNonZeroDigit(body);
    if (pat.sign == '+') out.push_back(negative ? '-' : '+');
    else if (pat.sign == '-' && negative) out.push_back('-');
    out += body;
    out += exponent;
    return out;
}

std::string cText(double x) {
    if (!std::isfinite(x)) return nonFinite(x);
    Decimal d;
    if (x != 0 && fifteenDigits(std::fabs(x), d)) {
        // The 15 digits are known: d.ddddddddddddddde, sign, exponent.
        std::array<char, 32> text;
        char* p = text.data();
        if (x < 0) *p++ = '-';
        char digits[15];
        uint64_t rest = d.digits;
        for (int i = 14; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        *p++ = digits[0];
        *p++ = '.';
        std::memcpy(p, digits + 1, 14);
        p += 14;
        *p++ = 'e';
        const int exponent = 14 - d.scale;
        *p++ = exponent < 0 ? '-' : '+';
        p = std::to_chars(p, text.data() + text.size(), exponent < 0 ? -exponent : exponent).ptr;
        return std::string(text.data(), p);
    }
    std::array<char, 40> buf;
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x),
                                 std::chars_format::scientific, 14);
    std::string out;
    out.reserve(24);
    if (x < 0) out.push_back('-');  // negative zero is written without a sign
    out.append(buf.data(), r.ptr);
    normaliseExponent(out);
    return out;
}

namespace {

// kDisplaySize holds the longest display: a sign, a mantissa of ten digits
// and a point, "e", a sign and three exponent digits.
static_assert(kDisplaySize >= 18);

char* copyText(std::string_view text, char* out) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// cText12 of x, given the decimal of |x| when the caller knows it, written
// at out (kDisplaySize characters); gives the end of the text.
char* display(double x, const Decimal* known, char* out) {
    const double m = std::fabs(x);
    if (m < 1e-99) return copyText("0", out);
    if (x >= 1e100) return copyText("INF", out);
    if (x <= -1e100) return copyText("-INF", out);
    if (m < 1e10 && isWhole(m)) {
        // A whole number below 1e10 shows as its digits: the fixed form cut
        // to 11 characters loses only its zero decimals. Most results are.
        return std::to_chars(out, out + kDisplaySize, static_cast<int64_t>(x)).ptr;
    }
    if (m >= 1e10 || m < 1e-9) {
        std::string s = format(x, "-0.000000000e");
        const size_t e = s.find('e');
        std::string mantissa = s.substr(0, e);
        trimDecimals(mantissa, 0);
        return copyText(std::string_view(s).substr(e), copyText(mantissa, out));
    }
    // The fixed form, worked out from the number's decimal where that is
    // sure, else written out in full.
    Decimal shortest;
    if (known == nullptr && shortestDecimal(m, shortest)) known = &shortest;
    if (known != nullptr) {
        if (char* end = fixedFromDecimal(x, *known, out)) return end;
    }
    std::string s = format(x, "-0.000000000");
    if (s.size() > 11) {
        s.resize(11);
        if (s.back() == '.') s.pop_back();
    }
    if (s.find('.') != std::string::npos) trimDecimals(s, 0);
    return copyText(s, out);
}

// cTextShown of x written at out (kDisplaySize characters).
char* shown(double x, char* out) {
    if (std::isnan(x)) return copyText("NAN", out);  // not numeric: shown as it stands
    const double m = std::fabs(x);
    Decimal d;
    if (std::isfinite(x) && m != 0 && !(m < 1e15 && isWhole(m)) && fifteenDigits(m, d)) {
        const double v = valueOf(d);
        return display(x < 0 ? -v : v, &d, out);
    }
    return display(cTextValue(x), nullptr, out);
}

}  // namespace

std::string cText12(double x) {
    char text[kDisplaySize];
    return std::string(text, display(x, nullptr, text));
}

void cText12(double x, std::string& out) {
    char text[kDisplaySize];
    out.assign(text, display(x, nullptr, text));
}

namespace {

// The display of a non-zero decimal digits * 10^exponent (negative: its
// negation) written as it stands, where that is what the display of the
// double nearest to it gives; the end of the text, or nullptr elsewhere.
// A whole number below 1e10 is that double exactly and shows as its digits.
// With one to nine decimals and below 2^23 the double is within 2^-31 of
// the decimal: its nine decimals round to the decimal's own, it is not
// whole (the decimal is at least 1e-9 from any whole number), and the fixed
// display is the decimal written out, cut to 11 characters, without
// trailing zeros.
// n / 10^k for k from 1 to 9 by a constant divisor each: a product and a
// shift, where a division by a looked-up power waits many times as long.
uint64_t dividedByPow10(uint64_t n, int k) {
    switch (k) {
        case 1: return n / 10;
        case 2: return n / 100;
        case 3: return n / 1000;
        case 4: return n / 10000;
        case 5: return n / 100000;
        case 6: return n / 1000000;
        case 7: return n / 10000000;
        case 8: return n / 100000000;
        default: return n / 1000000000;
    }
}

char* plainDecimal(bool negative, uint64_t digits, int exponent, char* out) {
    if (digits == 0) return nullptr;  // zero shows without a sign
    char* p = out;
    if (exponent >= 0) {
        if (negative) *p++ = '-';
        if (exponent > 9 || digits >= kPow10Int[10 - exponent]) return nullptr;
        p = std::to_chars(p, p + 11, digits).ptr;
        // A fixed 16 bytes, which the compiler writes in one move (out has
        // kDisplaySize bytes, of which at most 11 are written before).
        std::memset(p, '0', 16);
        return p + exponent;
    }
    const int decimals = -exponent;
    if (decimals > 9 || digits >= kPow10Int[decimals] * 8388608) return nullptr;
    const uint64_t whole = dividedByPow10(digits, decimals);
    uint64_t fraction = digits - whole * kPow10Int[decimals];
    if (decimals <= 2 && whole < 10'000) {
        // Prices and their products, as the inline cText12 writes them.
        const auto hundredths = static_cast<uint32_t>(fraction) * (decimals == 1 ? 10 : 1);
        return detail::priceText(negative, static_cast<uint32_t>(whole), hundredths, out);
    }
    if (negative) *p++ = '-';
    // The whole part and the decimals are written where they go, a byte at
    // a time: a wider copy of bytes just written would wait for them.
    p = std::to_chars(p, p + 8, whole).ptr;
    // The decimals that fit in 11 characters, without trailing zeros; none
    // left: the whole part alone.
    int shown = std::min<int>(decimals, static_cast<int>(out + 10 - p));
    for (int cut = decimals; cut > shown; --cut) fraction /= 10;
    while (shown > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --shown;
    }
    if (shown == 0) return p;
    *p = '.';
    for (int k = shown; k > 0; --k) {
        p[k] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return p + shown + 1;
}

}  // namespace

char* cText12(bool negative, uint64_t digits, int exponent, double v, char* out) {
    if (char* end = plainDecimal(negative, digits, exponent, out)) return end;
    const Decimal d{digits, -exponent};
    return display(v, &d, out);
}

void cText12(bool negative, uint64_t digits, int exponent, double v, std::string& out) {
    char text[kDisplaySize];
    out.assign(text, cText12(negative, digits, exponent, v, text));
}

char* cText12(double x, char* out) { return display(x, nullptr, out); }

char* detail::decimalText(bool negative, uint64_t digits, int exponent, char* out) {
    if (char* end = plainDecimal(negative, digits, exponent, out)) return end;
    const double magnitude = exponent < 0 ? static_cast<double>(digits) / kPow10[-exponent]
                                          : static_cast<double>(digits) * kPow10[exponent];
    const Decimal d{digits, -exponent};
    return display(negative ? -magnitude : magnitude, &d, out);
}

double cTextValue(double x) {
    if (std::isnan(x)) return 0.0;  // "NAN" has no leading number
    if (std::isinf(x) || x == 0) return x == 0 ? 0.0 : x;  // "1e+999" reads back; zero has no sign
    const double m = std::fabs(x);
    if (m < 1e15 && isWhole(m)) return x;  // 15 digits hold it exactly
    Decimal d;
    if (fifteenDigits(m, d)) return x < 0 ? -valueOf(d) : valueOf(d);
    return TextExtensions::toNumber(cText(x));
}

std::string cTextShown(double x) {
    char text[kDisplaySize];
    return std::string(text, shown(x, text));
}

void cTextShown(double x, std::string& out) {
    char text[kDisplaySize];
    out.assign(text, shown(x, text));
}

char* cTextShown(double x, char* out) { return shown(x, out); }

std::string plainText(double x) {
    if (!std::isfinite(x)) return nonFinite(x);
    if (x == 0) return "0";
    std::array<char, 40> buf;
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x);
    std::string out(buf.data(), r.ptr);
    normaliseExponent(out);
    return out;
}

}  // namespace vornic::NumberFormat
