// Logical operators, maximum and minimum. A value is true when it compares
// unequal to 0 and false when it equals 0 (both ordered comparisons); the
// logical members push "1" or "0", max and min the plain shortest number
// text, which the number display rewrites when it is the final result.
#include "builtin_logic.h"

#include <cmath>

#include "../NumberFormat.h"
#include "BuiltinFrame.h"

namespace vornic {

using namespace builtin;

namespace {

NumberPair popOperands(XPStack& stack) {
    requireEntries(stack, 2, "stack <2", 102);
    return popNumberPair(stack);
}

}  // namespace

void XPAnd::pRun(XPStack& stack) const {
    const auto [a, b] = popOperands(stack);
    pushTruth(stack, isTrue(b) && isTrue(a));
}

void XPOr::pRun(XPStack& stack) const {
    const auto [a, b] = popOperands(stack);
    pushTruth(stack, isTrue(b) || isTrue(a));
}

void XPXor::pRun(XPStack& stack) const {
    const auto [a, b] = popOperands(stack);
    pushTruth(stack, (isTrue(b) && isFalse(a)) || (isFalse(b) && isTrue(a)));
}

void XPMax::pRun(XPStack& stack) const {
    const auto [a, b] = popOperands(stack);
    pushText(stack, NumberFormat::plainText(std::fmax(a, b)));
}

void XPMin::pRun(XPStack& stack) const {
    const auto [a, b] = popOperands(stack);
    pushText(stack, NumberFormat::plainText(std::fmin(a, b)));
}

}  // namespace vornic
