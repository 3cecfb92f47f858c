// What the last-resort test program's main shares with its tests.
#pragma once

#include <QRect>

namespace vornic::app::testing {

// The two offscreen screens the program runs on, side by side: a large
// primary one, and a small one right of it.
inline constexpr QRect kLargeScreen(0, 0, 2560, 1440);
inline constexpr QRect kSmallScreen(2560, 0, 1024, 600);

}  // namespace vornic::app::testing
