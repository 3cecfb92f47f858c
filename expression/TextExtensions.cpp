// Text helpers: numeric reading and test, repetition, filling, ordering,
// UTF-8 intake and JSON escaping.
#include "TextExtensions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "Errors.h"
#include "NumberReading.h"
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

double reading::readLong(const char* first, const char* last) {
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow and underflow.
        const std::string_view number(first, static_cast<size_t>(last - first));
        value = overflows(number) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

double toNumber(std::string_view t) { return reading::readNumber<false>(t, nullptr); }

double toNumber(std::string_view t, ExactDecimal& exact) {
    exact = {};
    return reading::readNumber<true>(t, &exact);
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
