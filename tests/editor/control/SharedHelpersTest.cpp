// The shared editor helpers as one table of examples (colour shades, common
// prefixes), the masking of a double-width bitmap, and the class-wide marker
// pictures made from the resources once.
#include <gtest/gtest.h>

#include <functional>

#include "tests/editor/control/ControlTestSupport.h"

namespace vornic::editor::testing {
namespace {

// Colour shades and common prefixes are checked as plain input and result pairs, while the picture
// tests inspect the draw calls that a recording picture keeps. Masking turns a double-width bitmap
// into a half-width picture whose mask is drawn from the right half. The marker pictures are built
// that way from named resources and then shared by all controls, so the last two tests count draw
// calls and resource requests to tell a stored picture from a new one.
TEST(SharedHelpers, Examples) {
    struct Example {
        const char* what;
        int64_t got, expected;
    };
    // Shades add or subtract the amount per channel and stop at 0 and 255: 0A1E80 less 20 is 10 -
    // 20 -> 0, 30 - 20 = 10 and 128 - 20 = 108, so 000A6C. Inverting takes each channel from 255.
    // Prefixes ignore case and count characters, not bytes: "Ähnlich" gives 7 although its first
    // letter takes two bytes in UTF-8.
    const Example table[] = {
        {"Darker &c0A1E80 by 20", EditorGlobals::DarkerColor(Color(0x0A1E80), 20).rgb, 0x000A6C},
        {"Lighter &cF8E0C0 by 10", EditorGlobals::LighterColor(Color(0xF8E0C0), 10).rgb, 0xFFEACA},
        {"Invert &c336699", EditorGlobals::InvertColor(Color(0x336699)).rgb, 0xCC9966},
        {"Darker white by 30", EditorGlobals::DarkerColor(Color(0xFFFFFF), 30).rgb, 0xE1E1E1},
        {"Lighter &cEEEEEE by 10", EditorGlobals::LighterColor(Color(0xEEEEEE), 10).rgb, 0xF8F8F8},
        {"Lighter white stays", EditorGlobals::LighterColor(Color(0xFFFFFF), 50).rgb, 0xFFFFFF},
        {"Darker black stays", EditorGlobals::DarkerColor(Color(0), 50).rgb, 0},
        {"Lighter by 0", EditorGlobals::LighterColor(Color(0x123456), 0).rgb, 0x123456},
        {"Lighter by 300", EditorGlobals::LighterColor(Color(0x123456), 300).rgb, 0xFFFFFF},
        {"Invert black", EditorGlobals::InvertColor(Color(0)).rgb, 0xFFFFFF},
        {"Invert twice", EditorGlobals::InvertColor(EditorGlobals::InvertColor(Color(0x336699))).rgb, 0x336699},
        {"Prefix print printf", EditorGlobals::LongestCommonPrefixIndex(std::string_view("print"), "printf"), 5},
        {"Prefix Table tab", EditorGlobals::LongestCommonPrefixIndex(std::string_view("Table"), "tab"), 3},
        {"Prefix abc xbc", EditorGlobals::LongestCommonPrefixIndex(std::string_view("abc"), "xbc"), 0},
        {"Prefix empty", EditorGlobals::LongestCommonPrefixIndex(std::string_view(""), "abc"), 0},
        {"Prefix counts characters", EditorGlobals::LongestCommonPrefixIndex(std::string_view("Ähnlich"), "ähnlicher"),
         7},
    };
    for (const Example& e : table) EXPECT_EQ(e.got, e.expected) << e.what;
}

using MaskedPictures = ControlTest;

TEST_F(MaskedPictures, TheLeftHalfMaskedByTheRightHalf) {
    EXPECT_EQ(EditorGlobals::loadMaskedPicture(nullptr), nullptr);
    struct Case {
        int64_t width, height, maskedWidth;
        double maskFrom;
    };
    // The odd width shows that the two halves are rounded differently: 21 gives a picture 10 wide,
    // but the mask is shifted by the exact 10.5.
    for (const Case c : {Case{22, 11, 11, 11}, Case{21, 9, 10, 10.5}}) {
        SCOPED_TRACE(c.width);
        auto source = std::make_shared<RecordingPicture>(c.width, c.height, "source");
        auto masked = std::dynamic_pointer_cast<RecordingPicture>(EditorGlobals::loadMaskedPicture(source));
        ASSERT_NE(masked, nullptr);
        EXPECT_EQ(masked->Width(), c.maskedWidth);
        EXPECT_EQ(masked->Height(), c.height);
        // The source at its natural size at the origin: only its left part
        // falls inside; into the mask, the source shifted left by W / 2.
        ASSERT_EQ(masked->recording().calls.size(), 1u);
        EXPECT_EQ(masked->recording().calls[0].kind, RecordingGraphics::Call::Picture);
        EXPECT_EQ(masked->recording().calls[0].x, 0);
        ASSERT_NE(masked->maskPicture(), nullptr);
        const auto& maskCalls = masked->maskPicture()->recording().calls;
        ASSERT_EQ(maskCalls.size(), 1u);
        EXPECT_EQ(maskCalls[0].x, -c.maskFrom);
        EXPECT_TRUE(source->recording().calls.empty()) << "the source is left as it was";
        EXPECT_FALSE(source->HasMask());
    }
}

TEST_F(MaskedPictures, MarkersAreMadeOnceForAllControls) {
    auto a = make();
    auto b = make();
    // The getters can be stored without an object because they are static; that is what lets
    // controls a and b share one picture.
    const std::function<DrawablePicturePtr()> getters[] = {&ProbeEditor::BlockStartImage, &ProbeEditor::BookmarkImage};
    auto start = a->BlockStartImage();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->Width(), 11);
    EXPECT_EQ(b->BlockStartImage(), start);
    // One draw call after two requests from different controls means the picture was built once
    // and then handed out again.
    EXPECT_EQ(static_cast<RecordingPicture&>(*start).recording().calls.size(), 1u);
    for (const auto& get : getters) EXPECT_EQ(get(), get());
}

TEST_F(MaskedPictures, AMissingBitmapIsLookedForAgainUntilItLoads) {
    // The shared picture must be unset when this test starts, since a stored one would be returned
    // without any request.
    pictures->resources.erase("bookmarksimg.bmp");
    auto e = make();
    EXPECT_EQ(e->BookmarkImage(), nullptr);
    EXPECT_EQ(e->BookmarkImage(), nullptr);
    EXPECT_EQ(std::count(pictures->requests.begin(), pictures->requests.end(), "bookmarksimg.bmp"), 2);
    // A missing picture counts as width 0, and this call is itself the third failed request.
    EXPECT_EQ(ProbeEditor::PictureWidthOf(e->BookmarkImage()), 0);
    pictures->resources["bookmarksimg.bmp"] = {20, 12};
    auto mark = e->BookmarkImage();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->Width(), 10);
    EXPECT_EQ(e->BookmarkImage(), mark);
    // Three failed requests and the one that loaded make 4; the repeated call just above used the
    // stored picture and added none.
    EXPECT_EQ(std::count(pictures->requests.begin(), pictures->requests.end(), "bookmarksimg.bmp"), 4);
}

}  // namespace
}  // namespace vornic::editor::testing
