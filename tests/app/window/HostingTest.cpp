// The window's side of its editor: the configuration on opening, the
// completion answers, the info bar texts and symbol, the caret line's
// colour and rules, the scroll bars.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "WindowTestSupport.h"
#include "editor/paint/RecordingGraphics.h"

namespace vornic::app::testing {
namespace {

class Hosting : public WindowOverDouble {};

TEST_F(Hosting, OpeningConfiguresTheEditor) {
    EditorDouble& e = editorOf(*w);
    EXPECT_FALSE(e.border);
    EXPECT_EQ(e.dirtyLinesColor, editor::Color(0xFF0000));
    EXPECT_FALSE(e.rightMarginMarker);
    EXPECT_EQ(e.gutterSeparationLineColor, editor::Color(0xC0C0C0));
    EXPECT_EQ(e.rightMarginAtPixel, 360);
    EXPECT_EQ(e.horizontalBar, w->horizontalSB());
    EXPECT_EQ(e.verticalBar, w->verticalSB());
    ASSERT_NE(e.syntaxDefinition, nullptr);  // the built-in definition loads
    EXPECT_EQ(e.clearDirtyLinesCalls, 1);
    EXPECT_EQ(e.TextSelectionInfo(), "");  // empty until the first selection change
    // The trie holds the 77 words and no empty one.
    std::string common;
    EXPECT_EQ(w->MyAutocomplete->wordsForPrefix("", common).size(), 77u);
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

TEST_F(Hosting, TheInfoBarFollowsTheSelectionAndTheSymbols) {
    EditorDouble& e = editorOf(*w);
    e.setText("program p\nline two\nx");
    e.setSelection(0, 0);
    EXPECT_EQ(e.TextSelectionInfo(), "1:0");
    e.setSelection(15, 3);  // the sixth character of line 2 on
    EXPECT_EQ(e.TextSelectionInfo(), "2:5 (3)");
    EXPECT_FALSE(e.currentSymbol());  // no symbols known yet
    e.symbols = {{"p", 0, "Program"}};
    e.setSelection(16, 0);  // same line: the symbol is not asked for
    EXPECT_FALSE(e.currentSymbol());
    e.setSelection(21, 0);  // another line
    ASSERT_TRUE(e.currentSymbol());
    EXPECT_EQ(e.currentSymbol()->Name, "p");
    w->TestField_HighlightingComplete();  // symbols known: kept
    EXPECT_TRUE(e.currentSymbol());
    e.symbols.clear();
    w->TestField_HighlightingComplete();
    EXPECT_FALSE(e.currentSymbol());
    // Choosing a symbol selects its line.
    w->fieldInfo_SymbolSelected(editor::DocumentSymbol{"t", 12, "Function"});
    EXPECT_EQ(e.SelText(), "line two");
    w->fieldInfo_SymbolSelected(std::nullopt);
    EXPECT_EQ(e.SelText(), "line two");
}

TEST_F(Hosting, OnlyTheCaretLineGetsItsBackgroundAndRules) {
    EditorDouble& e = editorOf(*w);
    e.setText("a\nb\nc");
    e.setSelection(2, 0);  // line 1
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
    EditorDouble& e = editorOf(*w);
    w->verticalSB()->setRange(0, 50);
    w->verticalSB()->setValue(12);
    w->horizontalSB()->setRange(0, 500);
    w->horizontalSB()->setValue(40);
    EXPECT_EQ(e.scrollPosition, 12);
    EXPECT_EQ(e.scrollPositionX, 40);
}

}  // namespace
}  // namespace vornic::app::testing
