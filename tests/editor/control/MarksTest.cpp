// Bookmarks, line icons and highlighted ranges: what is stored, which
// lines are marked for repainting, when a redraw is asked for, and the
// ranges cleared (or kept) by a text change.
#include <gtest/gtest.h>

#include "EditTestSupport.h"
#include "editor/support/CharSelectionManager.h"

namespace vornic::editor::testing {
namespace {

class Marks : public EditTest {
protected:
    std::vector<int64_t> invalid(ProbeEditor& e) {
        auto set = e.invalidLines();
        std::vector<int64_t> out(set->begin(), set->end());
        set->clear();
        return out;
    }
};

TEST_F(Marks, Bookmarks) {
    auto e = open(numberedLines(10));
    e->setIgnoreRepaint(false);
    countRedraws(*e);
    redraws = 0;
    e->AddBookmark(7);
    e->AddBookmark(2);
    e->AddBookmark(30);  // past the last line: kept
    e->AddBookmark(7);
    EXPECT_EQ(e->BookmarkList(), (std::vector<int64_t>{2, 7, 30}));
    EXPECT_EQ(redraws, 4);
    e->ClearBookmark(7);
    EXPECT_FALSE(e->LineHasBookmark(7));
    EXPECT_EQ(redraws, 5);
    e->ClearBookmark(7);  // not bookmarked: nothing at all
    EXPECT_EQ(redraws, 5);

    e->Insert(0, "new line\n");  // bookmarks keep their line numbers
    EXPECT_TRUE(e->LineHasBookmark(2));
    e->ClearBookmarks();
    EXPECT_TRUE(e->BookmarkList().empty());
    EXPECT_EQ(redraws, 6);
    e->ClearBookmarks();  // an empty table still asks for a redraw
    EXPECT_EQ(redraws, 7);
}

TEST_F(Marks, LineIconsMoveWithTheirLines) {
    auto e = open("a\nb\nc");
    auto icon = std::make_shared<const Picture>();
    e->setLineIcon(-1, icon);
    e->setLineIcon(3, icon);
    EXPECT_EQ(e->LineIcon(-1), nullptr);
    EXPECT_EQ(e->LineIcon(3), nullptr);
    invalid(*e);
    e->setLineIcon(1, icon);
    EXPECT_EQ(invalid(*e), (std::vector<int64_t>{1}));
    e->Insert(0, "x\n");
    EXPECT_EQ(e->LineIcon(2), icon);
    EXPECT_EQ(e->LineIcon(1), nullptr);
    e->ClearLineIcons();
    EXPECT_EQ(e->LineIcon(2), nullptr);
}

TEST_F(Marks, HighlightedRanges) {
    auto e = open("ab\ncd\nef");
    invalid(*e);
    e->HighlightCharacterRange(8, 1, Color(0xFF0000), false);  // at the end
    e->HighlightCharacterRange(2, 0, Color(0xFF0000), false);  // empty
    e->HighlightCharacterRange(-1, 3, Color(0xFF0000), false);
    e->HighlightCharacterRange(1, -2, Color(0xFF0000), false);
    EXPECT_EQ(e->HighlightedRanges()->SelectionCount(), 0);
    EXPECT_TRUE(invalid(*e).empty());

    e->HighlightCharacterRange(3, 3, Color(0xFF0000), true);  // "cd\n": lines 1 and 2
    EXPECT_EQ(invalid(*e), (std::vector<int64_t>{1, 2}));
    auto stored = e->HighlightedRanges()->Selections();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->StartLine, 1);
    EXPECT_EQ(stored[0]->EndLine, 2);
    EXPECT_TRUE(stored[0]->Rounded);
    EXPECT_FALSE(stored[0]->LosesFocus);

    e->HighlightCharacterRange(5, 10, Color(0xFF0000), false);  // overlaps, runs past the end
    stored = e->HighlightedRanges()->Selections();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->Offset(), 3);
    EXPECT_EQ(stored[0]->EndOffset(), 8);
    e->HighlightCharacterRange(0, 4, Color(0x00FF00), false);  // another colour cuts it back
    stored = e->HighlightedRanges()->Selections();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->Offset(), 4);
}

TEST_F(Marks, ATextChangeClearsTheRangesUnlessTold) {
    auto e = open("abcdef");
    e->HighlightCharacterRange(1, 2, Color(0xFF0000), false);
    invalid(*e);
    e->Insert(6, "x");
    EXPECT_EQ(e->HighlightedRanges()->SelectionCount(), 0);
    EXPECT_FALSE(invalid(*e).empty());

    e->ClearHighlightedRangesOnTextChange = false;
    e->HighlightCharacterRange(1, 2, Color(0xFF0000), false);
    e->Insert(0, "y");
    ASSERT_EQ(e->HighlightedRanges()->SelectionCount(), 1);
    EXPECT_EQ(e->HighlightedRanges()->Selections()[0]->Offset(), 1) << "ranges never move with edits";

    invalid(*e);
    e->HighlightedRanges()->Clear();
    e->ClearHighlightedCharacterRanges();
    EXPECT_TRUE(invalid(*e).empty()) << "an empty set invalidates nothing";
}

}  // namespace
}  // namespace vornic::editor::testing
