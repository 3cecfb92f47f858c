// The window's side of its editor: the configuration on opening, the
// completion answers, the info bar texts and symbol, the caret line's
// colour and rules, the scroll bars.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>

#include "../WaitFor.h"
#include "WindowTestSupport.h"
#include "editor/paint/RecordingGraphics.h"
#include "editor/widget/InfoBar.h"

namespace vornic::app::testing {
namespace {

// The editor on screen: its size drives the scroll bars and the painting.
class Hosting : public FreshWindow {
protected:
    void SetUp() override {
        FreshWindow::SetUp();
        w->show();
        spin();
    }
};

// The painted rows of the edited-line mark: the gutter's column two pixels
// left of its edge, in the colour Open gives the mark.
int editedMarkRows(DemoWindow& w) {
    const QImage image = w.TestFieldWidget()->grab().toImage();
    const int x = static_cast<int>(w.TestField().GutterWidth()) - 2;
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) rows += (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    return rows;
}

TEST_F(Hosting, OpeningConfiguresTheEditor) {
    editor::CodeEditor& e = w->TestField();
    EXPECT_FALSE(e.Border());
    EXPECT_EQ(e.DirtyLinesColor(), editor::Color(0xFF0000));
    EXPECT_FALSE(e.DisplayRightMarginMarker());
    EXPECT_EQ(e.GutterSeparationLineColor(), editor::Color(0xC0C0C0));
    EXPECT_EQ(e.RightMarginAtPixel(), 360);
    ASSERT_NE(e.SyntaxDefinition(), nullptr);            // the built-in definition loads
    EXPECT_EQ(w->fieldInfo()->TextSelectionInfo(), "");  // empty until the first selection change
    // The trie holds the 77 words and no empty one.
    std::string common;
    EXPECT_EQ(w->MyAutocomplete->wordsForPrefix("", common).size(), 77u);

    // All of it is Open's doing: over other values, no scroll bars, no
    // definition and an edited line, the editor's Open puts every setting
    // back and clears the edited-line marks.
    type(*w, "x");
    EXPECT_GT(editedMarkRows(*w), 0) << "an edited line is marked, in Open's colour";
    e.setBorder(true);
    e.setDirtyLinesColor(editor::Color(0x0000FF));
    e.setDisplayRightMarginMarker(true);
    e.setGutterSeparationLineColor(editor::Color(0x888888));
    e.setRightMarginAtPixel(100);
    e.SetScrollbars(nullptr, nullptr);
    e.setSyntaxDefinition(nullptr);
    w->TestField_Open();
    EXPECT_FALSE(e.Border());
    EXPECT_EQ(e.DirtyLinesColor(), editor::Color(0xFF0000));
    EXPECT_FALSE(e.DisplayRightMarginMarker());
    EXPECT_EQ(e.GutterSeparationLineColor(), editor::Color(0xC0C0C0));
    EXPECT_EQ(e.RightMarginAtPixel(), 360);
    EXPECT_NE(e.SyntaxDefinition(), nullptr);
    EXPECT_EQ(e.Text(), "x");
    EXPECT_EQ(editedMarkRows(*w), 0) << "the marks are cleared";

    // The editor drives the window's bars, each its own: many short lines
    // give the vertical bar a range, one long line the horizontal one.
    struct Case {
        std::string text;
        bool vertical, horizontal;
    };
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "x\n";
    const Case cases[] = {{lines, true, false}, {std::string(300, 'x'), false, true}};
    for (const Case& c : cases) {
        e.setText(c.text);
        spin();
        EXPECT_EQ(w->verticalSB()->maximum() > 0, c.vertical) << c.text.size();
        EXPECT_EQ(w->horizontalSB()->maximum() > 0, c.horizontal) << c.text.size();
    }
}

TEST_F(Hosting, CompletionAnswersFromTheTrie) {
    editor::AutocompleteOptions o = w->TestField_AutocompleteOptionsForPrefix("ri");
    EXPECT_EQ(o.Prefix, "ri");
    EXPECT_EQ(o.Options, (std::vector<std::string>{"right", "rightsemi"}));
    EXPECT_EQ(o.LongestCommonPrefix, "right");
    EXPECT_TRUE(o.CurrentPathComponent.empty());
    EXPECT_TRUE(w->TestField_AutocompleteOptionsForPrefix("zz").Options.empty());
    EXPECT_TRUE(w->TestField_ShouldTriggerAutocomplete("\t", true));
    EXPECT_FALSE(w->TestField_ShouldTriggerAutocomplete("\t", false));
    EXPECT_FALSE(w->TestField_ShouldTriggerAutocomplete("a", true));
}

// The highlighter finds the declarations in the background: the test
// waits for what it found before it moves the caret.
TEST_F(Hosting, TheInfoBarFollowsTheSelectionAndTheSymbols) {
    editor::CodeEditor& e = w->TestField();
    editor::EditorInfoBar& bar = *w->fieldInfo();
    e.setText("select p\nline two\nend program");
    select(*w, 14, 3);  // the sixth character of line 2 on
    EXPECT_EQ(bar.TextSelectionInfo(), "2:5 (3)");
    select(*w, 0, 0);
    EXPECT_EQ(bar.TextSelectionInfo(), "1:0");
    EXPECT_FALSE(bar.currentSymbol());  // no symbols known yet
    // Line 1 becomes a declaration whose block holds line 2; the caret
    // stays on line 1.
    select(*w, 0, 6);
    type(*w, "program");
    ASSERT_TRUE(waitFor([&] { return e.SymbolAtLine(1).has_value(); }));
    EXPECT_FALSE(bar.currentSymbol()) << "known now, but the caret has not changed lines since";
    select(*w, 2, 0);  // same line: the symbol is not asked for
    EXPECT_FALSE(bar.currentSymbol());
    select(*w, 12, 0);  // another line
    ASSERT_TRUE(bar.currentSymbol());
    EXPECT_EQ(bar.currentSymbol()->Type, "Program");
    EXPECT_EQ(bar.currentSymbol()->Offset, 0);
    w->TestField_HighlightingComplete();  // symbols known: kept
    EXPECT_TRUE(bar.currentSymbol());
    // The declaration goes: once the highlighter has been over its line
    // again, the bar's symbol goes too.
    select(*w, 0, 7);
    type(*w, "select");
    ASSERT_TRUE(waitFor([&] { return !bar.currentSymbol(); }));
    EXPECT_EQ(e.SymbolCount(), 0);
    // Choosing a symbol selects its line.
    w->fieldInfo_SymbolSelected(editor::DocumentSymbol{"t", 12, "Function"});
    EXPECT_EQ(e.SelText(), "line two");
    w->fieldInfo_SymbolSelected(std::nullopt);
    EXPECT_EQ(e.SelText(), "line two");
}

TEST_F(Hosting, OnlyTheCaretLineGetsItsBackgroundAndRules) {
    w->TestField().setText("a\nb\nc");
    select(*w, 2, 0);  // line 1
    for (int64_t line = 0; line < 3; ++line) {
        editor::Color c(0xFFFFFF);
        EXPECT_TRUE(w->TestField_UseBackgroundColorForLine(line, c));
        EXPECT_EQ(c, editor::Color(line == 1 ? 0xFFFEE4 : 0xFFFFFF)) << line;
        editor::RecordingGraphics g;
        w->TestField_PaintBelowLine(line, g, 20, 13, 300, 13);
        if (line != 1) {
            EXPECT_TRUE(g.calls.empty());
            continue;
        }
        ASSERT_EQ(g.calls.size(), 2u);
        for (const auto& call : g.calls) {
            EXPECT_EQ(call.kind, editor::RecordingGraphics::Call::Rect);
            EXPECT_EQ(call.color, editor::Color(0xCCCCCC));
            EXPECT_EQ(call.x, 20);
            EXPECT_EQ(call.width, 300);
            EXPECT_EQ(call.height, 1);
        }
        EXPECT_EQ(g.calls[0].y, 25);  // the band's last row, then its first
        EXPECT_EQ(g.calls[1].y, 13);
    }
}

TEST_F(Hosting, TheScrollBarsScrollTheEditor) {
    // Enough lines and columns for both bars to have room.
    std::string text;
    for (int i = 0; i < 200; ++i) text += std::string(300, 'x') + "\n";
    w->TestField().setText(text);
    spin();
    ASSERT_GE(w->verticalSB()->maximum(), 12);
    ASSERT_GE(w->horizontalSB()->maximum(), 40);
    w->verticalSB()->setValue(12);
    w->horizontalSB()->setValue(40);
    EXPECT_EQ(w->TestField().ScrollPosition(), 12);
    EXPECT_EQ(w->TestField().ScrollPositionX(), 40);
}

}  // namespace
}  // namespace vornic::app::testing
