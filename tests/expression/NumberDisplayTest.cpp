// The number display of results, the long scientific form of intermediate
// numbers, the plain form and pattern formatting, also under a German locale.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "expression/NumberFormat.h"
#include "expression/TextExtensions.h"
#include "expression/XPEvaluator.h"

namespace vornic {
namespace {

using NumberFormat::cText;
using NumberFormat::cText12;

TEST(NumberDisplay, WorkedExamples) {
    struct Case {
        double x;
        const char* shown;
    };
    const Case cases[] = {
        {0.5, "0.5"},
        {76, "76"},
        {1.0 / 3, "0.333333333"},
        {100.0 / 3, "33.33333333"},
        {2.0 / 3, "0.666666667"},
        {-4, "-4"},
        {1000000000, "1000000000"},
        {1e10 - 0.6, "9999999999"},
        {-123456789.5, "-123456789"},
        {0.000000001, "0.000000001"},
        {-0.000000005, "-0"},
        {-1e-9, "-0"},
        {0.0000000005, "5e-10"},
        {1e10, "1e+10"},
        {1e10 - 1, "9999999999"},
        {1.2345678901e10, "1.23456789e+10"},
        {1e-99, "1e-99"},
        {1e-100, "0"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e100, "INF"},
        {-1e100, "-INF"},
        {-1.0 / 3, "-0.33333333"},
        {HUGE_VAL, "INF"},
        {-123.25e20, "-1.2325e+22"},
    };
    for (const Case& c : cases) EXPECT_EQ(cText12(c.x), c.shown) << c.x;
}

TEST(NumberDisplay, LongScientificForm) {
    EXPECT_EQ(cText(3), "3.00000000000000e+0");
    EXPECT_EQ(cText(-0.5), "-5.00000000000000e-1");
    EXPECT_EQ(cText(1.0 / 3), "3.33333333333333e-1");
    EXPECT_EQ(cText(1e100), "1.00000000000000e+100");
    EXPECT_EQ(cText(-0.0), "0.00000000000000e+0");
    EXPECT_EQ(cText(HUGE_VAL), "1e+999");
    EXPECT_EQ(cText(-HUGE_VAL), "-1e+999");
    EXPECT_EQ(cText(NAN), "NAN");
    // Every finite form passes the numeric test and reads back to 15 digits.
    for (double x : {3.0, -0.5, 1.0 / 3, 123456.789, 1e-300, 1.7e308, -2.5e-7}) {
        const std::string t = cText(x);
        EXPECT_TRUE(TextExtensions::IsNumeric(t)) << t;
        EXPECT_NEAR(TextExtensions::toNumber(t), x, std::fabs(x) * 1e-14) << t;
    }
    EXPECT_TRUE(std::isinf(TextExtensions::toNumber(cText(HUGE_VAL))));
}

TEST(NumberDisplay, PlainForm) {
    EXPECT_EQ(NumberFormat::plainText(10), "10");
    EXPECT_EQ(NumberFormat::plainText(0.1), "0.1");
    EXPECT_EQ(NumberFormat::plainText(1e22), "1e+22");
    EXPECT_EQ(NumberFormat::plainText(1e-7), "1e-7");
    EXPECT_EQ(NumberFormat::plainText(-2.5), "-2.5");
}

TEST(NumberFormatting, Patterns) {
    struct Case {
        double x;
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {42, "-#", "42"},          {-42, "-#", "-42"},         {2.7, "-#", "3"},
        {-3.7, "#", "4"},          {0, "#", "0"},              {0.5, "-#.00", "0.50"},
        {42, "-00000", "00042"},   {-42, "-0000", "-0042"},    {3.14159, "-#.00", "3.14"},
        {3.14159, "-00000000.00", "00000003.14"},              {12345, "-#.00e+", "1.23e+4"},
        {0.000123, "-#.00e+", "1.23e-4"},                      {5, "+00", "+05"},
        {-4, "+00", "-04"},        {123, "+00", "+123"},       {-0.001, "-#", "0"},
        {1.5, "-0.############", "1.5"},                       {2, "-0.############", "2"},
        {123456.789, "-0.############", "123456.789"},         {1e-5 / 3, "-0.############", "0.000003333333"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberFormat::format(c.x, c.pattern), c.text) << c.x << " " << c.pattern;
    }
    // Many decimals: the exact expansion, never a cut buffer.
    const std::string many = NumberFormat::format(1.5, "-#." + std::string(400, '0'));
    EXPECT_EQ(many, "1.5" + std::string(399, '0'));
    EXPECT_EQ(NumberFormat::format(1e300, "-#." + std::string(100, '0')).size(), 301u + 1u + 100u);
}

// The display written out step by step, regexes and all, to check the fast
// paths of cText12 against it. The regexes are compiled once: compiled at
// every call they cost more than all else the tests do.
std::string displayByTheSteps(double x) {
    static const std::regex zerosBeforeExponent("\\.?0+(e[+-]?\\d+)$");
    static const std::regex trailingZeros("\\.?0+$");
    const double m = std::fabs(x);
    if (m < 1e-99) return "0";
    if (x >= 1e100) return "INF";
    if (x <= -1e100) return "-INF";
    if (m >= 1e10 || m < 1e-9) {
        return std::regex_replace(NumberFormat::format(x, "-0.000000000e"), zerosBeforeExponent, "$1",
                                  std::regex_constants::format_first_only);
    }
    std::string s = NumberFormat::format(x, "-0.000000000");
    if (s.size() > 11) {
        s.resize(11);
        if (s.back() == '.') s.pop_back();
    }
    if (s.find('.') != std::string::npos) {
        s = std::regex_replace(s, trailingZeros, "", std::regex_constants::format_first_only);
    }
    return s;
}

TEST(NumberDisplay, FastPathsAgreeWithTheSteps) {
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> exponent(-12, 12);
    std::uniform_int_distribution<int64_t> whole(-20'000'000'000, 20'000'000'000);
    for (int i = 0; i < 20000; ++i) {
        const double sign = (i & 1) ? -1.0 : 1.0;
        const double values[] = {sign * std::pow(10.0, exponent(gen)), static_cast<double>(whole(gen)),
                                 static_cast<double>(whole(gen) % 1000) / 8};
        for (double x : values) ASSERT_EQ(cText12(x), displayByTheSteps(x)) << x;
    }
}

// Short decimals (prices, amounts), their products, values whose ninth
// decimal is close to a half, and the edges of the fixed form: the display
// worked out from a number's decimal must match the written-out steps.
TEST(NumberDisplay, DecimalsAndNearHalvesOfTheNinthDecimal) {
    std::mt19937_64 gen(777);
    std::uniform_int_distribution<int64_t> cents(-10'000'000, 10'000'000);
    std::uniform_int_distribution<int64_t> small(1, 1000);
    std::uniform_int_distribution<int64_t> nine(0, 999'999'999);
    std::uniform_int_distribution<int> shift(-3, 3);
    for (int i = 0; i < 20000; ++i) {
        const double price = static_cast<double>(cents(gen)) / 100;
        const double half = (static_cast<double>(nine(gen)) + 0.5) / 1e9;
        const double values[] = {
            price,
            price * static_cast<double>(small(gen)),
            static_cast<double>(cents(gen)) / 1000,
            static_cast<double>(small(gen)) + half,
            std::nextafter(static_cast<double>(small(gen)) + half, 0.0),
            static_cast<double>(cents(gen)) / 1e9 * std::pow(10.0, shift(gen)),
            8388608.0 + price / 1e5,
            std::nextafter(8388608.0, 0.0) - static_cast<double>(small(gen)) / 1e3,
        };
        for (double x : values) ASSERT_EQ(cText12(x), displayByTheSteps(x)) << x;
    }
}

// The display worked out from a decimal the caller knows, and the forms that
// write into a caller's text, show exactly what cText12 shows.
TEST(NumberDisplay, FromAKnownDecimalAndIntoAGivenText) {
    std::mt19937_64 gen(4711);
    std::uniform_int_distribution<uint64_t> digits(1, 999'999'999'999'999);
    std::uniform_int_distribution<int> length(1, 15);
    std::uniform_int_distribution<int> scale(-22, 22);
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::string into = "a text longer than any display, to be replaced";
    // The edges of the decimal written as it stands: nine decimals, 2^23,
    // 1e10, the cut at 11 characters, zeros after the point.
    const std::pair<uint64_t, int> edges[] = {
        {1, 9},           {1, 10},         {5, 10},           {8388607999999999, 9}, {8388608, 0},
        {83886079, 1},    {83886080, 1},   {9999999999, 0},   {999999999, -1},       {1, -9},
        {1234567891, 4},  {123456789, 9},  {1000000001, 9},   {100000000001, 9},     {12345678901234, 9},
        {99999999999, 1}, {10000000001, 9}, {7, 0},           {70, 1},               {123456789012345, 14},
    };
    for (int i = 0; i < 200000 + static_cast<int>(2 * std::size(edges)); ++i) {
        // A decimal of 1 to 15 digits (or an edge), and the double nearest
        // to it.
        uint64_t d = digits(gen) % static_cast<uint64_t>(kPow10[length(gen)]) + 1;
        int s = scale(gen);
        if (i >= 200000) std::tie(d, s) = edges[(i - 200000) / 2];
        const double magnitude = s >= 0 ? static_cast<double>(d) / kPow10[s] : static_cast<double>(d) * kPow10[-s];
        const double v = (i & 1) ? -magnitude : magnitude;
        const std::string expected = cText12(v);
        NumberFormat::cText12((i & 1) != 0, d, -s, v, into);
        ASSERT_EQ(into, expected) << d << "e" << -s;
        NumberFormat::cText12(v, into);
        ASSERT_EQ(into, expected) << v;
        NumberFormat::cTextShown(v, into);
        ASSERT_EQ(into, NumberFormat::cTextShown(v)) << v;
        // The forms that write at a given place, with and without v.
        char text[NumberFormat::kDisplaySize];
        ASSERT_EQ(std::string_view(text, NumberFormat::cText12((i & 1) != 0, d, -s, text)), expected) << d << "e" << -s;
        ASSERT_EQ(std::string_view(text, NumberFormat::cText12((i & 1) != 0, d, -s, v, text)), expected) << d << "e" << -s;
        ASSERT_EQ(std::string_view(text, NumberFormat::cText12(v, text)), expected) << v;
        ASSERT_EQ(std::string_view(text, NumberFormat::cTextShown(v, text)), NumberFormat::cTextShown(v)) << v;
    }
}

// A decimal of one to nine decimals below 2^23 is written digit by digit
// from the decimal: for each count of decimals, decimals spread over the
// whole range (and the same with trailing zeros) show what the display of
// their nearest double shows.
TEST(NumberDisplay, DecimalsOfEachLengthShowAsTheirDouble) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    char text[NumberFormat::kDisplaySize];
    for (int decimals = 1; decimals <= 9; ++decimals) {
        const auto limit = static_cast<uint64_t>(kPow10[decimals]) * 8388608;
        for (uint64_t k = 1; k <= 30000; ++k) {
            const uint64_t spread = k * 2654435761ULL % limit;
            for (const uint64_t d : {spread, spread / 1000 * 1000, k, k * 100}) {
                if (d == 0 || d >= limit) continue;
                const double v = static_cast<double>(d) / kPow10[decimals];
                const bool negative = (k & 1) != 0;
                ASSERT_EQ(std::string_view(text, NumberFormat::cText12(negative, d, -decimals, text)),
                          cText12(negative ? -v : v))
                    << d << "e-" << decimals;
            }
        }
    }
}

// Prices and their products (one or two decimals, up to four digits before
// the point) are written by a path of their own: every such decimal, of
// either sign, shows what the display of its nearest double shows.
TEST(NumberDisplay, EveryPriceShowsAsItsDouble) {
    char text[NumberFormat::kDisplaySize];
    for (const int decimals : {1, 2}) {
        const double scale = decimals == 1 ? 10.0 : 100.0;
        const uint64_t limit = decimals == 1 ? 100'000 : 1'000'000;  // 10^4 before the point, and a little past
        for (uint64_t d = 1; d <= limit + 2000; ++d) {
            const double v = static_cast<double>(d) / scale;
            for (const bool negative : {false, true}) {
                const std::string expected = cText12(negative ? -v : v);
                ASSERT_EQ(std::string_view(text, NumberFormat::cText12(negative, d, -decimals, text)), expected)
                    << d << "e-" << decimals;
                ASSERT_EQ(std::string_view(text, NumberFormat::cText12(negative, d, -decimals, negative ? -v : v, text)),
                          expected)
                    << d << "e-" << decimals;
            }
        }
    }
}

// cTextValue and cTextShown give what writing cText and reading it back
// gives, for the values an evaluation meets and for the edges.
TEST(NumberDisplay, ReadingTheLongFormBack) {
    std::mt19937_64 gen(99);
    std::uniform_real_distribution<double> exponent(-30, 40);
    std::uniform_int_distribution<int64_t> cents(-10'000'000, 10'000'000);
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 1e15, 1e15 + 1, 999999999999999.0, 99999999999999.95,
                                  0.1 + 0.2, 1.0 / 3, 1e-8, 1e-9, 1e37, 1e300, 1.7976931348623157e308,
                                  4.9e-324, 2.2250738585072014e-308, HUGE_VAL, -HUGE_VAL, std::nan("")};
    for (int i = 0; i < 50000; ++i) {
        values.push_back(std::pow(10.0, exponent(gen)) * ((i & 1) ? -1 : 1));
        values.push_back(static_cast<double>(cents(gen)) / 100 * static_cast<double>(cents(gen) % 97));
        values.push_back(std::bit_cast<double>(gen()));
    }
    for (double x : values) {
        const std::string written = cText(x);
        // The long form from known digits, as the pattern writes it.
        if (std::isfinite(x)) {
            ASSERT_EQ(written, NumberFormat::format(x, "-0.00000000000000e")) << x;
        }
        const double read = TextExtensions::toNumber(written);
        const double fast = NumberFormat::cTextValue(x);
        ASSERT_TRUE(fast == read && std::signbit(fast) == std::signbit(read)) << written;
        const std::string shown =
            TextExtensions::IsNumeric(written) ? cText12(read) : written;
        ASSERT_EQ(NumberFormat::cTextShown(x), shown) << written;
    }
}

// Numbers must be read and written with "." whatever the user's locale.
TEST(NumberDisplay, IndependentOfTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the German locale is not installed";
    }
    XPEvaluator ev;
    ev.compile("5/10 + 1.25");
    const std::string result = ev.Evaluate();
    const double read = TextExtensions::toNumber("1.5");
    const std::string display = cText12(-0.25);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(result, "1.75");
    EXPECT_EQ(read, 1.5);
    EXPECT_EQ(display, "-0.25");
}

}  // namespace
}  // namespace vornic
