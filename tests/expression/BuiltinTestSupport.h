// Shared helpers of the built-in tests: run one built-in directly on a
// stack, or evaluate a whole expression through the evaluator.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "expression/NameSource.h"
#include "expression/TextExtensions.h"
#include "expression/XPEvaluator.h"
#include "expression/builtins/Builtins.h"

namespace vornic::test {

inline const XPFunction& builtin(std::string_view label) {
    for (const XPFunction* fn : builtinFunctions()) {
        if (fn->label == label) return *fn;
    }
    throw std::logic_error("no built-in " + std::string(label));
}

// The stack after running the built-in of `label` on `stack`.
inline XPStack runBuiltin(std::string_view label, XPStack stack) {
    builtin(label).run(stack);
    return stack;
}

// The text the built-in pushes on top of its arguments.
inline std::string pushed(std::string_view label, XPStack stack) { return runBuiltin(label, std::move(stack)).back(); }

// The result of a whole evaluation, in the number display.
inline std::string evaluate(std::string_view expression, const TextDict* row = nullptr) {
    XPEvaluator ev;
    ev.compile(expression);
    return ev.Evaluate(row, nullptr);
}

}  // namespace vornic::test
