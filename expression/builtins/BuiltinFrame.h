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

inline void pushNumber(XPStack& stack, double x) { stack.push_back(XPFunction::cText(x)); }
inline void pushTruth(XPStack& stack, bool b) { stack.emplace_back(b ? "1" : "0"); }

}  // namespace vornic::builtin
