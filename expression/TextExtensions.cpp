// Text helpers: numeric reading and test, repetition, filling, ordering,
// UTF-8 intake and JSON escaping.
#include "TextExtensions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "Errors.h"
#include "base/Utf8.h"

namespace vornic::TextExtensions {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits of t starting at i.
size_t digitRun(std::string_view t, size_t i) {
    size_t j = i;
    while (j < t.size() && isDigit(t[j])) ++j;
    return j - i;
}

// Whether a number that from_chars found out of range is too large (rather
// than too small): the decimal exponent of its first non-zero digit decides,
// not the sign written after "e" ("1" and 400 zeros "e-10" is still 1e390).
// number is digits[.digits][e[+-]digits]; the written exponent may be longer
// than any integer, so it is read saturating.
bool overflows(std::string_view number) {
    const size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    const size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return false;  // zero is never out of range
    const size_t intLen = std::min(mantissa.find('.'), mantissa.size());
    int64_t exponent = first < intLen ? static_cast<int64_t>(intLen - first) - 1
                                      : -static_cast<int64_t>(first - intLen);
    if (e != std::string_view::npos) {
        size_t j = e + 1;
        const bool negative = j < number.size() && number[j] == '-';
        if (j < number.size() && (number[j] == '+' || number[j] == '-')) ++j;
        int64_t written = 0;
        for (; j < number.size(); ++j) {
            written = std::min<int64_t>(written * 10 + (number[j] - '0'), 1'000'000'000);
        }
        exponent += negative ? -written : written;
    }
    return exponent > 0;
}

}  // namespace

// The double nearest to digits * 10^exponent when both are exact doubles
// (digits below 2^53, |exponent| <= 22): one correctly rounded product or
// quotient is then the correctly rounded reading. False otherwise.
bool exactReading(uint64_t digits, int64_t exponent, double& value) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
    const double d = static_cast<double>(digits);
    value = exponent < 0 ? d / kPow10[-exponent] : d * kPow10[exponent];
    return true;
}

namespace {

// The reading, with the exact decimal told when Tell (one body for both
// forms, so the plain one pays nothing for the telling).
template <bool Tell>
[[gnu::always_inline]] inline double readNumber(std::string_view t, ExactDecimal* exact) {
    const char* p = t.data();
    const char* const end = p + t.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* const first = p;
    // The digits are gathered as they are scanned; up to 19 of them fit, and
    // a longer run is left to from_chars.
    uint64_t digits = 0;
    while (p < end && isDigit(*p)) digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == first) return 0.0;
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
    double value = 0.0;
    if (count <= 19 && exactReading(digits, exponent, value)) {
        if constexpr (Tell) *exact = {digits, static_cast<int>(exponent), true, negative};
    } else {
        const auto result = std::from_chars(first, p, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) {
            // from_chars leaves the value alone on overflow and underflow.
            const std::string_view number(first, static_cast<size_t>(p - first));
            value = overflows(number) ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    return negative ? -value : value;
}

}  // namespace

double toNumber(std::string_view t) { return readNumber<false>(t, nullptr); }

double toNumber(std::string_view t, ExactDecimal& exact) {
    exact = {};
    return readNumber<true>(t, &exact);
}

bool IsNumeric(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && t[i] == '-') ++i;  // every leading "-" is dropped
    if (i == t.size()) return true;           // the empty text, or only minus signs
    if (t[i] == '+' || t[i] == '-') ++i;
    const size_t intDigits = digitRun(t, i);
    if (intDigits == 0) return false;
    i += intDigits;
    if (i < t.size() && t[i] == '.') {
        const size_t frac = digitRun(t, i + 1);
        if (frac == 0) return false;
        i += 1 + frac;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const size_t expDigits = digitRun(t, i);
        if (expDigits == 0) return false;
        i += expDigits;
    }
    return i == t.size();
}

std::string Repeat(std::string_view t, int64_t n) {
    if (n <= 0 || t.empty()) return {};
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(kMaxGeneratedLength) / t.size()) {
        throw XPError("Text too long", errnum::kTooLarge);
    }
    std::string out;
    out.reserve(t.size() * static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) out.append(t);
    return out;
}

std::string Pad(std::string_view t, std::string_view fill, int64_t width) {
    const int64_t k = width - static_cast<int64_t>(utf8::length(t));
    std::string out(t);
    if (k > 0) out += Repeat(fill, k);
    return out;
}

int64_t CaseSensitiveOrder(std::string_view a, std::string_view b) {
    // Byte order of UTF-8 is code point order.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string FromString(std::string_view bytes) { return utf8::sanitize(bytes); }

std::string JSONescape(std::string_view t) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(t.size() + t.size() / 8);
    for (char ch : t) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    return out;
}

}  // namespace vornic::TextExtensions
