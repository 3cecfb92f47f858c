// The arrow keys: collapsing a selection, Shift extension from the anchor
// (which end moves, the text's edges), word and line moves with Alt and
// Ctrl, and the desired column of Up and Down.
#include <gtest/gtest.h>

#include "tests/editor/control/InputTestSupport.h"

namespace vornic::editor::testing {
namespace {

using CaretMoveTest = InputTest;

struct Selection {
    int64_t start;
    int64_t length;
    int64_t caret;
    bool operator==(const Selection&) const = default;
};

void PrintTo(const Selection& s, std::ostream* os) {
    *os << "(" << s.start << " for " << s.length << ", caret " << s.caret << ")";
}

Selection selectionOf(const CodeEditor& e) { return {e.SelStart(), e.SelLength(), e.CaretPos()}; }

// Sets a selection with its anchor (the caret): a selection whose anchor
// is at its end is made backwards.
void select(InputProbe& e, int64_t start, int64_t length, int64_t anchor) {
    e.changeSelection(anchor, 0, false);
    if (anchor == start) {
        e.changeSelection(start, length, false);
    } else {
        e.changeSelection(anchor, start - anchor, false);
    }
}

TEST_F(CaretMoveTest, ShiftExtensionMovesTheEndAwayFromTheAnchor) {
    auto e = editor("0123456789 abcdef");
    e->changeSelection(5, 0, false);
    fakes.keyboard->shift = true;
    const std::vector<std::pair<std::string, Selection>> steps = {
        {kRight, {5, 1, 5}}, {kRight, {5, 2, 5}}, {kRight, {5, 3, 5}}, {kLeft, {5, 2, 5}},
        {kLeft, {5, 1, 5}},  {kLeft, {5, 0, 5}},  {kLeft, {4, 1, 5}},
    };
    for (const auto& [key, expected] : steps) {
        type(*e, key);
        EXPECT_EQ(selectionOf(*e), expected);
    }
}

TEST_F(CaretMoveTest, ShiftAtTheEdgesOfTheTextChangesNothing) {
    auto e = editor("abc");
    fakes.keyboard->shift = true;
    int selChanges = 0;
    e->Events.SelChanged = [&](int64_t, int64_t, int64_t) { ++selChanges; };
    type(*e, kLeft);
    EXPECT_EQ(selectionOf(*e), (Selection{0, 0, 0}));
    e->changeSelection(3, 0, false);
    selChanges = 0;
    type(*e, kRight);
    EXPECT_EQ(selectionOf(*e), (Selection{3, 0, 3}));
    EXPECT_EQ(selChanges, 0);
}

TEST_F(CaretMoveTest, WithTheAnchorInsideShiftLeftMovesTheEndAndShiftRightTheStart) {
    auto e = editor("abcdefgh");
    select(*e, 0, 8, 4);  // as after Select All with the caret at 4
    e->changeSelection(0, 8, false);
    ASSERT_EQ(e->CaretPos(), 4);
    fakes.keyboard->shift = true;
    type(*e, kLeft);
    EXPECT_EQ(selectionOf(*e), (Selection{0, 7, 4}));
    type(*e, kRight);
    EXPECT_EQ(selectionOf(*e), (Selection{1, 6, 4}));
}

// Ctrl (Command) and Alt (Option) with Shift, on "abcdef\nxy" (line end 6).
struct ShiftCase {
    const char* name;
    Selection before;
    std::string key;
    bool command;
    bool option;
    Selection after;
};

TEST_F(CaretMoveTest, CtrlAndAltShiftRows) {
    const ShiftCase cases[] = {
        {"Ctrl-Shift-Right, anchor at the end", {1, 3, 4}, kRight, true, false, {4, 2, 4}},
        {"Ctrl-Shift-Right, anchor at the start", {1, 3, 1}, kRight, true, false, {1, 5, 1}},
        {"Ctrl-Shift-Right at the end of the text", {7, 2, 7}, kRight, true, false, {7, 2, 7}},
        {"Ctrl-Shift-Left, anchor at the end", {2, 2, 4}, kLeft, true, false, {0, 4, 4}},
        {"Ctrl-Shift-Left at the line's start", {7, 1, 8}, kLeft, true, false, {7, 1, 8}},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = editor("abcdef\nxy");
        select(*e, c.before.start, c.before.length, c.before.caret);
        ASSERT_EQ(selectionOf(*e), c.before);
        fakes.keyboard->shift = true;
        fakes.keyboard->command = c.command;
        fakes.keyboard->option = c.option;
        type(*e, c.key);
        EXPECT_EQ(selectionOf(*e), c.after);
        fakes.keyboard->shift = fakes.keyboard->command = fakes.keyboard->option = false;
    }
}

TEST_F(CaretMoveTest, AltShiftLeftWalksBackByWordsKeepingTheAnchor) {
    auto e = editor("one two three");
    e->changeSelection(13, 0, false);
    fakes.keyboard->shift = true;
    fakes.keyboard->option = true;
    type(*e, kLeft);
    EXPECT_EQ(selectionOf(*e), (Selection{8, 5, 13}));
    type(*e, kLeft);
    EXPECT_EQ(selectionOf(*e), (Selection{4, 9, 13}));
}

TEST_F(CaretMoveTest, WordMovesTakeNonAsciiLetters) {
    auto e = editor("caf\xC3\xA9 na\xC3\xAFve");
    fakes.keyboard->option = true;
    type(*e, kRight);
    EXPECT_EQ(e->CaretPos(), 4);
    type(*e, kRight);
    EXPECT_EQ(e->CaretPos(), 10);
    type(*e, kLeft);
    EXPECT_EQ(e->CaretPos(), 5);
}

TEST_F(CaretMoveTest, ArrowsWithoutShiftOnlyCollapseASelection) {
    struct Case {
        std::string key;
        bool command;
        bool option;
        int64_t caret;
    };
    const Case cases[] = {
        {kLeft, false, false, 2}, {kRight, false, false, 5}, {kUp, false, false, 2},
        {kDown, false, false, 5}, {kLeft, true, false, 2},   {kRight, false, true, 5},
    };
    for (const Case& c : cases) {
        auto e = editor("abcdefgh\nijklmnop");
        e->changeSelection(2, 3, false);
        fakes.keyboard->command = c.command;
        fakes.keyboard->option = c.option;
        type(*e, c.key);
        EXPECT_EQ(selectionOf(*e), (Selection{c.caret, 0, c.caret}));
        fakes.keyboard->command = fakes.keyboard->option = false;
    }
}

TEST_F(CaretMoveTest, CtrlLeftAndRightGoToTheLinesStartAndEnd) {
    auto e = editor("ab\ncdef\ngh");
    e->changeSelection(5, 0, false);
    fakes.keyboard->command = true;
    type(*e, kLeft);
    EXPECT_EQ(e->CaretPos(), 3);
    type(*e, kRight);
    EXPECT_EQ(e->CaretPos(), 7);
    // Ctrl wins over Alt: the line's start, not the word's.
    e->setText("ab cd\nef");
    e->changeSelection(4, 0, false);
    fakes.keyboard->option = true;
    type(*e, kLeft);
    EXPECT_EQ(e->CaretPos(), 0);
}

TEST_F(CaretMoveTest, UpAndDownKeepTheDesiredColumnThroughShortLines) {
    auto e = editor("abcdefgh\nab\nabcdefgh");
    e->changeSelection(6, 0, false);
    type(*e, kRight);  // caret 7, the desired column follows it
    type(*e, kDown);
    EXPECT_EQ(e->CaretPos(), 11);  // the short line's end
    type(*e, kDown);
    EXPECT_EQ(e->CaretPos(), 19);  // column 7 again
    type(*e, kUp);
    type(*e, kUp);
    EXPECT_EQ(e->CaretPos(), 7);
}

TEST_F(CaretMoveTest, UpOnTheFirstLineAndDownOnTheLastGoToTheTextsEnds) {
    auto e = editor("abc\ndef");
    e->changeSelection(5, 0, false);
    type(*e, kDown);
    EXPECT_EQ(e->CaretPos(), 7);
    e->changeSelection(1, 0, false);
    type(*e, kUp);
    EXPECT_EQ(e->CaretPos(), 0);
    e->changeSelection(5, 0, false);
    fakes.keyboard->shift = true;
    type(*e, kUp);
    type(*e, kUp);
    EXPECT_EQ(selectionOf(*e), (Selection{0, 5, 5}));
}

TEST_F(CaretMoveTest, DownScrollsToKeepTheCaretOnTheSecondLastRow) {
    auto e = editor(numberedLines(40));
    // Ten rows of 13 pixels fit; the paint has not run, so the range is
    // what the control assumes before it.
    e->VisibleLineRange() = DataRange(0, 10);
    for (int i = 0; i < 9; ++i) type(*e, kDown);
    EXPECT_EQ(e->CaretLine(), 9);
    EXPECT_EQ(e->ScrollPosition(), 1);
    e->setScrollPosition(20);
    e->VisibleLineRange() = DataRange(20, 10);
    type(*e, kUp);  // line 8 lies above the view: it becomes the first row
    EXPECT_EQ(e->CaretLine(), 8);
    EXPECT_EQ(e->ScrollPosition(), 8);
}

TEST_F(CaretMoveTest, CtrlAndAltUpAndDownStepByTheView) {
    // Ten rows of 13 pixels: MaxVisibleLines is 10.
    auto e = editor(numberedLines(40));
    ASSERT_EQ(e->MaxVisibleLines(), 10);
    e->setScrollPosition(5);
    e->VisibleLineRange() = DataRange(5, 10);
    const int64_t line5 = e->CharPosAtLineNum(5);
    // Ctrl-Down from the first visible line: (count - 1) - ScrollPosition
    // lines on, the last line at the desired column (0).
    e->changeSelection(line5, 0, false);
    fakes.keyboard->command = true;
    type(*e, kDown);
    EXPECT_EQ(e->CaretPos(), e->CharPosAtLineNum(39));
    // From a lower line: the end of the text.
    e->setScrollPosition(5);
    e->VisibleLineRange() = DataRange(5, 10);
    e->changeSelection(e->CharPosAtLineNum(7), 0, false);
    type(*e, kDown);
    EXPECT_EQ(e->CaretPos(), e->TextLength());
    // Ctrl-Up from a visible line: the start of the text.
    e->setScrollPosition(5);
    e->VisibleLineRange() = DataRange(5, 10);
    e->changeSelection(e->CharPosAtLineNum(8), 0, false);
    type(*e, kUp);
    EXPECT_EQ(e->CaretPos(), 0);
    // Alt-Down: MaxVisibleLines - 1 lines.
    fakes.keyboard->command = false;
    fakes.keyboard->option = true;
    type(*e, kDown);
    EXPECT_EQ(e->CaretLine(), 9);
}

TEST_F(CaretMoveTest, AnEmptyControlIgnoresEveryArrow) {
    auto e = std::make_shared<InputProbe>(platform);
    e->setInputSeams(fakes.seams());
    for (const std::string& key : {kLeft, kRight, kUp, kDown}) EXPECT_TRUE(e->Event_KeyDown(key));
    EXPECT_EQ(e->CaretPos(), 0);
}

}  // namespace
}  // namespace vornic::editor::testing
