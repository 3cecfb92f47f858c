// Mathematical functions. Each reads its arguments as numbers and pushes its
// result in cText form, except not, which pushes the truth text "1" or "0".
// The stack messages and numbers differ per member: neg and not use 101,
// round and not say "stack <0".
#include "builtin_math.h"

#include <cmath>

#include "base/Saturate.h"
#include "BuiltinFrame.h"
#include "SharedRandom.h"

namespace vornic {

using namespace builtin;

namespace {

// The common shape of the one-argument members with the usual stack test.
template <typename F>
void unary(XPStack& stack, F f) {
    requireEntries(stack, 1, "stack <1", 102);
    pushNumber(stack, f(popNumber(stack)));
}

// The logarithms refuse negative values; 0 gives the platform's -infinity.
double checkedLogArgument(XPStack& stack) {
    requireEntries(stack, 1, "stack <1", 102);
    const double x = popNumber(stack);
    if (x < 0) throw XPError("x<0", 103);
    return x;
}

}  // namespace

void XPNeg::pRun(XPStack& stack) const {
    requireEntries(stack, 1, "stack <1", 101);
    pushNumber(stack, -popNumber(stack));
}

void XPNot::pRun(XPStack& stack) const {
    requireEntries(stack, 1, "stack <0", 101);
    pushTruth(stack, popNumber(stack) == 0);
}

void XPIdiv::pRun(XPStack& stack) const {
    requireEntries(stack, 2, "stack <2", 102);
    const auto [a, b] = popNumberPair(stack);
    // A divisor such as 0.5 is not 0 but truncates to 0: no quotient either.
    const int64_t ib = saturateToInt32(b);
    if (b == 0 || ib == 0) throw XPError("div/0", 110);
    const int64_t ia = saturateToInt32(a);
    // In 64 bits the quotient of INT32_MIN by -1 is simply 2147483648.
    pushNumber(stack, static_cast<double>(ia / ib));
}

void XPAbs::pRun(XPStack& stack) const {
    unary(stack, [](double x) { return std::fabs(x); });
}

void XPCeil::pRun(XPStack& stack) const {
    unary(stack, [](double x) { return std::ceil(x); });
}

void XPCos::pRun(XPStack& stack) const {
    unary(stack, [](double x) { return std::cos(x); });
}

void XPEXp::pRun(XPStack& stack) const {
    unary(stack, [](double x) { return std::exp(x); });
}

void XPFloor::pRun(XPStack& stack) const {
    unary(stack, [](double x) { return std::floor(x); });
}

void XPLn::pRun(XPStack& stack) const { pushNumber(stack, std::log(checkedLogArgument(stack))); }

void XPLog::pRun(XPStack& stack) const {
    // The quotient of the natural logarithms, as specified: log(1000) comes
    // out just below 3, and cText's 15 digits round it to 3.
    pushNumber(stack, std::log(checkedLogArgument(stack)) / std::log(10.0));
}

void XPRnd::pRun(XPStack& stack) const { pushNumber(stack, SharedRandom::next()); }

void XPRound::pRun(XPStack& stack) const {
    requireEntries(stack, 1, "stack <0", 102);
    // Halfway values round away from zero.
    pushNumber(stack, std::round(popNumber(stack)));
}

void XPSin::pRun(XPStack& stack) const {
    unary(stack, [](double x) { return std::sin(x); });
}

void XPSign::pRun(XPStack& stack) const {
    unary(stack, [](double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); });
}

void XPTan::pRun(XPStack& stack) const {
    unary(stack, [](double x) { return std::tan(x); });
}

}  // namespace vornic
