/*
 * Reads the steady clock, which system time changes never set back, as whole ticks.
 */
#include "editor/control/EditorHelpers.h"

#include <chrono>

#include "editor/control/ControlSeams.h"

namespace vornic::editor {

int64_t steadyClockTicks() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 60>>;
    // The cast truncates: 40 ms make 2 ticks.
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace vornic::editor
