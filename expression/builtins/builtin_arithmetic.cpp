// Arithmetic operators: each pops b then a, reads them as numbers and
// pushes the result in cText form.
#include "builtin_arithmetic.h"

#include <cmath>

#include "base/Saturate.h"
#include "BuiltinFrame.h"

namespace vornic {

using namespace builtin;

namespace {

// Pops the two operands of a binary operator: b (top), then a.
struct Operands {
    double a;
    double b;
};

Operands popTwo(XPStack& stack) {
    requireEntries(stack, 2, "stack <2", 102);
    const double b = popNumber(stack);
    const double a = popNumber(stack);
    return {a, b};
}

}  // namespace

void XPAdd::pRun(XPStack& stack) const {
    const auto [a, b] = popTwo(stack);
    pushNumber(stack, a + b);
}

void XPSub::pRun(XPStack& stack) const {
    const auto [a, b] = popTwo(stack);
    pushNumber(stack, a - b);
}

void XPMul::pRun(XPStack& stack) const {
    const auto [a, b] = popTwo(stack);
    pushNumber(stack, a * b);
}

void XPDiv::pRun(XPStack& stack) const {
    const auto [a, b] = popTwo(stack);
    if (b == 0) throw XPError("div/0", 110);
    pushNumber(stack, a / b);
}

void XPMod::pRun(XPStack& stack) const {
    const auto [a, b] = popTwo(stack);
    // A divisor that truncates to 0 has no remainder either.
    const int64_t ib = saturateToInt32(b);
    if (b == 0 || ib == 0) throw XPError("div/0", 110);
    const int64_t ia = saturateToInt32(a);
    // 64-bit arithmetic keeps INT32_MIN mod -1 defined (it is 0).
    pushNumber(stack, static_cast<double>(ia % ib));
}

void XPPow::pRun(XPStack& stack) const {
    const auto [a, b] = popTwo(stack);
    pushNumber(stack, std::pow(a, b));
}

void XPSqrt::pRun(XPStack& stack) const {
    requireEntries(stack, 1, "stack <1", 102);
    const double x = popNumber(stack);
    if (x < 0) throw XPError("x<0", 103);
    pushNumber(stack, std::sqrt(x));
}

}  // namespace vornic
