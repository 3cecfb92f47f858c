// The table of the 54 built-in operators and functions, in the fixed order
// in which every evaluator searches them. The objects keep no state, so one
// shared immutable set serves every evaluator on every thread.
#pragma once

#include <vector>

#include "../XPFunction.h"

namespace vornic {

const std::vector<const XPFunction*>& builtinFunctions();

}  // namespace vornic
