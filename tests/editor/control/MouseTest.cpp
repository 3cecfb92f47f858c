// Pointer and focus: clicks, the drag threshold, Shift-clicks, click
// counting by ticks, what a double click selects, the gutter, automatic
// scrolling while dragging outside, the wheel, the pointer shape, focus.
#include <gtest/gtest.h>

#include <array>

#include "editor/support/Timer.h"

#include "tests/editor/control/InputTestSupport.h"

namespace vornic::editor::testing {
namespace {

using Sel = std::pair<int64_t, int64_t>;

// Click counting takes its time from platform->tickCount, so a test decides whether two clicks
// belong together by setting the tick before each one.
class MouseTest : public InputTest {
protected:
    // A press and a release at the same point, at the present tick.
    static void click(InputProbe& e, std::pair<int64_t, int64_t> p, int64_t dx = 0) {
        // Press and release get the same shifted x, so dx moves the whole click away from an
        // earlier one without making it a drag.
        e.Event_MouseDown(p.first + dx, p.second);
        e.Event_MouseUp(p.first + dx, p.second);
    }
    static std::pair<int64_t, int64_t> selection(const CodeEditor& e) { return {e.SelStart(), e.SelLength()}; }
};

TEST_F(MouseTest, APressPlacesTheCaretAndThreePixelsOfJitterAreNoDrag) {
    auto e = editor("abcdefgh");
    auto [x, y] = pointAt(*e, 3);
    EXPECT_TRUE(e->Event_MouseDown(x, y));
    e->Event_MouseDrag(x + 3, y + 3);
    EXPECT_FALSE(e->Dragging);
    e->Event_MouseUp(x + 3, y + 3);
    EXPECT_EQ(selection(*e), (Sel{3, 0}));
    EXPECT_EQ(e->CaretPos(), 3);
}

// The caret position reported is the anchor, not the moving end: a press at 5 dragged to 2 selects
// 2 to 5 and CaretPos stays 5.
TEST_F(MouseTest, DraggingSelectsFromThePressPointWhichStaysTheAnchor) {
    auto e = editor("abcdefgh");
    auto [x, y] = pointAt(*e, 5);
    e->Event_MouseDown(x, y);
    auto [x2, y2] = pointAt(*e, 2);
    e->Event_MouseDrag(x2, y2);
    EXPECT_TRUE(e->Dragging);
    EXPECT_EQ(selection(*e), (Sel{2, 3}));
    EXPECT_EQ(e->CaretPos(), 5);
    e->Event_MouseUp(x2, y2);
    EXPECT_FALSE(e->Dragging);
}

// The caret stays at 10 after the first Shift-click, and the second one measures from there again.
// Clicking at 15 therefore gives 10 to 15, not the 4 to 15 that growing the old selection would
// give.
TEST_F(MouseTest, ShiftClickExtendsFromTheCaret) {
    auto e = editor("0123456789abcdefghij");
    e->changeSelection(10, 0, false);
    fakes.keyboard->shift = true;
    click(*e, pointAt(*e, 4));
    EXPECT_EQ(selection(*e), (Sel{4, 6}));
    EXPECT_EQ(e->CaretPos(), 10);
    click(*e, pointAt(*e, 15));
    EXPECT_EQ(selection(*e), (Sel{10, 5}));
}

// A press inside the selection may be the start of dragging its text, so the selection has to
// survive the press. Only the release, with no drag in between, collapses it to the pressed offset
// 4.
TEST_F(MouseTest, APressInsideTheSelectionAndAReleaseWithoutDragPlaceTheCaret) {
    auto e = editor("abcdefgh");
    e->changeSelection(2, 4, false);
    auto [x, y] = pointAt(*e, 4);
    e->Event_MouseDown(x, y);
    EXPECT_TRUE(e->DragTextOnDrag);
    EXPECT_EQ(selection(*e), (Sel{2, 4}));
    e->Event_MouseUp(x, y);
    EXPECT_EQ(selection(*e), (Sel{4, 0}));
    EXPECT_FALSE(e->DragTextOnDrag);
}

// The clicks come 10 ticks apart, and the second is 2 pixels off but still counts. The word beta
// covers offsets 6 to 10, and the line end sits at 10, so the third click's selection of length 10
// leaves it out.
TEST_F(MouseTest, ClicksCountedByTicksAndDistanceSelectWordThenLine) {
    auto e = editor("alpha beta\ngamma");
    const auto p = pointAt(*e, 7);
    platform->tickCount = 100;
    click(*e, p);
    EXPECT_EQ(selection(*e), (Sel{7, 0}));
    platform->tickCount = 110;
    click(*e, p, 2);
    EXPECT_EQ(selection(*e), (Sel{6, 4}));  // beta
    EXPECT_TRUE(e->isDoubleClick);
    platform->tickCount = 120;
    click(*e, p);
    EXPECT_EQ(selection(*e), (Sel{0, 10}));  // the line without its end
    // A fourth click within the interval is tested as a double click again.
    platform->tickCount = 125;
    click(*e, p);
    EXPECT_EQ(selection(*e), (Sel{6, 4}));
    EXPECT_TRUE(e->isDoubleClick);
}

TEST_F(MouseTest, AThirdClickAwayFromTheSecondSelectsTheWordUnderIt) {
    auto e = editor("ab cd");
    const auto p = pointAt(*e, 0);
    platform->tickCount = 100;
    click(*e, p);
    platform->tickCount = 105;
    click(*e, p);
    EXPECT_EQ(selection(*e), (Sel{0, 2}));
    platform->tickCount = 110;
    // Soon enough for a third click but 30 pixels away, so the line (0 to 5) is not taken; the
    // word cd under the pointer is.
    click(*e, p, 30);
    EXPECT_EQ(selection(*e), (Sel{3, 2}));
}

// The limit itself still counts: 1030 is 30 ticks after 1000 and selects the word, while 2031 is
// 31 after 2000 and only places the caret. The jump to 2000 starts a new count.
TEST_F(MouseTest, ADoubleClickTimeBelowOneTickMeansThirtyTicks) {
    auto e = editor("alpha beta");
    fakes.pointer->doubleClickTicks = 0;
    const auto p = pointAt(*e, 1);
    platform->tickCount = 1000;
    click(*e, p);
    platform->tickCount = 1030;
    click(*e, p);
    EXPECT_EQ(selection(*e), (Sel{0, 5}));
    platform->tickCount = 2000;
    click(*e, p);
    platform->tickCount = 2031;
    click(*e, p);
    EXPECT_EQ(selection(*e), (Sel{1, 0}));
}

// What a double click selects, by the character at the caret.
struct WordCase {
    const char* name;
    const char* text;
    int64_t at;
    int64_t start;
    int64_t length;
};

// Offsets count characters, not bytes: the accented letter takes two bytes, yet its word has
// length 4. A bracket without a partner is taken together with the blank beside it, so "x (ab"
// clicked at 2 gives start 1, length 2.
TEST_F(MouseTest, WhatADoubleClickSelects) {
    const WordCase cases[] = {
        {"a word", "one two three", 5, 4, 3},
        {"a non-ASCII word", "x caf\xC3\xA9 y", 3, 2, 4},
        {"inside a word only", "ab-cd", 3, 3, 2},
        {"a run of blanks", "a   b", 2, 1, 3},
        {"a blank at the caret: the word before it", "ab cd", 2, 0, 2},
        {"a run of punctuation", "ab+-*cd", 3, 2, 3},
        {"punctuation right after a word", "ab+cd", 2, 2, 1},
        {"before a closing bracket: the bracketed text", "(abc)", 4, 1, 3},
        {"before an opening bracket: the bracketed text", "(abc)", 0, 1, 3},
        {"nested brackets", "f(a[1], b)", 1, 2, 7},
        {"a bracket without a partner: as punctuation", "x (ab", 2, 1, 2},
        {"a closing bracket without a partner", "ab) y", 2, 2, 2},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = editor(c.text);
        const auto p = pointAt(*e, c.at);
        // The ticks run on from case to case, so this gap keeps the first click from counting as a
        // second one; the 5 ticks added below make the pair a double click.
        platform->tickCount += 1000;
        click(*e, p);
        ASSERT_EQ(e->CaretPos(), c.at);
        platform->tickCount += 5;
        click(*e, p);
        EXPECT_EQ(selection(*e), (Sel{c.start, c.length}));
    }
}

TEST_F(MouseTest, TheGutterSelectsWholeLinesAndReportsTheLine) {
    auto e = editor("l0\nline1\nl2\nline3\nl4");
    e->setDisplayLineNumbers(true);
    const int64_t gutter = e->LineNumOffset();
    ASSERT_GT(gutter, 2);
    std::vector<std::array<int64_t, 3>> clicked;
    e->Events.GutterClicked = [&](int64_t line, int64_t x, int64_t y) { clicked.push_back({line, x, y}); };
    int ups = 0;
    e->Events.MouseUp = [&](int64_t, int64_t) { ++ups; };
    const int64_t rowY = pointAt(*e, 3).second;  // line 1
    e->Event_MouseDown(1, rowY);
    EXPECT_EQ(selection(*e), (Sel{3, 5}));
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], (std::array<int64_t, 3>{1, 1, rowY}));
    // Dragging over the gutter to line 3 takes lines 1 to 3, the last
    // without its line end; back above the pressed line, line 0 to 1.
    e->Event_MouseDrag(1, pointAt(*e, 12).second);
    EXPECT_EQ(selection(*e), (Sel{3, 14}));
    e->Event_MouseDrag(1, pointAt(*e, 0).second);
    EXPECT_EQ(selection(*e), (Sel{0, 8}));
    // A release over the gutter is no click and raises no MouseUp.
    e->Event_MouseUp(1, rowY);
    EXPECT_EQ(ups, 0);
}

TEST_F(MouseTest, AShiftClickInTheGutterExtendsByCharactersAndSelectsNoLine) {
    auto e = editor("l0\nline1\nl2");
    e->setDisplayLineNumbers(true);
    e->changeSelection(1, 0, false);
    int clicked = 0;
    e->Events.GutterClicked = [&](int64_t, int64_t, int64_t) { ++clicked; };
    fakes.keyboard->shift = true;
    e->Event_MouseDown(1, pointAt(*e, 9).second);  // line 2: its start, 9
    EXPECT_EQ(selection(*e), (Sel{1, 8}));
    EXPECT_EQ(clicked, 0);
}

TEST_F(MouseTest, TheHostsMouseDownAndAContextualClickTakeThePress) {
    auto e = editor("abcdef");
    e->changeSelection(1, 0, false);
    e->Events.MouseDown = [](int64_t x, int64_t) { return x > 30; };
    auto far = pointAt(*e, 4);
    EXPECT_TRUE(e->Event_MouseDown(far.first, far.second));
    EXPECT_EQ(e->CaretPos(), 1);
    // The second press lies at an x the host's handler declines, so it gets as far as the
    // contextual check, which ends it with false and leaves the caret alone.
    fakes.pointer->contextual = true;
    auto near = pointAt(*e, 2);
    EXPECT_FALSE(e->Event_MouseDown(near.first, near.second));
    EXPECT_EQ(e->CaretPos(), 1);
    // The undo run ended and the focus was asked for all the same.
    EXPECT_EQ(e->CurrentEventID, 0);
    EXPECT_EQ(fakes.pointer->focusRequests, 2);
}

TEST_F(MouseTest, DraggingBelowTheControlScrollsAtMostOnceEverySixTicks) {
    auto e = editor(numberedLines(100));
    auto [x, y] = pointAt(*e, 0);
    e->Event_MouseDown(x, y);
    // The distance outside sets the step in whole rows: 40 / 13 gives 3. The drag at tick 15 comes
    // 5 ticks after the scroll at 10 and does nothing; at 16 the six ticks are up.
    const int64_t below = e->Height() + 40;  // three rows of 13 pixels
    platform->tickCount = 10;
    e->Event_MouseDrag(x, below);
    EXPECT_EQ(e->ScrollPosition(), 3);
    platform->tickCount = 15;
    e->Event_MouseDrag(x, below);
    EXPECT_EQ(e->ScrollPosition(), 3);
    platform->tickCount = 16;
    e->Event_MouseDrag(x, below);
    EXPECT_EQ(e->ScrollPosition(), 6);
    // Less than a row outside: nothing scrolls.
    platform->tickCount = 30;
    // Fourteen ticks have passed since the last scroll, so the distance alone holds it back: 10 /
    // 13 is no whole row.
    e->Event_MouseDrag(x, e->Height() + 10);
    EXPECT_EQ(e->ScrollPosition(), 6);
    // Above the control: back up.
    platform->tickCount = 40;
    // 27 / 13 gives two whole rows, from 6 back to 4.
    e->Event_MouseDrag(x, -27);
    EXPECT_EQ(e->ScrollPosition(), 4);
}

TEST_F(MouseTest, TheWheelScrollsLinesAndFivePixelsAndIsNotTaken) {
    // The long last line leaves room to scroll sideways; the horizontal step of 2 below then
    // becomes 10 pixels.
    auto e = editor(numberedLines(100) + std::string(200, 'x'));
    e->MouseOverBlock = BlockOutline{};
    EXPECT_FALSE(e->Event_MouseWheel(10, 10, 0, 1));
    EXPECT_EQ(e->ScrollPosition(), 1);
    EXPECT_FALSE(e->MouseOverBlock.has_value());
    EXPECT_FALSE(e->Event_MouseWheel(10, 10, 2, -1));
    EXPECT_EQ(e->ScrollPosition(), 0);
    EXPECT_EQ(e->ScrollPositionX(), 10);
}

TEST_F(MouseTest, ThePointerIsAnIBeamOverTextAndAnArrowOverTheGutter) {
    auto e = editor("abc\ndef");
    e->setDisplayLineNumbers(true);
    log->clear();
    e->Event_MouseMove(1, 5);
    e->Event_MouseMove(2, 5);
    e->Event_MouseMove(e->LineNumOffset() + 20, 5);
    e->Event_MouseMove(e->LineNumOffset() + 25, 5);
    // Over the gutter each of the two moves sets the arrow again, while the second move over the
    // text adds no entry.
    EXPECT_EQ(*log, (CallLog{"cursor standard", "cursor standard", "cursor ibeam"}));
}

TEST_F(MouseTest, FocusStartsTheBlinkOnlyWithoutASelectionAndItsLossEndsTheUndoRun) {
    auto e = editor("abc");
    int got = 0;
    int lost = 0;
    e->Events.GotFocus = [&] { ++got; };
    e->Events.LostFocus = [&] { ++lost; };
    e->changeSelection(0, 2, false);
    // Started by hand so that the check below shows focus stopping a running blink when there is a
    // selection, not merely failing to start one.
    e->caretBlinker->timer().setMode(TimerMode::Multiple);
    e->Event_GotFocus();
    EXPECT_TRUE(e->hasFocus);
    EXPECT_EQ(CodeEditor::CurrentFocusedField(), e);
    EXPECT_FALSE(e->caretBlinker->timer().running());
    e->changeSelection(3, 0, false);
    type(*e, "x");
    EXPECT_NE(e->CurrentEventID, 0);
    e->Event_LostFocus();
    EXPECT_FALSE(e->hasFocus);
    EXPECT_EQ(e->CurrentEventID, 0);
    EXPECT_FALSE(e->caretBlinker->timer().running());
    // Losing focus does not clear the class-wide field, so it can name a control whose hasFocus is
    // already false.
    EXPECT_EQ(CodeEditor::CurrentFocusedField(), e);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(lost, 1);
}

}  // namespace
}  // namespace vornic::editor::testing
