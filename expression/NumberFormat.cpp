// Number to text conversions over std::to_chars: pattern formatting, the
// long scientific form, the number display and the plain shortest form.
#include "NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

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

std::string cText12(double x) {
    const double m = std::fabs(x);
    if (m < 1e-99) return "0";
    if (x >= 1e100) return "INF";
    if (x <= -1e100) return "-INF";
    if (m < 1e10 && x == std::trunc(x)) {
        // A whole number below 1e10 shows as its digits: the fixed form cut
        // to 11 characters loses only its zero decimals. Most results are.
        std::array<char, 24> buf;
        const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<int64_t>(x));
        return std::string(buf.data(), r.ptr);
    }
    if (m >= 1e10 || m < 1e-9) {
        std::string s = format(x, "-0.000000000e");
        const size_t e = s.find('e');
        std::string mantissa = s.substr(0, e);
        trimDecimals(mantissa, 0);
        return mantissa + s.substr(e);
    }
    std::string s = format(x, "-0.000000000");
    if (s.size() > 11) {
        s.resize(11);
        if (s.back() == '.') s.pop_back();
    }
    if (s.find('.') != std::string::npos) trimDecimals(s, 0);
    return s;
}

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
