// Numbers and colours of the highlight definition document (ValueText.h).
#include "editor/highlight/ValueText.h"

#include <charconv>
#include <cmath>

#include "base/Saturate.h"

namespace vornic::editor {

namespace {

// Reads numbers and colours leniently and writes whole numbers. Both readers take the longest
// usable start of the text, ignore what follows, and give 0 when nothing usable is there.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

double readNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t begin = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t digitsStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    size_t digits = i - digitsStart;
    if (i < s.size() && s[i] == '.') {
        const size_t f = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        digits += i - f;
    }
    // Digits on either side of the point suffice, so "5." and ".5" pass while "-" or "." gives 0.
    // Past this check s[begin] exists.
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const size_t e = j;
        while (j < s.size() && isDigit(s[j])) ++j;
        // The exponent joins the number only when it has a digit: "2em" and "2e+" both read as 2.
        if (j > e) i = j;
    }
    // from_chars takes no leading "+".
    size_t from = begin;
    if (s[from] == '+') ++from;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data() + from, s.data() + i, value);
    // from_chars leaves value untouched here, so the result has to be set by hand.
    if (ec == std::errc::result_out_of_range) {
        // Past the range of a double: zero for a negative exponent, else
        // infinite, with the number's sign.
        const std::string_view token = s.substr(begin, i - begin);
        value = token.find("e-") != std::string_view::npos || token.find("E-") != std::string_view::npos
                    ? 0.0
                    : HUGE_VAL;
        if (s[begin] == '-') value = -value;
    } else if (ec != std::errc()) {
        return 0;
    }
    (void)end;
    return value;
}

Color readColor(std::string_view s) {
    size_t i = 0;
    if (!s.empty() && s[0] == '#') i = 1;
    uint32_t value = 0;
    for (; i < s.size(); ++i) {
        const int h = hexValue(s[i]);
        if (h < 0) break;
        // The mask keeps the last six digits: "#FF112233" gives 0x112233. Short forms are not
        // widened, so "#abc" gives 0x000ABC.
        value = ((value << 4) | static_cast<uint32_t>(h)) & 0xFFFFFFu;
    }
    return Color(value);
}

std::string writeWholeNumber(double value) {
    // std::round takes halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
    const int64_t n = saturateToInt64(std::round(value));
    return std::to_string(n);
}

}  // namespace vornic::editor
