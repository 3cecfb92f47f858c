// The frame that every built-in operator and function shares: the arity
// check with its message and number, popping the last argument first, the
// numeric reading of arguments and pushing numbers in cText form.
#pragma once

#include <cstdint>
#include <string>

#include "../TextExtensions.h"
#include "../XPFunction.h"

namespace vornic::builtin {

// Raises XPError(message, number) when the stack holds fewer than n entries.
inline void requireEntries(const XPStack& stack, size_t n, const char* message, int64_t number) {
    if (stack.size() < n) throw XPError(message, number);
}

inline std::string popText(XPStack& stack) { return popEntry(stack); }

inline double popNumber(XPStack& stack) {
    if (stack.empty()) throw OutOfBoundsError("Evaluation stack empty");
    const double value = TextExtensions::toNumber(stack.back());
    stack.pop_back();
    return value;
}

// The two numeric operands of a binary member: b (the top) popped first,
// then a. The caller has made the arity check.
struct NumberPair {
    double a;
    double b;
};

inline NumberPair popNumberPair(XPStack& stack) {
    const double b = popNumber(stack);
    const double a = popNumber(stack);
    return {a, b};
}

// The two text operands of a binary member, popped the same way.
struct TextPair {
    std::string a;
    std::string b;
};

inline TextPair popTextPair(XPStack& stack) {
    std::string b = popText(stack);
    std::string a = popText(stack);
    return {std::move(a), std::move(b)};
}

inline void pushNumber(XPStack& stack, double x) { stack.push_back(XPFunction::cText(x)); }
inline void pushTruth(XPStack& stack, bool b) { stack.emplace_back(b ? "1" : "0"); }
inline void pushText(XPStack& stack, std::string t) { stack.push_back(std::move(t)); }

// Truth of a numeric value: true when it compares unequal to 0, false when
// equal; both are ordered comparisons, so NaN is neither.
inline bool isTrue(double x) { return x < 0 || x > 0; }
inline bool isFalse(double x) { return x == 0; }

}  // namespace vornic::builtin
