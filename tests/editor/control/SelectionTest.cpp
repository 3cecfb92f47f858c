// changeSelection and the text accessors: normalising and clamping as a
// table, the caret as anchor, CR+LF, placeholders (one unit; a selection
// never ends up negative or past the text), folded lines, the host's
// SelChanged, whole-line selection and the accessors' edge cases.
#include <gtest/gtest.h>

#include "EditTestSupport.h"
#include "editor/buffer/BufferErrors.h"
#include "editor/highlight/Scanner.h"
#include "editor/highlight/TextPlaceholder.h"

namespace vornic::editor::testing {
namespace {

class Selection : public EditTest {};

TEST_F(Selection, NormalisedAndClampedIntoTheText) {
    struct Case {
        int64_t storedStart, storedLength;
        int64_t start, length;
        const char* expected;  // start+length@caret
        V events;
    };
    const Case cases[] = {
        {0, 0, 8, -5, "3+5@3", {"sel 1:3+5"}},
        {3, 5, 8, -5, "3+5@3", {"sel 1:3+5"}},  // the unchanged test comes before normalising
        {3, 5, 3, 5, "3+5@3", {}},              // the same selection: nothing at all
        {0, 0, 25, 0, "20+0@20", {"sel 1:20+0"}},
        {0, 0, 15, 10, "15+5@15", {"sel 1:15+5"}},
        {0, 0, -4, 2, "0+2@0", {"sel 1:0+2"}},
        {5, 0, 5, 3, "5+3@5", {"sel 1:5+3"}},   // the caret inside stays: it is the anchor
        {5, 3, 2, 6, "2+6@5", {"sel 1:2+6"}},
        {5, 3, 6, 2, "6+2@6", {"sel 1:6+2"}},   // outside: it moves to the start
    };
    for (const Case& c : cases) {
        auto e = open("abcdefghij0123456789");
        e->changeSelection(c.storedStart, c.storedLength, false);
        take();
        e->changeSelection(c.start, c.length, false);
        EXPECT_EQ(selection(*e), c.expected) << c.start << " " << c.length;
        EXPECT_EQ(take(), c.events) << c.start << " " << c.length;
    }
}

TEST_F(Selection, NeverBetweenTheHalvesOfACrLf) {
    auto e = open("ab\r\ncd");
    e->changeSelection(3, 0, false);  // from the left: after the LF
    EXPECT_EQ(selection(*e), "4+0@4");
    EXPECT_EQ(e->CaretLine(), 1);
    e->changeSelection(5, 0, false);
    e->changeSelection(3, 0, false);  // from the right: before the CR
    EXPECT_EQ(selection(*e), "2+0@2");
    EXPECT_EQ(e->CaretLine(), 0);
    // A selection that the step pushes to the end of the text is cut there.
    auto f = open("ab\r\n");
    f->changeSelection(3, 1, false);
    EXPECT_EQ(selection(*f), "4+0@4");
}

TEST_F(Selection, SelChangedReportsLineFromOneAndColumnFromZero) {
    auto e = open("ab\ncd\nef");
    e->changeSelection(4, 0, false);
    e->changeSelection(0, 0, false);
    e->changeSelection(6, 2, false);
    EXPECT_EQ(take(), (V{"sel 2:1+0", "sel 1:0+0", "sel 3:0+2"}));
}

// "say hello world": a placeholder over "hello" (4 to 9) labelled "ell".
class Placeholders : public Selection {
protected:
    void SetUp() override {
        Selection::SetUp();
        e = open("say hello world");
        placeholder = std::make_shared<TextPlaceholder>(4, 5, 5, 3, Color(), Color(), false, false, false);
        e->lines()->getLine(0)->placeholders.push_back(placeholder);
        e->Events.PlaceholderSelected = [this](const std::string& label, int64_t line, const TextLinePtr& textLine,
                                               const std::shared_ptr<TextPlaceholder>& p, bool doubleClick) {
            EXPECT_EQ(textLine, e->lines()->getLine(0));
            EXPECT_EQ(p, placeholder);
            events.push_back("placeholder " + label + " " + std::to_string(line) + (doubleClick ? " double" : ""));
        };
    }
    std::shared_ptr<EditProbe> e;
    std::shared_ptr<TextPlaceholder> placeholder;
};

TEST_F(Placeholders, ACaretInsideSelectsTheWholePlaceholder) {
    struct Case {
        int64_t storedStart, storedLength, start, length;
        const char* expected;
        bool selected;
    };
    const Case cases[] = {
        {0, 0, 6, 0, "4+5@4", true},    // moved forward into it
        {12, 0, 7, 0, "4+5@4", true},   // moved backward into it
        {0, 0, 4, 0, "4+0@4", false},   // its first position is not inside
        // The cases run in turn on one control; the caret is the anchor.
        {0, 4, 0, 5, "0+9@4", false},   // an end moved in while growing goes over it
        {0, 9, 0, 8, "0+4@4", false},   // and back out while shrinking
        {4, 8, 5, 7, "9+3@9", false},   // a start moved in jumps over it, the end stays
        {10, 2, 8, 4, "4+8@10", false},  // moved backward in: to its first position
        {3, 1, 5, 1, "9+0@9", false},   // the jump would leave a negative length
    };
    for (const Case& c : cases) {
        e->changeSelection(c.storedStart, c.storedLength, false);
        take();
        e->changeSelection(c.start, c.length, true);
        EXPECT_EQ(selection(*e), c.expected) << c.storedStart << "+" << c.storedLength << " -> " << c.start << "+"
                                            << c.length;
        const V got = take();
        EXPECT_EQ(!got.empty() && got.back() == "placeholder ell 0 double", c.selected) << c.start;
        if (c.selected) {
            EXPECT_EQ(got.front(), "sel 1:4+5") << "SelChanged comes first";
        }
    }
}

TEST_F(Placeholders, NoEventsWhileUndoing) {
    e->changeSelection(0, 0, false);
    e->Insert(0, "x");
    take();
    e->Undo();  // the record puts the caret back; only the undo front reports
    EXPECT_EQ(take(), (V{"sel 1:0+0", "changed"}));
}

TEST_F(Selection, FoldedLinesAreSkippedOnlyWhileFoldingIsOn) {
    auto e = open("0\n1\n2\n3\n4");
    auto rule = std::make_shared<Scanner>();
    e->lines()->getLine(1)->setBlockState(1, rule, false, nullptr);
    e->lines()->getLine(3)->setBlockState(0, nullptr, true, rule);
    ASSERT_EQ(e->lines()->toggleLineFolding(1), 1);
    ASSERT_FALSE(e->lines()->getLine(2)->visible);

    e->changeSelection(4, 0, false);  // folding off: hidden lines count as any
    EXPECT_EQ(selection(*e), "4+0@4");

    e->changeSelection(0, 0, false);
    e->setEnableLineFoldings(true);
    ASSERT_TRUE(e->lines()->getLine(1)->folded);
    e->changeSelection(4, 0, false);  // down onto line 2: on to line 4
    EXPECT_EQ(e->CaretLine(), 4);
    EXPECT_EQ(selection(*e), "8+0@8");
    e->changeSelection(6, 0, false);  // up onto line 3: back to line 1
    EXPECT_EQ(e->CaretLine(), 1);
    EXPECT_EQ(selection(*e), "2+0@2");
}

TEST_F(Selection, WholeLinesAndWholeText) {
    auto e = open("ab\ncd\nef");
    e->SelectLine(1, false);
    EXPECT_EQ(selection(*e), "3+2@3");
    e->SelectLine(2, false);  // the last line has no ending
    EXPECT_EQ(selection(*e), "6+2@6");
    e->SelectLine(-1, true);
    e->SelectLine(3, true);
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(selection(*e), "6+2@6");
    e->SelectAll();
    EXPECT_EQ(selection(*e), "0+8@6") << "the caret inside stays";
}

TEST_F(Selection, Accessors) {
    auto e = open("ab\ncd\nef");
    EXPECT_EQ(e->LineCount(), 3);
    EXPECT_EQ(e->LineNumAtCharPos(4), 1);
    EXPECT_EQ(e->CharPosAtLineNum(1), 3);
    EXPECT_EQ(e->CharPosAtLineNum(5), -1);
    EXPECT_EQ(e->LineOffset(2), 6);
    EXPECT_EQ(e->LineOffset(5), 0);
    EXPECT_EQ(e->GetLine(0), "ab\n");
    EXPECT_EQ(e->GetLine(2), "ef");
    EXPECT_EQ(e->GetLine(9), "");
    EXPECT_EQ(e->Text(3, 2), "cd");
    EXPECT_EQ(e->Text(-1, 5), "");
    EXPECT_EQ(e->Text(0, 0), "");
    EXPECT_EQ(e->Text(6, 10), "ef") << "a length past the end stops at the end";
    EXPECT_EQ(e->Text(8, 3), "");
    EXPECT_THROW(e->Text(9, 1), OutOfBoundsException);
    e->changeSelection(5, 0, false);
    EXPECT_EQ(e->CaretColumn(), 2);
}

TEST_F(Selection, DesiredColumn) {
    auto e = open("abc\ndef");
    e->changeSelection(2, 0, false);
    e->updateDesiredColumn(-1);
    EXPECT_EQ(e->desiredColumnCharPos, 2);
    e->updateDesiredColumn(5);
    EXPECT_EQ(e->desiredColumnCharPos, 5);
    auto empty = std::make_shared<EditProbe>(platform);  // no lines yet: nothing
    empty->updateDesiredColumn(3);
    EXPECT_EQ(empty->desiredColumnCharPos, 0);
}

}  // namespace
}  // namespace vornic::editor::testing
