// The printf-style formatter: placeholder grammar, conversions, fills,
// argument taking, the caps on widths and precisions, and Repeat.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "expression/Errors.h"
#include "expression/StringUtils.h"

namespace vornic {
namespace {

using StringUtils::FormatValue;
using StringUtils::sprintf;

// One table row: a pattern, its arguments in the order the placeholders take them, and the exact
// text wanted. Rows write numbers as doubles and text as std::string, the two kinds of argument
// used here.
struct FormatCase {
    const char* pattern;
    std::vector<FormatValue> args;
    const char* expected;
};

// EXPECT_EQ instead of an ASSERT lets the remaining rows run after a mismatch, and the printed
// pattern tells which row of a table failed.
void expectFormatted(const std::vector<FormatCase>& cases) {
    for (const FormatCase& c : cases) {
        EXPECT_EQ(sprintf(c.pattern, c.args), c.expected) << "pattern \"" << c.pattern << '"';
    }
}

const std::string kAbc = "abc";

TEST(StringUtilsSprintf, NumberConversions) {
    expectFormatted({
        {"%5d", {42.0}, "   42"},
        {"%-5d|", {42.0}, "42   |"},
        {"%05d", {42.0}, "00042"},
        {"%005d", {42.0}, "00042"},
        {"%05d", {-42.0}, "-0042"},
        {"%5d", {-42.0}, "  -42"},
        {"%d", {2.7}, "3"},
        {"%d", {0.0}, "0"},
        {"%u", {-3.7}, "4"},
        {"%f", {2.7}, "3"},
        {"%.2f", {3.14159}, "3.14"},
        {"%.2f", {0.5}, "0.50"},
        {"%8.2f", {3.14159}, "       3.14"},
        {"%08.2f", {3.14159}, "00000003.14"},
        {"%-8.2f", {3.14159}, "3.14       "},
        {"%.0f", {2.7}, "3"},
        {"%.2e", {12345.0}, "1.23e+04"},
        {"%.2e", {0.000123}, "1.23e-04"},
        {"%e", {12345.0}, "1e+04"},
        {"%.3e", {-1.5e-300}, "-1.500e-300"},
        {"%.1p", {0.256}, "25.6%"},
        {"%.1P", {0.256}, "25.6 %"},
        {"%p", {0.5}, "50%"},
        {"%05p", {-0.5}, "-0050%"},
        {"%x", {255.0}, "ff"},
        {"%X", {255.0}, "FF"},
        {"%08X", {255.0}, "000000FF"},
        {"%o", {8.0}, "10"},
        {"%b", {5.0}, "101"},
    });
}

// Zero fill and blank fill count the separators differently. "%06.2n" writes six digits before the
// point, "001 234", and leaves the blank uncounted, while "%10n" pads the five characters of "1
// 234" with five blanks, separator counted. Filled zeros are grouped together with the digits.
TEST(StringUtilsSprintf, GroupedNumbers) {
    expectFormatted({
        {"%.2n", {1234567.891}, "1 234 567.89"},
        {"%.2N", {1234567.891}, "1'234'567.89"},
        {"%n", {123.0}, "123"},
        {"%n", {123456.0}, "123 456"},
        {"%N", {1234.0}, "1'234"},
        {"%.1n", {-1234.5}, "-1 234.5"},
        {"%06.2n", {1234.5}, "001 234.50"},
        {"%10n", {1234.0}, "     1 234"},
        {"%.1n", {-0.3}, "-0.3"},  // the sign survives between -1 and 0
    });
}

// "%5c" ignores its width and "%.1s" its precision. Both "'" and "/" introduce a fill character.
// Some literals are split after a hex escape because a following hex digit, such as "4" or "a",
// would be read as part of the escape.
TEST(StringUtilsSprintf, TextAndCharacterConversions) {
    expectFormatted({
        {"%c", {65.0}, "A"},
        {"%5c", {65.0}, "A"},
        {"%c", {246.0}, "\xC3\xB6"},
        {"%c", {-1.0}, "\xEF\xBF\xBD"},
        {"%c", {55296.0}, "\xEF\xBF\xBD"},  // a surrogate
        {"%c", {1114112.0}, "\xEF\xBF\xBD"},
        {"%c", {1e300}, "\xEF\xBF\xBD"},
        {"%-5s|", {kAbc}, "abc  |"},
        {"%'*6s", {kAbc}, "***abc"},
        {"%/s6s", {kAbc}, "sssabc"},
        {"%/s-6s", {kAbc}, "abcsss"},
        {"%05s", {kAbc}, "00abc"},
        {"%.1s", {kAbc}, "abc"},
        {"%s", {2.5}, "2.5"},
        {"%s", {1e22}, "1e+22"},
        {"%d", {std::string("12abc")}, "12"},
        {"%.1f", {std::string("x")}, "0.0"},
        {"%'\xC3\xB6" "4s", {std::string("ab")}, "\xC3\xB6\xC3\xB6" "ab"},  // widths count characters
        {"%3s|", {std::string("\xC3\xA9\xC3\xA9")}, " \xC3\xA9\xC3\xA9|"},
    });
}

// Text that fails the grammar is copied unchanged and raises no error, even with a width far past
// the cap. Parts are read from left to right: in "%'.2f" the "." is the fill and 2 the width, so
// no precision is left and 3.14159 becomes "3", padded to ".3". Zero fill outranks "-", which is
// why "%0-5d" still pads on the left.
TEST(StringUtilsSprintf, PlaceholderGrammar) {
    expectFormatted({
        // Parts out of order, or missing, make no placeholder.
        {"%-'*5s", {kAbc}, "%-'*5s"},
        {"%.d", {42.0}, "%.d"},
        {"% d", {42.0}, "% d"},
        {"%k", {42.0}, "%k"},
        {"50%", {42.0}, "50%"},
        {"%D %S %F", {42.0}, "%D %S %F"},
        {"%'s", {42.0}, "%'s"},
        {"%'\ns", {42.0}, "%'\ns"},  // the fill takes any character but a line feed
        {"%99999999999999999999k", {}, "%99999999999999999999k"},
        // The optional fill "'." takes whatever character follows.
        {"%'.2f", {3.14159}, ".3"},
        {"%'%5d", {42.0}, "%%%42"},
        {"%'-4d", {42.0}, "--42"},
        {"%'dx", {255.0}, "ff"},
        // "-" after the fill specifier; "0" after "-" is a width digit.
        {"%0-5d|", {42.0}, "00042|"},
        {"%-05d|", {42.0}, "42   |"},
        {"%'*-5d|", {42.0}, "42***|"},
        // "'0" gives the fill character "0", so it is the zero fill.
        {"%'05d", {-42.0}, "-0042"},
        {"%'0-5d|", {42.0}, "00042|"},
        {"%'08.2f", {3.14159}, "00000003.14"},
        {"%'06.2n", {1234.5}, "001 234.50"},
    });
}

// Inserted text is not scanned again, so "%" and "d" put side by side by two arguments stay "%d".
// A "%%" takes no argument, though it accepts a width. A missing argument counts as 0 and surplus
// ones are ignored.
TEST(StringUtilsSprintf, ArgumentsAndScanning) {
    expectFormatted({
        {"100%%", {42.0}, "100%"},
        {"%5%", {42.0}, "    %"},
        {"%-3%|", {}, "%  |"},
        {"%%d", {42.0}, "%d"},
        {"%% %d", {42.0}, "% 42"},
        {"%s", {}, "0"},
        {"%s %s", {kAbc}, "abc 0"},
        {"%d-%d", {1.0, 2.0, 3.0}, "1-2"},
        {"%s", {std::string("%d")}, "%d"},
        {"%s%s", {std::string("%"), std::string("d")}, "%d"},
        {"no placeholders", {1.0}, "no placeholders"},
        {"", {}, ""},
    });
}

// The base conversions show a signed 64-bit value in two's complement: -1 gives sixteen "f", and
// values past either end stop at 7fffffffffffffff or 8000000000000000. A half goes to the even
// neighbour, so 2.5 gives "2".
TEST(StringUtilsSprintf, OutOfRangeValuesSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    expectFormatted({
        {"%x", {-1.0}, "ffffffffffffffff"},
        {"%b", {-2.0}, "1111111111111111111111111111111111111111111111111111111111111110"},
        {"%x", {1e300}, "7fffffffffffffff"},
        {"%X", {-1e300}, "8000000000000000"},
        {"%x", {nan}, "0"},
        {"%x", {2.5}, "2"},  // rounded as the number patterns round
        {"%x", {2.7}, "3"},
        {"%d", {inf}, "1e+999"},
        {"%d", {-inf}, "-1e+999"},
        {"%u", {-inf}, "1e+999"},  // u writes the magnitude
        {"%d", {nan}, "NAN"},
        {"%.2e", {inf}, "1e+999"},
        {"%n", {-inf}, "-1e+999"},
        {"%05.1f", {-0.3}, "-0000.3"},
    });
}

TEST(StringUtilsSprintf, HugeWidthsAndPrecisionsAreRefused) {
    // A precision of 81 is the first one refused, since 80 passes below. The third width does not
    // even fit a signed 64-bit integer, so reading it must not wrap round to a small number.
    for (const char* pattern : {"%999999999d", "%100000001s", "%099999999999999999999f", "%.81f", "%.999999e"}) {
        try {
            sprintf(pattern, {42.0});
            ADD_FAILURE() << "no error for " << pattern;
        } catch (const XPError& e) {
            EXPECT_EQ(e.number(), errnum::kTooLarge) << pattern;
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
        }
    }
    // At the cap the formatter still writes every digit.
    const std::string widest = sprintf("%.80f", {1.7e308});
    // 1.7e308 has 309 digits before the point; the point and 80 decimals make 390 characters.
    EXPECT_EQ(widest.size(), 309u + 1 + 80);
    EXPECT_EQ(widest.substr(0, 2), "16");  // the double nearest 1.7e308 lies just below it
    // One digit, the point, 80 decimals and the four characters of "e+00".
    EXPECT_EQ(sprintf("%.80e", {1.5}).size(), 1u + 1 + 80 + 4);
}

TEST(StringUtilsRepeat, BuildsWholeCopies) {
    EXPECT_EQ(StringUtils::Repeat("ab", 3), "ababab");
    EXPECT_EQ(StringUtils::Repeat("ab", 1), "ab");
    EXPECT_EQ(StringUtils::Repeat("ab", 0), "");
    // A negative count is treated like zero and is not an error.
    EXPECT_EQ(StringUtils::Repeat("ab", -5), "");
    EXPECT_EQ(StringUtils::Repeat("", 5), "");
    // Every count cuts the doubled string at the end of a whole copy.
    const std::string unit = "x\xC3\xA9z";
    // Counts up to 70 pass the powers of two from 2 to 64 and their neighbours, where a doubling
    // copy needs one more step.
    for (int64_t n = 1; n <= 70; ++n) {
        std::string expected;
        for (int64_t k = 0; k < n; ++k) expected += unit;
        EXPECT_EQ(StringUtils::Repeat(unit, n), expected) << n;
    }
    // 2^40 copies of two bytes would need 2 TiB, so the count has to be refused, not attempted.
    EXPECT_THROW(StringUtils::Repeat("ab", int64_t{1} << 40), XPError);
    // The byte count 2 * (2^63 - 1) does not fit int64_t, so the limit must hold even where the
    // plain product would overflow.
    EXPECT_THROW(StringUtils::Repeat("ab", std::numeric_limits<int64_t>::max()), XPError);
}

}  // namespace
}  // namespace vornic
