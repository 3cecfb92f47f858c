// The date service behind the SQL date-time functions: a strict parser and
// writer of the SQL timestamp form (no C locale, no strftime), and the
// conversion to and from seconds through the POSIX time-zone functions. The
// zone is looked up afresh (tzset) on every call.
#include "builtin_datetime.h"

#include <time.h>

#include <cmath>
#include <optional>
#include <string_view>

#include "BuiltinFrame.h"

namespace vornic {

using namespace builtin;

namespace {

// Years the SQL form can write with four digits.
constexpr int kFirstYear = 0;
constexpr int kLastYear = 9999;

struct CivilTime {
    int year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    double fraction = 0;  // of a second, from an optional ".ddd"
};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly n decimal digits at pos.
bool readDigits(std::string_view t, size_t& pos, size_t n, int& value) {
    if (pos + n > t.size()) return false;
    value = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = t[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += n;
    return true;
}

bool expect(std::string_view t, size_t& pos, char c) {
    if (pos >= t.size() || t[pos] != c) return false;
    ++pos;
    return true;
}

// "YYYY-MM-DD", optionally followed by " HH:MM" or " HH:MM:SS" with an
// optional fraction of a second; nothing before or after.
std::optional<CivilTime> parseSQL(std::string_view t) {
    CivilTime c;
    size_t pos = 0;
    if (!readDigits(t, pos, 4, c.year) || !expect(t, pos, '-') || !readDigits(t, pos, 2, c.month) ||
        !expect(t, pos, '-') || !readDigits(t, pos, 2, c.day)) {
        return std::nullopt;
    }
    if (pos < t.size()) {
        if (!expect(t, pos, ' ') || !readDigits(t, pos, 2, c.hour) || !expect(t, pos, ':') ||
            !readDigits(t, pos, 2, c.minute)) {
            return std::nullopt;
        }
        if (pos < t.size() && (!expect(t, pos, ':') || !readDigits(t, pos, 2, c.second))) return std::nullopt;
        if (pos < t.size() && t[pos] == '.') {
            ++pos;
            double scale = 0.1;
            const size_t first = pos;
            for (; pos < t.size() && t[pos] >= '0' && t[pos] <= '9'; ++pos, scale /= 10) {
                c.fraction += (t[pos] - '0') * scale;
            }
            if (pos == first) return std::nullopt;
        }
        if (pos != t.size()) return std::nullopt;
    }
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(c.year, c.month) || c.hour > 23 ||
        c.minute > 59 || c.second > 59) {
        return std::nullopt;
    }
    return c;
}

InvalidArgumentError notADateTime(std::string_view text) {
    return InvalidArgumentError("Invalid SQL date-time \"" + std::string(text) + "\"");
}

// Seconds since 1970 of a wall-clock time in the current zone.
double toSeconds(const CivilTime& c, std::string_view text) {
    tzset();
    struct tm tm = {};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    tm.tm_isdst = -1;  // let the zone decide whether summer time applies
    tm.tm_wday = -1;   // mktime sets it only on success
    const time_t t = mktime(&tm);
    if (tm.tm_wday == -1) throw notADateTime(text);
    return static_cast<double>(t) + c.fraction;
}

void appendNumber(std::string& out, int value, int width) {
    char digits[8];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 8);
    for (int k = n; k < width; ++k) out.push_back('0');
    while (n > 0) out.push_back(digits[--n]);
}

// The SQL date-time text of whole seconds since 1970 (a fraction is cut
// toward the earlier second) in the current zone.
std::string toSQL(double seconds) {
    // Far beyond the years 0 to 9999; keeps the conversion to time_t defined.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) {
        throw InvalidArgumentError("Seconds out of the range of SQL date-times");
    }
    tzset();
    const auto t = static_cast<time_t>(std::floor(seconds));
    struct tm tm = {};
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < kFirstYear || tm.tm_year + 1900 > kLastYear) {
        throw InvalidArgumentError("Seconds out of the range of SQL date-times");
    }
    std::string out;
    out.reserve(19);
    appendNumber(out, tm.tm_year + 1900, 4);
    out.push_back('-');
    appendNumber(out, tm.tm_mon + 1, 2);
    out.push_back('-');
    appendNumber(out, tm.tm_mday, 2);
    out.push_back(' ');
    appendNumber(out, tm.tm_hour, 2);
    out.push_back(':');
    appendNumber(out, tm.tm_min, 2);
    out.push_back(':');
    appendNumber(out, tm.tm_sec, 2);
    return out;
}

}  // namespace

void XPSQLtoSeconds::pRun(XPStack& stack) const {
    requireEntries(stack, 1, "stack <1", 102);
    const std::string text = popText(stack);
    const std::optional<CivilTime> civil = parseSQL(text);
    if (!civil) throw notADateTime(text);
    pushNumber(stack, toSeconds(*civil, text));
}

void XPSecondsToSQL::pRun(XPStack& stack) const {
    requireEntries(stack, 1, "stack <1", 102);
    pushText(stack, toSQL(popNumber(stack)));
}

}  // namespace vornic
