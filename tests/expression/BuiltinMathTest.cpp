// Arithmetic operators and mathematical functions: results, domain errors,
// the integer operations on operands that would trap, and rnd.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "BuiltinTestSupport.h"
#include "expression/Errors.h"
#include "expression/builtins/SharedRandom.h"

namespace vornic {
namespace {

using test::evaluate;
using test::pushed;

TEST(BuiltinMath, Results) {
    struct Case {
        const char* expression;
        const char* result;
    };
    const TextDict row = {{"a", "55"}, {"b", "21"}, {"c", "100"}, {"d", "asdf"}, {"e", "jkl\xC3\xB6"}};
    const Case cases[] = {
        {"a+b", "76"}, {"a/c", "0.55"}, {"d+e", "0"}, {"2 - 4 + 10", "8"},
        {"pow(2,3)", "8"}, {"pow(3+1,3)", "64"}, {"sqrt(16)", "4"}, {"sqrt(0)", "0"}, {"sqrt(d)", "0"},
        // Remainder and integer division truncate both operands first.
        {"7 mod 3", "1"}, {"-7 mod 3", "-1"}, {"7 mod -3", "1"}, {"7.9 mod 3", "1"},
        {"7 div 2", "3"}, {"-7 div 2", "-3"}, {"idiv(7.9, 2)", "3"}, {"7/2", "3.5"},
        // Operands that would trap or overflow a 32-bit division saturate.
        {"idiv(-2147483648, -1)", "2147483648"}, {"-2147483648 mod -1", "0"},
        {"idiv(1e20, 1)", "2147483647"}, {"idiv(-1e20, 1)", "-2147483648"}, {"1e20 mod 10", "7"},
        {"log(100)", "2"}, {"log(1000)", "3"}, {"ln(1)", "0"}, {"ln(0)", "-INF"}, {"ln(d)", "-INF"},
        {"exp(0)", "1"}, {"abs(-3)", "3"}, {"sin(0)", "0"}, {"cos(0)", "1"}, {"tan(0)", "0"},
        {"floor(-2.5)", "-3"}, {"ceil(-2.5)", "-2"}, {"floor(2.7) + 1", "3"},
        {"round(2.5)", "3"}, {"round(-2.5)", "-3"}, {"round(2.4)", "2"},
        {"sign(-3.5)", "-1"}, {"sign(0)", "0"}, {"sign(7)", "1"},
        {"-(5)", "-5"}, {"not(0)", "1"}, {"not(d)", "1"}, {"not(\"\")", "1"}, {"not(2)", "0"}, {"not(-0.5)", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.expression, &row), c.result) << c.expression;
}

TEST(BuiltinMath, DomainErrors) {
    struct Case {
        const char* expression;
        const char* message;
        int64_t number;
    };
    const Case cases[] = {
        {"1/0", "div/0", 110}, {"0/0", "div/0", 110}, {"1/(0*-1)", "div/0", 110},
        {"7 mod 0", "div/0", 110}, {"idiv(5, 0)", "div/0", 110}, {"idiv(5, \"x\")", "div/0", 110},
        // Divisors that are not 0 but truncate to 0 have no quotient either.
        {"7 mod 0.5", "div/0", 110}, {"idiv(5, 0.5)", "div/0", 110}, {"5 div -0.9", "div/0", 110},
        {"sqrt(-1)", "x<0", 103}, {"ln(-1)", "x<0", 103}, {"log(-5)", "x<0", 103},
    };
    for (const Case& c : cases) {
        try {
            evaluate(c.expression);
            ADD_FAILURE() << c.expression << " raised nothing";
        } catch (const XPError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.expression;
            EXPECT_EQ(e.number(), c.number) << c.expression;
        }
    }
}

TEST(BuiltinMath, PushedForms) {
    // Numbers travel in cText form, truth values as bare "1"/"0".
    EXPECT_EQ(pushed(":neg", {"5"}), "-5.00000000000000e+0");
    EXPECT_EQ(pushed(":add", {"asdf", "jkl"}), "0.00000000000000e+0");
    EXPECT_EQ(pushed(":not", {"2"}), "0");
    EXPECT_EQ(pushed(":not", {"0"}), "1");
    EXPECT_EQ(pushed(":idiv", {"7", "2"}), "3.00000000000000e+0");
    // A failing member has popped its arguments and pushed nothing.
    XPStack stack = {"below", "1", "0"};
    EXPECT_THROW(test::builtin(":div").run(stack), XPError);
    EXPECT_EQ(stack, XPStack{"below"});
}

TEST(BuiltinMath, RndDrawsDistinctNumbersFromTheSharedGenerator) {
    // Seeded once, not per call: draws in quick succession differ.
    XPStack stack = {"kept"};
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        test::builtin(":rnd").run(stack);
        const double x = TextExtensions::toNumber(stack.back());
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
        seen.insert(stack.back());
        stack.pop_back();
    }
    EXPECT_EQ(stack, XPStack{"kept"});
    EXPECT_GT(seen.size(), 990u);

    // Still seedable: the same seed repeats the sequence.
    SharedRandom::seed(42);
    const std::string first = pushed(":rnd", {});
    SharedRandom::seed(42);
    EXPECT_EQ(pushed(":rnd", {}), first);
}

TEST(BuiltinMath, RndFromSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<std::set<double>> drawn(4);
    for (auto& set : drawn) {
        threads.emplace_back([&set] {
            for (int i = 0; i < 2000; ++i) set.insert(SharedRandom::next());
        });
    }
    for (auto& t : threads) t.join();
    std::set<double> all;
    for (const auto& set : drawn) all.insert(set.begin(), set.end());
    EXPECT_GT(all.size(), 7990u);  // no torn state handing out repeats
}

}  // namespace
}  // namespace vornic
