// Assigning the whole text: the undo history emptied or, once, one undoable
// step; the 15000-line folding limit; the events raised; bytes that are no
// UTF-8; and the load flag and repaint suppression given back whatever
// step fails.
#include <gtest/gtest.h>

#include "editor/support/UndoManager.h"
#include "editor/support/UndoableReplace.h"
#include "tests/editor/control/ControlTestSupport.h"

namespace vornic::editor::testing {
namespace {

using TextPropertyTest = ControlTest;

// The handlers are attached after the first load, so the counters see the second assignment alone.
// It counts as one change of the whole text: no inserted or removed report, the caret back at 0,
// and lines that read as unmodified.
TEST_F(TextPropertyTest, AssigningRaisesTextChangedOnlyAndLeavesACleanCaret) {
    auto e = make();
    // A new control starts with repaint suppressed. Unless that is lifted here, redraw requests
    // are dropped and the count at the end would stay at 0.
    e->setIgnoreRepaint(false);
    e->setText("first\nsecond");
    e->setSelStart(3);
    int changed = 0, inserted = 0, removed = 0;
    e->Events.TextChanged = [&] { ++changed; };
    e->Events.TextInserted = [&](int64_t, const std::string&) { ++inserted; };
    e->Events.TextRemoved = [&](int64_t, const std::string&) { ++removed; };
    countRedraws(*e);
    e->setText("one\ntwo\nthree");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(e->SelStart(), 0);
    EXPECT_EQ(e->SelLength(), 0);
    EXPECT_EQ(e->lines()->Count(), 3);
    for (int64_t i = 0; i < 3; ++i) EXPECT_FALSE(e->lines()->getLine(i)->isDirty) << i;
    EXPECT_FALSE(e->loadingDocument);
    EXPECT_FALSE(e->IgnoreRepaint());
    EXPECT_GE(redraws, 1);
    EXPECT_FALSE(e->UndoMgr()->CanUndo());
}

// The flag serves a single assignment: setText clears it again. The second text is therefore
// recorded as one step over the first, and the third, assigned without the flag, empties both the
// undo and the redo stack.
TEST_F(TextPropertyTest, DisableResetMakesOneAssignmentUndoable) {
    auto e = make();
    e->setText("old text");
    e->disableReset = true;
    e->setText("new text");
    EXPECT_FALSE(e->disableReset);
    ASSERT_EQ(e->UndoMgr()->undoDepth(), 1u);
    e->Undo();
    EXPECT_EQ(e->Text(), "old text");
    e->Redo();
    EXPECT_EQ(e->Text(), "new text");
    e->setText("third");
    EXPECT_EQ(e->UndoMgr()->undoDepth(), 0u);
    EXPECT_EQ(e->UndoMgr()->redoDepth(), 0u);
}

// Two values are kept apart: EnableLineFoldings is what is in force, enableLineFoldingSetting what
// was asked for. With 15001 lines the first goes off and the second stays true, which is how the
// next text of exactly 15000 lines gets folding back without another call.
TEST_F(TextPropertyTest, FoldingGivesWayAboveFifteenThousandLines) {
    auto e = make();
    e->setEnableLineFoldings(true);
    e->setText(numberedLines(15001));
    EXPECT_FALSE(e->EnableLineFoldings());
    EXPECT_TRUE(e->enableLineFoldingSetting);
    e->setText(numberedLines(15000));
    EXPECT_TRUE(e->EnableLineFoldings());
    EXPECT_TRUE(e->enableLineFoldingSetting) << "sticky";
    // Folding already off: the long text leaves the setting as it was.
    auto f = make();
    f->setText(numberedLines(15001));
    EXPECT_FALSE(f->EnableLineFoldings());
    EXPECT_FALSE(f->enableLineFoldingSetting);
}

// 0xFF can begin no UTF-8 sequence, and 0xC3 announces a second byte that never comes; each
// becomes one U+FFFD. The literals are split because a hex escape takes in every hex digit after
// it, and b is one.
TEST_F(TextPropertyTest, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    auto e = make();
    e->setText("a\xFF" "b\xC3");
    EXPECT_EQ(e->Text(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    // Counted in characters: the text takes 8 bytes, 1 + 3 + 1 + 3, but its length is 4.
    EXPECT_EQ(e->TextLength(), 4);
}

// The exception comes from the host's handler, which runs when the new text is already in place:
// it reaches the caller, the text stays assigned, and only the temporary state around the
// assignment is taken back.
TEST_F(TextPropertyTest, AFailingStepGivesBackTheLoadFlagAndTheSuppression) {
    auto e = make();
    e->setIgnoreRepaint(false);
    e->Events.TextChanged = [] { throw std::runtime_error("host failed"); };
    EXPECT_THROW(e->setText("some text"), std::runtime_error);
    EXPECT_FALSE(e->loadingDocument);
    EXPECT_FALSE(e->IgnoreRepaint());
    EXPECT_EQ(e->Text(), "some text");
    // The lines lock was given back: another thread could take it now.
    EXPECT_TRUE(e->lines()->linesLock == nullptr || e->lines()->linesLock->try_lock());
}

}  // namespace
}  // namespace vornic::editor::testing

namespace vornic::editor::testing {
namespace {

using SelectionPropertiesTest = ControlTest;

TEST_F(SelectionPropertiesTest, CaretPosMovesOnlyForAnotherOffset) {
    auto e = make();
    e->setText("hello world");
    e->setSelStart(2);
    e->setSelLength(3);
    e->setCaretPos(e->CaretPos());
    EXPECT_EQ(e->SelLength(), 3) << "the same offset keeps the selection";
    e->setCaretPos(7);
    EXPECT_EQ(e->SelStart(), 7);
    EXPECT_EQ(e->SelLength(), 0);
    EXPECT_EQ(e->CaretPos(), 7);
    EXPECT_EQ(e->CaretLine(), 0);
}

TEST_F(SelectionPropertiesTest, SelTextReplacesTheSelectionAsOneUndoGroup) {
    auto e = make();
    e->setText("abc");
    e->setSelStart(1);
    e->setSelText("XYZ");
    EXPECT_EQ(e->Text(), "aXYZbc");
    EXPECT_EQ(e->CaretPos(), 4);
    EXPECT_EQ(e->SelLength(), 0);
    EXPECT_EQ(e->SelText(), "");
    e->Undo();
    EXPECT_EQ(e->Text(), "abc");
}

// The desired column is measured from the start of the line's text: the line numbers, the left
// margin of 4 and the horizontal scroll do not enter into it.
TEST_F(SelectionPropertiesTest, TheDesiredColumnFollowsTheCaretWhateverTheScroll) {
    auto e = make(200, 100);
    e->setTextFont("System");
    e->setTextSize(12);
    e->setText("first line\nsecond");
    e->setDisplayLineNumbers(true);
    e->setLeftMarginOffset(4);
    e->setCaretPos(11);  // the start of "second"
    e->updateDesiredColumn(-1);
    e->lastLongestLinePixels = 1000;
    for (int64_t scroll : {0, 30}) {
        e->setScrollPositionX(scroll);
        EXPECT_EQ(e->caretDesiredColumn(), 0) << scroll;
    }
    // The scroll of 30 from the last pass is still in force. Offset 14 is 3 characters past the
    // line start at 11, so the 30 below means 10 for each character with this font setup.
    e->setCaretPos(14);  // three characters in
    e->updateDesiredColumn(-1);
    EXPECT_EQ(e->caretDesiredColumn(), 30);
}

// Rows count the assignments from AutoCloseBrackets on, which makes setIgnoreRepaint(false) the
// 23rd. The order matters: a setter's redraw request reaches the host only from that row on.
TEST_F(SelectionPropertiesTest, TheDocumentWindowsInitialValuesReachTheHostOnlyFromRow23) {
    auto e = make();
    int requests = 0;
    e->Events.AskRedraw = [&] { ++requests; };
    // The creator's values, in its order; IgnoreRepaint False is row 23.
    e->AutoCloseBrackets = false;
    e->AutocompleteAppliesStandardCase = true;
    e->AutoIndentNewLines = true;
    e->setBackColor(Color(0xFFFFFF));
    e->setBorder(false);
    e->setBorderColor(Color(0x888888));
    e->setCaretColor(Color(0));
    e->setCaretPos(0);
    e->ClearHighlightedRangesOnTextChange = false;
    e->setDirtyLinesColor(Color(0xFF9999));
    e->disableReset = false;
    e->setDisplayDirtyLines(true);
    e->setDisplayInvisibleCharacters(false);
    e->setDisplayLineNumbers(true);
    e->setDisplayRightMarginMarker(true);
    e->EnableAutocomplete = true;
    e->setEnableLineFoldings(false);
    e->enableLineFoldingSetting = false;
    e->setGutterBackgroundColor(Color(0xEEEEEE));
    e->setGutterSeparationLineColor(Color(0x888888));
    e->HighlightBlocksOnMouseOverGutter = false;
    e->HighlightMatchingBrackets = false;
    EXPECT_EQ(requests, 0) << "requests before row 23 are dropped";
    e->setIgnoreRepaint(false);
    e->IndentPixels = 16;
    e->setLeftMarginOffset(4);
    // Exactly one request from the three lines since the check above: what the first 22 rows asked
    // for is dropped for good and not delivered late.
    EXPECT_EQ(requests, 1);
    e->setLineNumbersColor(Color(0x888888));
    e->setLineNumbersTextFont("Monaco");
    e->setLineNumbersTextSize(10);
    e->setReadOnly(false);
    e->setRightMarginAtPixel(0);
    e->RightScrollMargin = 150;
    e->setScrollPosition(0);
    e->setScrollPositionX(0);
    e->setSelLength(0);
    e->setSelStart(0);
    e->setSelText("");
    e->setTabWidth(4);
    e->setText("");
    e->setTextColor(Color(0));
    e->setTextFont("Monaco");
    e->setTextHeight(0);
    e->setTextSelectionColor(Color(0));
    e->setTextSize(13);
    e->setThickInsertionPoint(true);
    EXPECT_GT(requests, 10);
    e->Event_Open();
    EXPECT_EQ(e->TextFont(), "Monaco");
    EXPECT_EQ(e->TextSize(), 13);
    EXPECT_EQ(e->LineNumbersTextFont(), "Monaco");
    EXPECT_EQ(e->LineNumbersTextSize(), 10);
    EXPECT_FALSE(e->IgnoreRepaint());
}

}  // namespace
}  // namespace vornic::editor::testing
