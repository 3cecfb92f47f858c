// The fast form of straight numeric programs against the stack machine: on
// a table of awkward operands both must show the same text and raise the
// same errors, and the fast form must really run (not decline) wherever the
// machine succeeds.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "expression/Errors.h"
#include "expression/NumericProgram.h"
#include "expression/XPEvaluator.h"

namespace vornic {
namespace {

// Operands that read, round or show unusually.
const char* const kOperands[] = {
    "2147483648", "-2147483649", "2147483647.9", "-7", "0.5",
    "3", "80.16", " 5", "5 ", "\t7", "+7", "--3", "-0", "0", "0.0", "1e+999", "-1e+999", "NAN", "0x10", "", "1,5",
    "abc", "1e", "1.", ".5", "1e308", "1.7976931348623157e308", "1e-320", "4.9e-324", "2.5e-10", "1e22", "1e23",
    "9007199254740993", "18446744073709551617", "123456789012345678901234567890", "0.1", "4.35", "-2.675",
    "99999999999999.95", "0.000000001", "0.0000000005", "12345678.9", "8388607.123456789", "1e10", "9999999999.5",
    "1e-9", "-1e-9", "0.3333333333333333", "1e-99", "1e100", "3.00000000000000e+0", "000000000000000000001.5",
    "1.0000000000000000000000000001",
};

const char* const kPrograms[] = {
    "a * b", "a + b", "a - b", "a / b", "-a", "a > b", "a >= b", "a = b", "a != b", "a < b", "a <= b",
    "a * b + a", "(a + b) * (a - b) / b", "a - a * b / b", "-(a * b) > a", "a", "a * 2", "a > 2", "a * 1.5 - 0.1",
    "a + missing", "missing * 3", "g * a", "a / 3 * 3", "a mod b", "a div b", "not a", "not (a > b) * 2",
    "a mod 2 = 0", "(a * b) div 7", "-a mod b",
};

// What a run gives: the shown text, or the error's number and message. The
// fast form is asked for a string (EvaluateValue) and for a view
// (EvaluateText, as the row-wise operators ask); both must agree.
std::string outcome(XPEvaluator& xp, const TextDict& row, const TextDict& globals, bool fast) {
    try {
        if (!fast) return xp.Evaluate(&row, &globals);
        const std::string value = xp.EvaluateValue(&row, &globals);
        const std::string text(xp.EvaluateText(&row, &globals));
        return value == text ? value : "EvaluateValue \"" + value + "\" but EvaluateText \"" + text + "\"";
    } catch (const XPError& e) {
        return "error " + std::to_string(e.number()) + " " + e.what();
    }
}

TEST(NumericProgram, AgreesWithTheStackMachineOnAwkwardOperands) {
    const TextDict globals = {{"g", "2.5"}};
    int fastRuns = 0;
    for (const char* program : kPrograms) {
        XPEvaluator xp;
        xp.compile(program);
        const std::optional<NumericProgram> fast = NumericProgram::From(xp.rpn());
        ASSERT_TRUE(fast.has_value()) << program;
        for (const char* a : kOperands) {
            for (const char* b : kOperands) {
                const TextDict row = {{"a", a}, {"b", b}};
                const std::string general = outcome(xp, row, globals, false);
                EXPECT_EQ(outcome(xp, row, globals, true), general)
                    << program << " with a=\"" << a << "\" b=\"" << b << "\"";
                std::string shown;
                if (fast->Run(&row, &globals, shown)) {
                    ++fastRuns;
                    EXPECT_EQ(shown, general) << program << " with a=\"" << a << "\" b=\"" << b << "\"";
                } else {
                    // It declines only where the machine raises an error.
                    EXPECT_EQ(general.rfind("error ", 0), 0U) << program << " with a=\"" << a << "\" b=\"" << b << "\"";
                }
            }
        }
    }
    EXPECT_GT(fastRuns, 0);
}

// A random decimal text: 1 to 17 digits with leading zeros at times, the
// point anywhere, maybe an exponent, a sign or a blank before it.
std::string randomOperand(std::mt19937_64& gen) {
    auto pick = [&gen](int low, int high) { return std::uniform_int_distribution<int>(low, high)(gen); };
    std::string s;
    const int count = pick(1, 17);
    for (int k = 0; k < count; ++k) s.push_back(static_cast<char>('0' + pick(k == 0 && pick(0, 3) != 0 ? 1 : 0, 9)));
    const int point = pick(0, count + 3);
    if (point > 0 && point < count) s.insert(static_cast<size_t>(point), 1, '.');
    if (pick(0, 4) == 0) s += (pick(0, 1) != 0 ? "e" : "e-") + std::to_string(pick(0, 25));
    switch (pick(0, 7)) {
        case 0: return "-" + s;
        case 1: return "+" + s;
        case 2: return " " + s;
        case 3: return "\t-" + s;
        default: return s;
    }
}

// Products of operands that are decimals (the amounts of prices times
// quantities, and longer ones around the 15 digits of the long form) are
// worked out from the decimals: they must show what the stack machine
// shows, which writes each product as text and reads it back.
TEST(NumericProgram, ProductsOfDecimalsAgreeWithTheStackMachine) {
    std::mt19937_64 gen(3301);
    std::uniform_int_distribution<int> quantity(-20, 20);
    std::uniform_int_distribution<int> cents(0, 10'000'000);
    const char* const programs[] = {"a * b", "a * b * b", "a * b + 1", "-(a * b)", "a * b > 100", "a * 0.07",
                                    "a * b - a * b", "(a * b) / b"};
    for (const char* program : programs) {
        XPEvaluator xp;
        xp.compile(program);
        for (int i = 0; i < 6000; ++i) {
            std::string a;
            std::string b;
            if (i % 2 == 0) {
                const int c = cents(gen);
                a = std::to_string(quantity(gen));
                b = std::to_string(c / 100) + "." + std::to_string(c % 100 / 10) + std::to_string(c % 10);
            } else {
                a = randomOperand(gen);
                b = randomOperand(gen);
            }
            const TextDict row = {{"a", a}, {"b", b}};
            ASSERT_EQ(outcome(xp, row, {}, true), outcome(xp, row, {}, false))
                << program << " with a=\"" << a << "\" b=\"" << b << "\"";
        }
    }
}

TEST(NumericProgram, WorkedResults) {
    struct Case {
        const char* expression;
        const char* a;
        const char* shown;
    };
    const Case cases[] = {
        {"1.5 * 2", "", "3"},
        {"a * 80.16", "3", "240.48"},
        {"a * 0.1", "3", "0.3"},
        {"a / 3", "1", "0.333333333"},
        {"a - a", "1e+999", "NAN"},  // infinity minus infinity is not a number
        {"(a - a) + 1", "1e+999", "1"},  // "NAN" reads as 0
        {"a * 10", "1e+999", "INF"},
        {"a > 2", "10", "1"},
        {"a > 2", "", "0"},
        {"a", "abc", "abc"},
        {"a", " 5", " 5"},  // not numeric: shown as it stands
        {"a", "5.50", "5.5"},
        {"a * 80.16", "-0", "0"},      // a zero product shows without its sign
        {"a * 0.1", "0.3", "0.03"},
        {"a * 1e-22", "1e-22", "1e-44"},  // the decimal's power is past the exact ones
        {"a * 12345678", "12345678", "1.524157653e+14"},
        {"a * 2", "4503599627370497", "9.007199255e+15"},  // past 15 digits
    };
    for (const Case& c : cases) {
        XPEvaluator xp;
        xp.compile(c.expression);
        const TextDict row = {{"a", c.a}};
        EXPECT_EQ(xp.EvaluateValue(&row, nullptr), c.shown) << c.expression << " a=" << c.a;
    }
}

TEST(NumericProgram, DivisionByZeroIsTheMachinesError) {
    XPEvaluator xp;
    xp.compile("a / b");
    const TextDict row = {{"a", "1"}, {"b", "0"}};
    std::string shown = "kept";
    EXPECT_FALSE(NumericProgram::From(xp.rpn())->Run(&row, nullptr, shown));
    EXPECT_EQ(shown, "kept");
    try {
        xp.EvaluateValue(&row, nullptr);
        FAIL() << "no error";
    } catch (const XPError& e) {
        EXPECT_EQ(e.number(), 110);
        EXPECT_STREQ(e.what(), "div/0");
    }
}

TEST(NumericProgram, OnlyStraightNumericProgramsHaveAFastForm) {
    const char* const others[] = {
        "a . b", "a and b", "abs(a)", "a^ * 2", "x := 3", "a, b", "a == b", "a b", "", "a ^ 2", "sqrt(a)",
    };
    for (const char* program : others) {
        XPEvaluator xp;
        try {
            xp.compile(program);
        } catch (const XPError&) {
            continue;
        }
        EXPECT_FALSE(NumericProgram::From(xp.rpn()).has_value()) << program;
    }
}

TEST(NumericProgram, TheExpectedCountStillHolds) {
    // A fast run leaves one value; the machine's check of the count is kept
    // for callers that expect none.
    XPEvaluator xp;
    xp.compile("a * 2");
    xp.expectedreturn = 0;
    const TextDict row = {{"a", "3"}};
    EXPECT_THROW(xp.EvaluateValue(&row, nullptr), XPError);
}

}  // namespace
}  // namespace vornic
