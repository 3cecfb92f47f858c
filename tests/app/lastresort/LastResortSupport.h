// What the last-resort test program's main shares with its tests.
#pragma once

#include <QSize>

namespace vornic::app::testing {

// The one offscreen screen the program runs on.
inline constexpr QSize kSmallScreen(1024, 600);

}  // namespace vornic::app::testing
