// Keys and the pointer where they meet the language services: Tab over a
// selection, auto-indentation after Return, placeholders removed whole,
// the fold column, the hovered block's outline, the autocompletion trigger.
#include <gtest/gtest.h>

#include "editor/support/MessageCenter.h"
#include "tests/editor/control/InputTestSupport.h"
#include "tests/editor/control/LanguageTestSupport.h"

namespace vornic::editor::testing {
namespace {

class InputLanguageTest : public InputTest {
protected:
    // The text under the fixture definition, coloured to the end, every
    // line with its block state (a whole-text re-indentation gives it).
    std::shared_ptr<InputProbe> defined(const std::string& text) {
        auto e = editor(text);
        e->setSyntaxDefinition(fixtureDefinition());
        e->ReindentText();
        for (int i = 0; i < 100000; ++i) {
            const MessageQueue* queue = MessageCenter::queue();
            if (!e->HighLighterTaskBusy() && (!queue || queue->size() == 0)) break;
            loop.advance(20);
        }
        return e;
    }
};

TEST_F(InputLanguageTest, TabShiftsTheSelectedLinesAndShiftTabTakesATabBack) {
    auto e = editor("a\nb\nc");
    e->changeSelection(0, 4, false);  // ends at the start of line 2: that line goes too
    type(*e, kTab);
    EXPECT_EQ(e->Text(), "\ta\n\tb\n\tc");
    e->changeSelection(0, e->TextLength(), false);
    fakes.keyboard->shift = true;
    platform->tickCount += 200;  // a new undo run
    type(*e, kTab);
    EXPECT_EQ(e->Text(), "a\nb\nc");
    // One undo step each.
    e->Undo();
    EXPECT_EQ(e->Text(), "\ta\n\tb\n\tc");
}

TEST_F(InputLanguageTest, ReturnIndentsTheNewLineOnlyInTextIndentation) {
    auto e = defined("begin");
    e->changeSelection(5, 0, false);
    type(*e, kReturn);
    EXPECT_EQ(e->Text(), "begin\n\t");
    auto visual = defined("begin");
    visual->setIndentVisually(true);
    visual->changeSelection(5, 0, false);
    type(*visual, kReturn);
    EXPECT_EQ(visual->Text(), "begin\n");
}

TEST_F(InputLanguageTest, BackspaceAndDeleteNextToAPlaceholderRemoveItWhole) {
    auto e = defined("x <#name#> y");
    e->changeSelection(10, 0, false);  // right after the placeholder
    type(*e, kBackspace);
    EXPECT_EQ(e->Text(), "x  y");
    e->Undo();
    ASSERT_EQ(e->Text(), "x <#name#> y");
    e->changeSelection(2, 0, false);  // right before it
    type(*e, kDelete);
    EXPECT_EQ(e->Text(), "x  y");
}

TEST_F(InputLanguageTest, APressInTheFoldColumnTogglesTheFoldAndReportsNoGutterClick) {
    auto e = defined("begin\nx\nend\ny");
    e->setDisplayLineNumbers(true);
    e->setEnableLineFoldings(true);
    int clicked = 0;
    e->Events.GutterClicked = [&](int64_t, int64_t, int64_t) { ++clicked; };
    const int64_t foldColumn = e->LineNumOffset() - 2;
    const int64_t row0 = pointAt(*e, 0).second;
    e->Event_MouseDown(foldColumn, row0);
    e->Event_MouseUp(foldColumn, row0);
    EXPECT_TRUE(e->lines()->getLine(0)->folded);
    EXPECT_FALSE(e->lines()->getLine(1)->visible);
    EXPECT_EQ(clicked, 0);
    // With folding off a press in the gutter selects the line and reports it.
    e->setEnableLineFoldings(false);
    e->Event_MouseDown(1, row0);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(e->SelStart(), 0);
    EXPECT_EQ(e->SelLength(), 5);
}

TEST_F(InputLanguageTest, HoveringTheFoldColumnOutlinesTheBlockAndTheTextAreaClearsIt) {
    auto e = defined("begin\nx\nend\ny");
    e->setDisplayLineNumbers(true);
    e->setEnableLineFoldings(true);
    e->HighlightBlocksOnMouseOverGutter = true;
    const int64_t foldColumn = e->LineNumOffset() - 2;
    e->Event_MouseMove(foldColumn, pointAt(*e, 6).second);  // line 1, inside the block
    ASSERT_TRUE(e->MouseOverBlock.has_value());
    EXPECT_EQ(e->MouseOverBlock->startLine, 0);
    countRedraws(*e);
    e->Event_MouseMove(e->LineNumOffset() + 20, pointAt(*e, 6).second);
    EXPECT_FALSE(e->MouseOverBlock.has_value());
    EXPECT_EQ(redraws, 1);
    e->Event_MouseMove(foldColumn, pointAt(*e, 6).second);
    ASSERT_TRUE(e->MouseOverBlock.has_value());
    int exits = 0;
    e->Events.MouseExit = [&] { ++exits; };
    e->Event_MouseExit();
    EXPECT_FALSE(e->MouseOverBlock.has_value());
    EXPECT_EQ(exits, 1);
}

TEST_F(InputLanguageTest, TheHostMayTurnATypedKeyButNoCaretOrDeletionKeyIntoCompletion) {
    auto e = editor("ab");
    e->EnableAutocomplete = true;
    e->changeSelection(2, 0, false);
    std::vector<std::string> asked;
    e->Events.ShouldTriggerAutocomplete = [&](const std::string& key, bool) {
        asked.push_back(key);
        return key == "\t";
    };
    type(*e, {kTab, "c", kBackspace, kLeft, kEscape});
    EXPECT_EQ(e->Text(), "ab");  // the Tab ran the completion instead of going in
    EXPECT_EQ(asked, (std::vector<std::string>{"\t", "c", "\x1b"}));
}

}  // namespace
}  // namespace vornic::editor::testing
