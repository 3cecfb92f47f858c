// The numeric test, numeric reading and the small text helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "expression/Errors.h"
#include "expression/NumberReading.h"
#include "expression/TextExtensions.h"

namespace vornic {
namespace {

using namespace TextExtensions;

TEST(IsNumeric, PassingAndFailingTexts) {
    for (const char* t : {"", "-", "--5", "0", "007", "+5", "-+5", "1.5", "-1.5e-3", "1E+05", "12e3", "1e999"}) {
        EXPECT_TRUE(IsNumeric(t)) << '"' << t << '"';
    }
    for (const char* t : {".5", "5.", "1.", "abc", "INF", "e5", "1e", "1e+", "+-5", "1x5", "1,5", "1 5",
                          " 5", "5 ", "\n5", "5\n", "1.2.3"}) {
        EXPECT_FALSE(IsNumeric(t)) << '"' << t << '"';
    }
}

TEST(IsNumeric, LongRunOfMinusSignsIsLinear) {
    EXPECT_TRUE(IsNumeric(std::string(1'000'000, '-')));
    EXPECT_FALSE(IsNumeric(std::string(1'000'000, '-') + "x"));
}

TEST(ToNumber, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"", 0},        {"abc", 0},     {"42", 42},      {"-1.5", -1.5},   {"+5", 5},
        {"1.2.3", 1.2}, {"2e3-1", 2000}, {"3abc", 3},    {" 5", 5},        {"\t-2", -2},
        {".5", 0},      {"5.", 5},       {"1e", 1},      {"1e+", 1},       {"-", 0},
        {"1e-999", 0},  {"0.1", 0.1},    {"1E5", 100000}, {"12,5", 12},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(toNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_TRUE(std::isinf(toNumber("1e999")));
    EXPECT_LT(toNumber("-1e999"), 0);
}

// Short numbers are read without from_chars; every reading must still be
// the correctly rounded one that from_chars gives.
TEST(ToNumber, AgreesWithACorrectReadingOnRandomTexts) {
    std::mt19937_64 gen(4242);
    std::uniform_int_distribution<int> length(1, 24);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int i = 0; i < 200000; ++i) {
        std::string number;
        const int intLength = length(gen);
        for (int k = 0; k < intLength; ++k) number.push_back(static_cast<char>('0' + digit(gen)));
        if (i % 2 == 0) {
            number.push_back('.');
            const int fracLength = length(gen);
            for (int k = 0; k < fracLength; ++k) number.push_back(static_cast<char>('0' + digit(gen)));
        }
        if (i % 3 == 0) {
            number += 'e';
            number += std::to_string(exponent(gen));
        }
        double expected = 0;
        std::from_chars(number.data(), number.data() + number.size(), expected);
        ASSERT_EQ(toNumber(number), expected) << number;
        ASSERT_EQ(toNumber("-" + number), -expected) << number;
    }
    // The edges of the exact reading: 2^53, 19 and 20 digits, 10^22 and 10^23.
    const char* const edges[] = {"9007199254740992", "9007199254740993", "9999999999999999999",
                                 "99999999999999999999", "1e22", "1e23", "123e-22", "123e-23",
                                 "0.0000000000000000000001", "4.35", "80.16"};
    for (const char* text : edges) {
        double expected = 0;
        std::from_chars(text, text + std::strlen(text), expected);
        EXPECT_EQ(toNumber(text), expected) << text;
    }
    EXPECT_TRUE(std::signbit(toNumber("-0")));
    EXPECT_TRUE(std::signbit(toNumber("-0.000")));
}

// The reading that tells its decimal reads the same double, and the decimal
// it tells is the written number exactly (leading and trailing zeros aside).
TEST(ToNumber, TheToldDecimalIsTheWrittenNumber) {
    struct Case {
        const char* text;
        bool known;
        uint64_t digits;
        int exponent;
    };
    const Case cases[] = {
        {"80.16", true, 8016, -2},          {"-0", true, 0, 0},           {"+007.50", true, 750, -2},
        {" 12e3", true, 12, 3},             {"1.5e-21", true, 15, -22},   {"1.5e-22", false, 0, 0},
        {"9007199254740992", true, 9007199254740992, 0},                   {"9007199254740993", false, 0, 0},
        {"1e22", true, 1, 22},              {"1e23", false, 0, 0},       {"abc", false, 0, 0},
        {"", false, 0, 0},                  {"1e+999", false, 0, 0},     {"5.", true, 5, 0},
        {"0.0000000000000001", true, 1, -16},  {"0.000000000000000000001", false, 0, 0},  // 22 digits
        {"12345678901234567890", false, 0, 0},
    };
    for (const Case& c : cases) {
        ExactDecimal d{7, 7, true, false};
        const double value = toNumber(c.text, d);
        EXPECT_TRUE(value == toNumber(c.text) && std::signbit(value) == std::signbit(toNumber(c.text))) << c.text;
        EXPECT_EQ(d.known, c.known) << c.text;
        if (d.known) {
            EXPECT_EQ(d.negative, std::signbit(value)) << c.text;
        }
        if (c.known && d.known) {
            EXPECT_EQ(d.digits, c.digits) << c.text;
            EXPECT_EQ(d.exponent, c.exponent) << c.text;
        }
    }
    // Random decimals: the told decimal, without its trailing zeros, is the
    // one written.
    std::mt19937_64 gen(515);
    std::uniform_int_distribution<int> length(1, 18);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> exponent(-30, 30);
    auto trimmed = [](uint64_t digits, int exp) {
        while (digits != 0 && digits % 10 == 0) {
            digits /= 10;
            ++exp;
        }
        return std::pair(digits, digits == 0 ? 0 : exp);
    };
    for (int i = 0; i < 100000; ++i) {
        std::string text;
        uint64_t digits = 0;
        const int count = length(gen);
        for (int k = 0; k < count; ++k) {
            const int dd = digit(gen);
            text.push_back(static_cast<char>('0' + dd));
            digits = digits * 10 + static_cast<uint64_t>(dd);
        }
        int written = 0;
        const int fraction = std::uniform_int_distribution<int>(0, count - 1)(gen);
        if (fraction > 0) {
            text.insert(text.size() - static_cast<size_t>(fraction), 1, '.');
            written = -fraction;
        }
        if (i % 3 == 0) {
            const int e = exponent(gen);
            text += "e" + std::to_string(e);
            written += e;
        }
        ExactDecimal d{};
        const double value = toNumber(text, d);
        ASSERT_EQ(value, toNumber(text)) << text;
        if (d.known) {
            ASSERT_EQ(trimmed(d.digits, d.exponent), trimmed(digits, written)) << text;
        }
    }
}

TEST(ToNumber, OutOfRangeByTheMagnitudeNotTheWrittenExponent) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string zeros(400, '0');
    struct Case {
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"1" + zeros + "e-10", inf},          // 1e390
        {"-1" + zeros + "e-10", -inf},
        {"0." + zeros + "1e350", 1e-51},      // in range after all
        {"0." + zeros + "1e-10", 0},          // 1e-411
        {"0.0001e-400", 0},
        {"0.0001e99999999999999999999", inf},
        {"1e-99999999999999999999", 0},
        {zeros + "e999", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(toNumber(c.text), c.value) << c.text.substr(0, 20);
}

// The word-at-a-time reading of short decimals either declines or gives
// toNumber's double, bit for bit: every text of up to nine characters made
// of digits, '.', and a few characters that end or spoil a number, plus a
// table of the edges (a '.' at each end, two of them, every length).
TEST(ReadShortDecimal, SameDoubleAsToNumberOrDeclines) {
    const auto check = [](const std::string& text, size_t& taken) {
        double value = -1;
        if (!reading::readShortDecimal(text, value)) {
            ASSERT_EQ(value, -1) << text;
            return;
        }
        ++taken;
        const double expected = toNumber(text);
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << '"' << text << '"';
    };
    size_t taken = 0;
    const std::string table[] = {"0", "7", "12", "007", "1.5", "12.50", "0.01", "99999999", "9999999.9",
                                 "1.234567", "0000000.", "1.", ".5", "1..2", "1.2.3", "", "123456789", "1e5",
                                 "-1.5", "+1", " 1", "1 ", "1,5", "1/2", "1:2", std::string("1\0", 2)};
    for (const std::string& t : table) check(t, taken);
    EXPECT_EQ(taken, 9u);
    std::mt19937_64 gen(33);
    const char alphabet[] = "0123456789.....-e /:\x80";
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::uniform_int_distribution<size_t> length(1, 9);
    taken = 0;
    for (int i = 0; i < 400000; ++i) {
        std::string text(length(gen), ' ');
        for (char& c : text) c = alphabet[pick(gen)];
        check(text, taken);
    }
    EXPECT_GT(taken, 10000u);  // the mix reaches the fast path often
}

// The word scan gives exactly what the character scan gives (digits, power
// of ten, count, where the number ends), and takes every text of one to
// eight digits with at most one point between two of them: every text of
// up to five characters over an alphabet of digits and the characters a
// number may hold, and longer ones drawn at random.
TEST(ScanShortDecimal, SameAsTheScanOrDeclines) {
    const char alphabet[] = "0123456789.+- e\t";
    const size_t letters = sizeof alphabet - 1;  // 16
    std::mt19937_64 gen(77);
    size_t taken = 0;
    for (size_t length = 1; length <= 9; ++length) {
        const size_t all = length <= 5 ? static_cast<size_t>(std::pow(letters, length)) : 300000;
        for (size_t k = 0; k < all; ++k) {
            std::string text(length, ' ');
            for (size_t i = 0, code = k; i < length; ++i, code /= letters) {
                text[i] = length <= 5 ? alphabet[code % letters] : alphabet[gen() % 4 != 0 ? gen() % 10 : gen() % letters];
            }
            reading::Scanned fast{};
            if (!reading::scanShortDecimal(text, fast)) {
                const size_t points = static_cast<size_t>(std::count(text.begin(), text.end(), '.'));
                const bool plain = length <= 8 && text.find_first_not_of("0123456789.") == std::string::npos &&
                                   (points == 0 || (points == 1 && text.front() != '.' && text.back() != '.'));
                ASSERT_FALSE(plain) << '"' << text << '"';
                continue;
            }
            ++taken;
            const reading::Scanned slow = reading::scanNumber(text);
            ASSERT_TRUE(fast.digits == slow.digits && fast.exponent == slow.exponent && fast.count == slow.count &&
                        fast.negative == slow.negative && fast.first == slow.first && fast.last == slow.last)
                << '"' << text << '"';
        }
    }
    EXPECT_GT(taken, 100000u);
}

TEST(TextHelpers, RepeatAndPad) {
    EXPECT_EQ(Repeat("ab", 3), "ababab");
    EXPECT_EQ(Repeat("ab", 0), "");
    EXPECT_EQ(Repeat("ab", -2), "");
    EXPECT_EQ(Repeat("", 1000), "");
    EXPECT_EQ(Pad("ab", " ", 5), "ab   ");
    EXPECT_EQ(Pad("ab", " ", 2), "ab");
    EXPECT_EQ(Pad("ab", " ", 1), "ab");
    EXPECT_EQ(Pad("ab", "xy", 5), "abxyxyxy");
    EXPECT_EQ(Pad("\xC3\xB6", "-", 3), "\xC3\xB6--");  // widths count characters
    EXPECT_THROW(Repeat("ab", int64_t{1} << 40), XPError);
}

TEST(TextHelpers, CaseSensitiveOrder) {
    EXPECT_LT(CaseSensitiveOrder("abc", "abcd"), 0);
    EXPECT_GT(CaseSensitiveOrder("abcd", "abc"), 0);
    EXPECT_EQ(CaseSensitiveOrder("abc", "abc"), 0);
    EXPECT_NE(CaseSensitiveOrder("abc", "ABC"), 0);
    EXPECT_LT(CaseSensitiveOrder("", "a"), 0);
    EXPECT_LT(CaseSensitiveOrder("z", "\xC3\xB6"), 0);  // code point order, not byte sign
}

TEST(TextHelpers, JSONescape) {
    EXPECT_EQ(JSONescape("\\\"\n"), "\\\\\\\"\\n");
    EXPECT_EQ(JSONescape("a\rb\tc"), "a\\rb\\tc");
    EXPECT_EQ(JSONescape("plain / \xC3\xB6"), "plain / \xC3\xB6");
    // Other control characters would make the JSON unreadable.
    EXPECT_EQ(JSONescape(std::string("a\x01" "b", 3)), "a\\u0001b");
}

TEST(TextHelpers, FromStringKeepsValidUtf8AndReplacesBadBytes) {
    EXPECT_EQ(FromString("key"), "key");
    EXPECT_EQ(FromString("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace vornic
