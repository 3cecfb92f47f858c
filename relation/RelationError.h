// The failures of the relation engine. RelationError carries a message and a
// number like the expression language's XPError; RowNotFoundError is a row
// store asked for a row it does not hold (a fault of the calling operator).
#pragma once

#include <string>

#include "expression/Errors.h"

namespace vornic {

class RelationError : public ScriptError {
public:
    using ScriptError::ScriptError;
};

class RowNotFoundError : public ScriptError {
public:
    explicit RowNotFoundError(const std::string& message) : ScriptError(message, 0) {}
};

}  // namespace vornic
