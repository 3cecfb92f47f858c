// Comparison operators. The numeric ones read both operands as numbers and
// compare exactly; every test is an ordered comparison, so a NaN operand
// makes all six fail (!= included). The text ones share one three-way
// comparison with TextExtensions::CaseSensitiveOrder and test its sign.
#include "builtin_comparison.h"

#include "BuiltinFrame.h"

namespace vornic {

using namespace builtin;

namespace {

template <typename Test>
void compareNumbers(XPStack& stack, Test test) {
    requireEntries(stack, 2, "stack <2", 102);
    const auto [a, b] = popNumberPair(stack);
    pushTruth(stack, test(a, b));
}

// Pushes the test of the sign of the order of a against b.
template <typename Test>
void compareTexts(XPStack& stack, Test test) {
    requireEntries(stack, 2, "stack <2", 102);
    const auto [a, b] = popTextPair(stack);
    pushTruth(stack, test(TextExtensions::CaseSensitiveOrder(a, b)));
}

}  // namespace

void XPeqN::pRun(XPStack& stack) const {
    compareNumbers(stack, [](double a, double b) { return a == b; });
}

void XPneN::pRun(XPStack& stack) const {
    compareNumbers(stack, [](double a, double b) { return a < b || a > b; });
}

void XPgtN::pRun(XPStack& stack) const {
    compareNumbers(stack, [](double a, double b) { return a > b; });
}

void XPgeN::pRun(XPStack& stack) const {
    compareNumbers(stack, [](double a, double b) { return a >= b; });
}

void XPltN::pRun(XPStack& stack) const {
    compareNumbers(stack, [](double a, double b) { return a < b; });
}

void XPleN::pRun(XPStack& stack) const {
    compareNumbers(stack, [](double a, double b) { return a <= b; });
}

void XPeqS::pRun(XPStack& stack) const {
    compareTexts(stack, [](int64_t c) { return c == 0; });
}

void XPneS::pRun(XPStack& stack) const {
    compareTexts(stack, [](int64_t c) { return c != 0; });
}

void XPgtS::pRun(XPStack& stack) const {
    compareTexts(stack, [](int64_t c) { return c > 0; });
}

void XPgeS::pRun(XPStack& stack) const {
    compareTexts(stack, [](int64_t c) { return c >= 0; });
}

void XPltS::pRun(XPStack& stack) const {
    compareTexts(stack, [](int64_t c) { return c < 0; });
}

void XPleS::pRun(XPStack& stack) const {
    compareTexts(stack, [](int64_t c) { return c <= 0; });
}

}  // namespace vornic
