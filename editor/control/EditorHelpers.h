// Small helpers the control's files share: raising an event slot, and the
// whole-pixel rule (truncation toward zero, saturating).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "base/Saturate.h"

namespace vornic::editor {

// Calls the host's handler when there is one. An empty slot is skipped and
// its result counts as false, null or 0 (the result type's value).
template <class R, class... P, class... A>
R raiseEvent(const std::function<R(P...)>& slot, A&&... args) {
    if (!slot) return R();
    return slot(std::forward<A>(args)...);
}

// A pixel or count computed as a real number, truncated toward zero.
inline int64_t truncate(double value) { return saturateToInt64(value); }

}  // namespace vornic::editor
