// Numeric and text comparisons, the logical members, max and min: the text
// each pushes for a pair of operand texts.
#include <gtest/gtest.h>

#include "BuiltinTestSupport.h"

namespace vornic {
namespace {

using test::evaluate;
using test::pushed;

// Checks comparison, logical and max/min operations by the exact text they yield. Tables of
// operand pairs go straight to one operation, named by its label, while the last test runs whole
// expressions and so covers operators, function calls and column values together. Truth values are
// the texts 1 and 0. The same operands can give different answers in the numeric and text
// families, and many rows exist to pin that difference down.
struct ComparisonCase {
    const char* label;
    const char* a;
    const char* b;
    const char* result;
};

void expectComparisons(const ComparisonCase* begin, const ComparisonCase* end) {
    for (const ComparisonCase* c = begin; c != end; ++c) {
        EXPECT_EQ(pushed(c->label, {c->a, c->b}), c->result) << c->label << "(" << c->a << ", " << c->b << ")";
    }
}

TEST(BuiltinComparison, Numeric) {
    // Operands are read as numbers first: blank equals 0, abc and xyz are both 0 and so not
    // unequal, and 10 is not below 9. The exponent form reads back as 3, which is above 2.9.
    const ComparisonCase cases[] = {
        {":eqn", "1", "1.0", "1"}, {":eqn", "", "0", "1"}, {":eqn", "1", "2", "0"},
        {":nen", "abc", "xyz", "0"}, {":nen", "1", "2", "1"},
        {":ltn", "1", "2", "1"}, {":len", "1", "2", "1"}, {":gtn", "1", "2", "0"}, {":gen", "1", "2", "0"},
        {":len", "2", "2", "1"}, {":gen", "2", "2", "1"}, {":ltn", "2", "2", "0"}, {":gtn", "2", "2", "0"},
        {":ltn", "10", "9", "0"}, {":gtn", "3.00000000000000e+0", "2.9", "1"},
    };
    expectComparisons(std::begin(cases), std::end(cases));
}

TEST(BuiltinComparison, Text) {
    // Here the characters decide: 10 sorts before 9, 1 differs from 1.0, and a text sorts before a
    // longer one that begins with it.
    const ComparisonCase cases[] = {
        {":eqs", "abc", "ABC", "0"}, {":nes", "abc", "ABC", "1"},
        {":eqs", "abc", "abc", "1"}, {":les", "abc", "abc", "1"}, {":ges", "abc", "abc", "1"},
        {":nes", "abc", "abc", "0"}, {":lts", "abc", "abc", "0"}, {":gts", "abc", "abc", "0"},
        {":lts", "10", "9", "1"}, {":eqs", "1", "1.0", "0"},
        {":lts", "abc", "abcd", "1"}, {":gts", "abcd", "abc", "1"}, {":lts", "", "a", "1"}, {":eqs", "", "", "1"},
        {":lts", "z", "\xC3\xB6", "1"},  // code point order, not a locale's
    };
    expectComparisons(std::begin(cases), std::end(cases));
}

TEST(BuiltinComparison, LogicMaxMin) {
    // Any nonzero number is true, including -0.5 and 0.001; text without a number counts as 0 and
    // is false. That is also why the minimum of asdf and 2 is 0.
    const ComparisonCase cases[] = {
        {":and", "2", "-0.5", "1"}, {":and", "1", "0", "0"}, {":and", "asdf", "1", "0"}, {":and", "1", "asdf", "0"},
        {":or", "0", "0", "0"}, {":or", "0", "0.001", "1"}, {":or", "abc", "xyz", "0"},
        {":xor", "1", "1", "0"}, {":xor", "0", "0", "0"}, {":xor", "3", "0", "1"}, {":xor", "0", "-2", "1"},
        // Plain number text, not the cText form.
        {":max", "3", "5", "5"}, {":max", "5", "3", "5"}, {":min", "3", "5", "3"}, {":min", "5", "3", "3"},
        {":min", "asdf", "2", "0"}, {":max", "10", "2", "10"}, {":max", "0.1", "-7", "0.1"},
        {":max", "2", "2", "2"},
    };
    expectComparisons(std::begin(cases), std::end(cases));
}

TEST(BuiltinComparison, InExpressions) {
    struct ExprCase {
        const char* expression;
        const char* result;
    };
    const TextDict row = {{"a", "55"}, {"b", "21"}, {"c", "100"}, {"d", "asdf"}, {"e", "jkl\xC3\xB6"}};
    // With this row a*b is 55 * 21 = 1155, above 100, while a*d is 55 * 0. A single < compares d
    // and e as numbers, 0 against 0, and << compares them as text. The result of max joins as 10,
    // two characters long, but an arithmetic result joins in its long exponent form.
    const ExprCase cases[] = {
        {"550 > 100", "1"}, {"a*b > c", "1"}, {"a*d > c", "0"}, {"d < e", "0"}, {"d << e", "1"},
        {"1 xor 0", "1"}, {"and(2, -0.5)", "1"},
        {"max(10, 2) . \"x\"", "10x"}, {"length(max(10, 2))", "2"}, {"(10 + 0) . \"x\"", "1.00000000000000e+1x"},
    };
    for (const ExprCase& c : cases) EXPECT_EQ(evaluate(c.expression, &row), c.result) << c.expression;
    // The function form evaluates both arguments before the call.
    EXPECT_THROW(evaluate("and(0, sqrt(-1))"), XPError);
    // The operator form stops once the left side is 0, so the square root that throws above is
    // never evaluated.
    EXPECT_EQ(evaluate("0 and sqrt(-1)"), "0");
}

}  // namespace
}  // namespace vornic
