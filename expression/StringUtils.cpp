// The printf-style formatter: a hand matcher for the placeholder grammar,
// the conversions over the number pattern formatter, the fill, and the
// doubling repetition. No regular expression and no C locale on this path.
#include "StringUtils.h"

#include <cmath>

#include "Errors.h"
#include "NumberFormat.h"
#include "base/Saturate.h"
#include "TextExtensions.h"
#include "base/Utf8.h"

namespace vornic::StringUtils {

namespace {

constexpr std::string_view kLetters = "%bcdeufnNpPosxX";

// One placeholder as the grammar "(%)(0|/s|'.)?(-)?(\d*)(\.\d+)?([%bcdeufnNpPosxX])"
// matched it; the views point into the pattern.
struct Placeholder {
    size_t length = 0;             // bytes of the whole match
    std::string_view fill = " ";   // the fill character
    bool zeroFill = false;         // the fill character is "0" (from "0" or "'0")
    bool left = false;             // "-": fill on the right
    std::string_view widthDigits;  // may be empty
    std::string_view precisionDigits;  // without the "."; may be empty
    char letter = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t digitRunEnd(std::string_view p, size_t i) {
    while (i < p.size() && isDigit(p[i])) ++i;
    return i;
}

bool isLetter(std::string_view p, size_t i) {
    return i < p.size() && kLetters.find(p[i]) != std::string_view::npos;
}

// Matches "(-)?(\d*)(\.\d+)?([letters])" at i, trying the choices in the
// order of a backtracking regex engine: greedy quantifiers first, shorter
// ones after. Fills ph and returns true on the first success.
bool matchTail(std::string_view p, size_t start, size_t i, Placeholder& ph) {
    const bool minusHere = i < p.size() && p[i] == '-';
    for (int takeMinus = minusHere ? 1 : 0; takeMinus >= 0; --takeMinus) {
        const size_t w0 = i + static_cast<size_t>(takeMinus);
        const size_t wMax = digitRunEnd(p, w0);
        for (size_t w = wMax + 1; w-- > w0;) {
            size_t pMax = 0;
            if (w < p.size() && p[w] == '.') pMax = digitRunEnd(p, w + 1) - (w + 1);
            for (size_t d = pMax;; --d) {  // d == 0: no precision group
                const size_t at = d > 0 ? w + 1 + d : w;
                if (isLetter(p, at)) {
                    ph.left = takeMinus == 1;
                    ph.widthDigits = p.substr(w0, w - w0);
                    ph.precisionDigits = d > 0 ? p.substr(w + 1, d) : std::string_view();
                    ph.letter = p[at];
                    ph.length = at + 1 - start;
                    return true;
                }
                if (d == 0) break;
            }
        }
    }
    return false;
}

// Matches a whole placeholder at the "%" at start. The optional fill is
// tried as "0", "/s", "'" with any one character but a line feed, then
// absent, as the regex alternation and its "." do.
bool matchAt(std::string_view p, size_t start, Placeholder& ph) {
    const size_t j = start + 1;
    if (j < p.size() && p[j] == '0') {
        ph.fill = p.substr(j, 1);
        ph.zeroFill = true;
        if (matchTail(p, start, j + 1, ph)) return true;
    }
    if (p.substr(j, 2) == "/s") {
        ph.fill = "s";
        ph.zeroFill = false;
        if (matchTail(p, start, j + 2, ph)) return true;
    }
    if (j + 1 < p.size() && p[j] == '\'' && p[j + 1] != '\n') {
        size_t next = j + 1;
        utf8::decode(p, next);
        ph.fill = p.substr(j + 1, next - (j + 1));
        // The conversions ask for the fill character, not the way it was
        // given: "'0" fills with zeros exactly as "0" does.
        ph.zeroFill = ph.fill == "0";
        if (matchTail(p, start, next, ph)) return true;
    }
    ph.fill = " ";
    ph.zeroFill = false;
    return matchTail(p, start, j, ph);
}

// The value of width or precision digits; past cap an XPError instead of
// an output nobody can hold.
int64_t readCapped(std::string_view digits, int64_t cap, const char* what) {
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > cap) {
            throw XPError(std::string("Format ") + what + " too large (at most " + std::to_string(cap) + ")",
                          errnum::kTooLarge);
        }
    }
    return value;
}

// The three readings of an argument; a missing one (nullptr) is the integer 0.
double numericValue(const FormatValue* v) {
    if (v == nullptr) return 0.0;
    if (const double* d = std::get_if<double>(v)) return *d;
    return TextExtensions::toNumber(std::get<std::string>(*v));
}

// Rounded as the number patterns round, so %x of 2.7 agrees with %d of 2.7.
int64_t integerValue(double x) { return saturateToInt64(std::nearbyint(x)); }

std::string textOf(const FormatValue* v) {
    if (v == nullptr) return "0";
    if (const std::string* s = std::get_if<std::string>(v)) return *s;
    return NumberFormat::plainText(std::get<double>(*v));
}

// Digits of u in base 2, 8 or 16; negative values arrive as their 64-bit
// two's complement.
std::string digitsInBase(uint64_t u, unsigned base, bool upper) {
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    do {
        out.push_back(alphabet[u % base]);
        u /= base;
    } while (u != 0);
    return std::string(out.rbegin(), out.rend());
}

// The decimals part of a pattern: "." and precision zeros, or nothing.
std::string decimalsPattern(int64_t precision) {
    return precision > 0 ? std::string(".").append(Repeat("0", precision)) : std::string();
}

// Whether x is written with a minus sign under these decimals; the sign
// tests of d, f, p, n and N use it, so no sign is lost and a zero-filled
// field is not one character too wide for values between -1 and 0.
bool writtenNegative(double x, const std::string& decimals) {
    const std::string plain = NumberFormat::format(x, "-#" + decimals);
    return !plain.empty() && plain[0] == '-';
}

// d, f and the number of p: "-#" and the decimals, or with the fill "0" a
// run of zeros as wide as the width (one fewer for a negative value).
std::string formatFixed(double x, const Placeholder& ph, int64_t width, const std::string& decimals) {
    if (!ph.zeroFill) return NumberFormat::format(x, "-#" + decimals);
    const int64_t zeros = writtenNegative(x, decimals) ? width - 1 : width;
    return NumberFormat::format(x, std::string("-").append(Repeat("0", zeros)).append(decimals));
}

// n and N: the magnitude with its integer digits in groups of three from
// the right, the separator between groups (also among the zeros of a
// zero-filled field), and "-" in front of a negative value.
std::string formatGrouped(double x, const Placeholder& ph, int64_t width, int64_t precision,
                          const std::string& decimals) {
    if (!std::isfinite(x)) return NumberFormat::format(x, "-#");  // no digits to group
    const bool negative = writtenNegative(x, decimals);
    const std::string pattern = (ph.zeroFill ? Repeat("0", width) : std::string("#")) + decimals;
    const std::string text = NumberFormat::format(negative ? -x : x, pattern);
    const char separator = ph.letter == 'N' ? '\'' : ' ';
    const size_t fraction = precision > 0 ? static_cast<size_t>(precision) + 1 : 0;
    const size_t intLength = text.size() - fraction;
    std::string out;
    out.reserve(text.size() + intLength / 3 + 1);
    if (negative) out.push_back('-');
    for (size_t pos = 0; pos < intLength; ++pos) {
        if (pos > 0 && (intLength - pos) % 3 == 0) out.push_back(separator);
        out.push_back(text[pos]);
    }
    out.append(text, intLength, std::string::npos);
    return out;
}

// e: scientific with precision decimals, the exponent written with its
// sign and at least two digits.
std::string formatScientific(double x, int64_t precision) {
    std::string s = NumberFormat::format(x, "-#." + Repeat("0", precision) + "e+");
    const size_t e = s.find('e');
    if (e == std::string::npos) return s;  // "NAN"
    const double exponent = TextExtensions::toNumber(std::string_view(s).substr(e + 1));
    s.resize(e + 1);
    return s + NumberFormat::format(exponent, "+00");
}

// %c: the character of the integer value; no valid code point gives U+FFFD.
std::string character(int64_t code) {
    const bool valid = code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    return utf8::encode(valid ? static_cast<char32_t>(code) : utf8::kReplacement);
}

// The output of one placeholder, filled to its width.
std::string render(const Placeholder& ph, const FormatValue* v) {
    int64_t width = readCapped(ph.widthDigits, kMaxGeneratedLength, "width");
    const int64_t precision = readCapped(ph.precisionDigits, kMaxPrecision, "precision");
    const std::string decimals = decimalsPattern(precision);
    // f, n and p count the width before the point unless zeros fill it.
    const bool widensForDecimals = precision > 0 && !ph.zeroFill;
    std::string out;
    switch (ph.letter) {
        case '%': out = "%"; break;
        case 'b': out = digitsInBase(static_cast<uint64_t>(integerValue(numericValue(v))), 2, false); break;
        case 'o': out = digitsInBase(static_cast<uint64_t>(integerValue(numericValue(v))), 8, false); break;
        case 'x':
        case 'X':
            out = digitsInBase(static_cast<uint64_t>(integerValue(numericValue(v))), 16, ph.letter == 'X');
            break;
        case 'c':
            out = character(integerValue(numericValue(v)));
            width = 0;
            break;
        case 'd': out = formatFixed(numericValue(v), ph, width, ""); break;
        case 'u': out = NumberFormat::format(numericValue(v), "#"); break;
        case 'e': out = formatScientific(numericValue(v), precision); break;
        case 's': out = textOf(v); break;
        case 'f':
            out = formatFixed(numericValue(v), ph, width, decimals);
            if (widensForDecimals) width += precision + 1;
            break;
        case 'p':
        case 'P':
            out = formatFixed(numericValue(v) * 100, ph, width, decimals);
            out += ph.letter == 'p' ? "%" : " %";
            if (widensForDecimals) width += precision + 1;
            break;
        case 'n':
        case 'N':
            out = formatGrouped(numericValue(v), ph, width, precision, decimals);
            if (widensForDecimals) width += precision + 1;
            break;
    }
    const int64_t length = static_cast<int64_t>(utf8::length(out));
    if (length >= width) return out;
    const std::string fill = Repeat(ph.fill, width - length);
    return ph.left ? out + fill : fill + out;
}

}  // namespace

std::string sprintf(std::string_view pattern, const std::vector<FormatValue>& args) {
    std::string out;
    out.reserve(pattern.size());
    size_t nextArg = 0;
    size_t pos = 0;
    while (pos < pattern.size()) {
        const size_t percent = pattern.find('%', pos);
        if (percent == std::string_view::npos) break;
        Placeholder ph;
        if (!matchAt(pattern, percent, ph)) {
            out.append(pattern.substr(pos, percent + 1 - pos));
            pos = percent + 1;
            continue;
        }
        out.append(pattern.substr(pos, percent - pos));
        const FormatValue* value = nullptr;
        if (ph.letter != '%') {
            if (nextArg < args.size()) value = &args[nextArg];
            ++nextArg;
        }
        out += render(ph, value);
        // Scanning resumes in the pattern, so inserted output is never expanded.
        pos = percent + ph.length;
    }
    out.append(pattern.substr(pos));
    return out;
}

std::string Repeat(std::string_view s, int64_t n) {
    if (n <= 0 || s.empty()) return {};
    if (n == 1) return std::string(s);
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(kMaxGeneratedLength) / s.size()) {
        throw XPError("Text too long (at most " + std::to_string(kMaxGeneratedLength) + " bytes)",
                      errnum::kTooLarge);
    }
    const size_t total = s.size() * static_cast<size_t>(n);
    std::string out;
    out.reserve(total);
    out.append(s);
    // Doubling keeps the number of appends logarithmic; with the capacity
    // reserved, appending the string to itself never reallocates under it.
    while (out.size() < (total + 1) / 2) out.append(out.data(), out.size());
    out.append(out.data(), total - out.size());
    return out;
}

}  // namespace vornic::StringUtils
