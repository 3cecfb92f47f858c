// Errors raised by the expression language and the services it shares
// with the layers above it.
#pragma once

#include <cstdint>
#include <string>

#include "base/Errors.h"

namespace vornic {

// Failures of the expression language: tokenizer, compiler, stack machine,
// built-ins, user functions.
class XPError : public ScriptError {
public:
    using ScriptError::ScriptError;
};

// An index outside a list, such as a pop from an empty evaluation stack.
class OutOfBoundsError : public ScriptError {
public:
    explicit OutOfBoundsError(const std::string& message) : ScriptError(message, 0) {}
};

// A value that a service cannot accept, such as a text that is no date.
class InvalidArgumentError : public ScriptError {
public:
    InvalidArgumentError(const std::string& message, int64_t number = 0)
        : ScriptError(message, number) {}
};

// Error numbers of the language's own failures (kTooLarge lives in base).
namespace errnum {
inline constexpr int64_t kCompileParenthesis = 21;  // unbalanced parentheses, label range
inline constexpr int64_t kEvaluate = 31;            // failures of the stack machine itself
}  // namespace errnum

}  // namespace vornic
