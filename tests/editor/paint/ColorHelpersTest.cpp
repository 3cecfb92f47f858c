// The colour helpers that painting and printing use.
#include <gtest/gtest.h>

#include "editor/support/EditorGlobals.h"

namespace vornic::editor {
namespace {

// DarkerColor takes the amount from each component on its own and clamps at 0: 0x3320FF less 50
// gives 0x01, 0x00 (32 - 50 clamped) and 0xCD. InvertColor gives 255 minus each component, so 0x10
// becomes 0xEF.
TEST(ColorHelpersTest, DarkerStopsAtZeroAndInvertFlipsEachComponent) {
    EXPECT_EQ(EditorGlobals::DarkerColor(Color(0xE9EFFA), 30), Color(0xCBD1DC));
    EXPECT_EQ(EditorGlobals::DarkerColor(Color(0x3320FF), 50), Color(0x0100CD));
    EXPECT_EQ(EditorGlobals::DarkerColor(Color(0x123456), 0), Color(0x123456));
    EXPECT_EQ(EditorGlobals::InvertColor(Color(0x000000)), Color(0xFFFFFF));
    EXPECT_EQ(EditorGlobals::InvertColor(Color(0x10A0F0)), Color(0xEF5F0F));
}

}  // namespace
}  // namespace vornic::editor
