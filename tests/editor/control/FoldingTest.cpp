// Code folding and the block outline over the fixture definition: the fold
// commands with folding off and on, where the caret and a selection go when
// their lines are hidden, the enclosing block of a line, the fold-marker
// column's width, and the outline's rectangle and repaint requests.
#include <gtest/gtest.h>

#include "LanguageTestSupport.h"

namespace vornic::editor {
namespace {

// Lines 2 to 5 form a block; line 7 opens a block that never closes.
const char* kText = "a\nb\nbegin\nx\ny\nend\nz\nbegin\nw";

struct Folding : testing::LangFixture {
    Folding() {
        load(kText, testing::fixtureDefinition());
        editor->Events.AskRedraw = [this] { ++redraws; };
    }
    std::vector<bool> shown() {
        std::vector<bool> out;
        for (int64_t i = 0; i < editor->LineCount(); ++i) out.push_back(editor->lines()->getLine(i)->visible);
        return out;
    }
    int64_t offsetOf(int64_t line) { return editor->lines()->getLine(line)->Offset(); }
    int redraws = 0;
};

const std::vector<bool> kAllShown(9, true);
const std::vector<bool> kBlockHidden = {true, true, true, false, false, false, true, true, true};

TEST(FoldingTest, OffMeansNoFoldingAtAll) {
    Folding f;
    auto& e = *f.editor;
    e.changeSelection(f.offsetOf(3), 0, false);
    e.ToggleLineFold(2);
    e.FoldAllLines();
    e.FoldBlockAtCaretPos();
    EXPECT_EQ(f.shown(), kAllShown);
    EXPECT_EQ(e.FoldingOffset(), 0);
    EXPECT_EQ(e.CaretPos(), f.offsetOf(3));
    e.setEnableLineFoldings(true);
    e.FoldAllLines();
    e.setEnableLineFoldings(false);  // switching off unfolds
    EXPECT_EQ(f.shown(), kAllShown);
    EXPECT_EQ(e.FoldingOffset(), 0);
}

TEST(FoldingTest, ToggleFromEitherEndAndTheCaretInside) {
    Folding f;
    auto& e = *f.editor;
    e.setEnableLineFoldings(true);
    EXPECT_EQ(e.FoldingOffset(), 11 + 2) << "the marker picture's width plus 2";

    e.changeSelection(f.offsetOf(3) + 1, 0, false);
    e.ToggleLineFold(2);
    EXPECT_EQ(f.shown(), kBlockHidden);
    EXPECT_TRUE(e.lines()->getLine(2)->folded);
    EXPECT_EQ(e.CaretPos(), f.offsetOf(2)) << "the caret leaves the hidden line for the opener's start";
    EXPECT_EQ(e.SelLength(), 0);
    e.ToggleLineFold(2);
    EXPECT_EQ(f.shown(), kAllShown);
    EXPECT_EQ(e.CaretLine(), 2);

    e.ToggleLineFold(5);  // the closing line folds the same block
    EXPECT_EQ(f.shown(), kBlockHidden);
    e.UnfoldAllLines();
    EXPECT_EQ(f.shown(), kAllShown);

    // The caret outside: caret and selection stay.
    e.changeSelection(f.offsetOf(0), 3, false);
    e.ToggleLineFold(2);
    EXPECT_EQ(e.SelStart(), f.offsetOf(0));
    EXPECT_EQ(e.SelLength(), 3);
    e.ToggleLineFold(2);

    // FoldBlockAtCaretPos folds the block around the caret, then unfolds it.
    e.changeSelection(f.offsetOf(4), 0, false);
    e.FoldBlockAtCaretPos();
    EXPECT_EQ(f.shown(), kBlockHidden);
    e.FoldBlockAtCaretPos();
    EXPECT_EQ(f.shown(), kAllShown);
}

TEST(FoldingTest, SelectionReachingIntoHiddenLinesCollapses) {
    Folding f;
    auto& e = *f.editor;
    e.setEnableLineFoldings(true);
    // From the opening line into the block: the next key would replace
    // hidden text.
    e.changeSelection(f.offsetOf(2) + 1, f.offsetOf(4) - f.offsetOf(2), false);
    ASSERT_EQ(e.CaretLine(), 2);
    e.ToggleLineFold(2);
    EXPECT_EQ(e.SelStart(), f.offsetOf(2));
    EXPECT_EQ(e.SelLength(), 0);
    e.ToggleLineFold(2);
    // Over the whole block from above it: the same.
    e.changeSelection(f.offsetOf(1), f.offsetOf(7) - f.offsetOf(1), false);
    e.ToggleLineFold(2);
    EXPECT_EQ(e.SelStart(), f.offsetOf(2));
    EXPECT_EQ(e.SelLength(), 0);
}

TEST(FoldingTest, PlainLinesAndBadLinesOnlyInvalidate) {
    Folding f;
    auto& e = *f.editor;
    e.setEnableLineFoldings(true);
    for (int64_t line : {0, 7, 8, -3, 99}) {
        e.invalidLines()->clear();
        e.ToggleLineFold(line);
        EXPECT_EQ(f.shown(), kAllShown) << line;
        EXPECT_TRUE(e.invalidLines()->count(line) == 1 || e.invalidLines()->count(-1) == 1) << line;
    }
    e.FoldAllLines();
    EXPECT_EQ(f.shown(), kBlockHidden) << "the unclosed block stays open";
}

TEST(FoldingTest, OpeningLineOfTheEnclosingBlock) {
    testing::LangFixture f;
    auto& e = *f.editor;
    //           0       1  2       3  4    5    6  7
    f.load("begin\nx\nbegin\ny\nend\nend\nz\nbegin", testing::fixtureDefinition());
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {0, 0},   // a top-level opener: itself
        {1, 0},   // inside the block from line 0
        {2, 0},   // an opener nested in line 0's block: the enclosing one
        {3, 2},   // inside the nested block
        {4, 2},   // a closing line: the block it closes
        {5, 0},   //
        {6, -1},  // outside every block
        {7, 7},   // an unclosed top-level opener: itself
    };
    for (auto [line, opening] : cases) EXPECT_EQ(e.OpeningBlockLineForLine(line), opening) << line;
}

TEST(FoldingTest, OutlineFramesTheBlockAndRepaintsOnlyWhenItMoves) {
    Folding f;
    auto& e = *f.editor;
    e.setEnableLineFoldings(true);
    const double t = e.TextHeight();
    double x = 0, y2 = 0, y5 = 0;
    e.XYAtCharPos(f.offsetOf(2), 2, x, y2);
    e.XYAtCharPos(f.offsetOf(5), 5, x, y5);
    ASSERT_EQ(y2, 3 * t) << "rows end at their bottom edge";
    ASSERT_EQ(y5, 6 * t);

    f.redraws = 0;
    e.CreateMouseOverBlockHighlight(3);
    ASSERT_TRUE(e.MouseOverBlock.has_value());
    EXPECT_EQ(e.MouseOverBlock->startLine, 2);
    EXPECT_EQ(e.MouseOverBlock->x, e.LeftMarginOffset() - 3);
    EXPECT_EQ(e.MouseOverBlock->y, 2 * t - 2) << "2 pixels above the opener's row";
    EXPECT_EQ(e.MouseOverBlock->w, e.Width() - e.GutterWidth() - e.LeftMarginOffset());
    EXPECT_EQ(e.MouseOverBlock->h, 4 * t + 4) << "to 2 pixels below the closing row";
    EXPECT_EQ(f.redraws, 1);

    // Another line of the same block, the opener itself, the closer: no repaint.
    for (int64_t line : {4, 2, 5}) e.CreateMouseOverBlockHighlight(line);
    EXPECT_EQ(f.redraws, 1);
    // Lines of no closed block leave the outline alone.
    const BlockOutline before = *e.MouseOverBlock;
    for (int64_t line : {0, 6, 7, 8, -1, 50}) e.CreateMouseOverBlockHighlight(line);
    EXPECT_EQ(f.redraws, 1);
    EXPECT_EQ(e.MouseOverBlock->y, before.y);
    EXPECT_EQ(e.MouseOverBlock->h, before.h);

    // Folded, the hidden closing line shares the opener's row.
    e.ToggleLineFold(2);
    e.CreateMouseOverBlockHighlight(2);
    EXPECT_EQ(e.MouseOverBlock->h, t + 4);
    EXPECT_EQ(f.redraws, 2);
}

// The folds and hidden lines as a row of marks: F folded, h hidden, . shown.
std::string foldMarks(testing::LangEditor& e) {
    std::string out;
    for (int64_t i = 0; i < e.LineCount(); ++i) {
        const TextLinePtr line = e.lines()->getLine(i);
        out += line->folded ? 'F' : line->visible ? '.' : 'h';
    }
    return out;
}

// Mend: Return at the very start of a block's first line left the block
// marks on the new empty line above it, through the highlighter's run and
// the pass that keeps the text indented, until a whole-text re-indentation;
// with text indentation the block's own line got a tab as if the empty
// line opened a block, and Fold All folded the empty line, hiding the
// block's real first line. The marks go with the text that carries them.
TEST(FoldingTest, ReturnAtABlocksStartLeavesItsMarksWithItsText) {
    for (const bool visual : {true, false}) {
        testing::LangFixture f;
        auto& e = *f.editor;
        e.setText("while y\nx\nend while\nprint");
        e.setSyntaxDefinition(testing::builtinDefinition());
        e.setModesOnly(visual, true);
        e.ReindentText();
        f.highlightAll();
        e.setEnableLineFoldings(true);
        ASSERT_TRUE(e.lines()->getLine(0)->isBlockStart(nullptr));
        e.changeSelection(0, 0, false);
        e.Event_KeyDown("\r");
        f.highlightAll();
        const std::string what = visual ? "visual indentation" : "text indentation";
        EXPECT_EQ(e.Text(), visual ? "\nwhile y\nx\nend while\nprint" : "\nwhile y\n\tx\nend while\nprint") << what;
        EXPECT_FALSE(e.lines()->getLine(0)->isBlockStart(nullptr)) << what;
        EXPECT_TRUE(e.lines()->getLine(1)->isBlockStart(nullptr)) << what;
        EXPECT_EQ(e.lines()->nextBlockEndLine(1, false), 3) << what;
        e.FoldAllLines();
        EXPECT_EQ(foldMarks(e), ".Fhh.") << what;
    }
}

// Mend: Return inside or right after the leading white space of a block's
// first or last line left the block marks on the new line that holds only
// that white space, so the line with the block's text was indented a level
// too deep (its own end read as ending nothing) and a block start paired
// with the wrong end. The marks go with the text wherever the break falls
// in the leading white space, in both indentation modes.
TEST(FoldingTest, ReturnInABlockLinesLeadingWhiteSpaceLeavesItsMarksWithItsText) {
    //                  0              1                2            3          4                5         6
    const char* text = "function f\n\tif x = 1\n\t\twhile y\n\t\t\tx\n\t\tend while\n\tend if\nend function";
    struct Case {
        int64_t line;   // the while block's first (2) or last (4) line
        int64_t place;  // where in its two tabs the break falls
    };
    const Case cases[] = {{2, 0}, {2, 1}, {2, 2}, {4, 0}, {4, 1}, {4, 2}};
    for (const bool visual : {true, false}) {
        for (const Case& c : cases) {
            testing::LangFixture f;
            auto& e = *f.editor;
            e.setText(text);
            e.setSyntaxDefinition(testing::builtinDefinition());
            e.setModesOnly(visual, true);
            // Every line's level without force, which keeps the tabs in
            // both modes.
            Variant state;
            for (int64_t i = 0; i < e.LineCount(); ++i) e.private_indentline(i, false, state);
            f.highlightAll();
            e.setEnableLineFoldings(true);
            ASSERT_EQ(e.Text(), text);
            const std::string what = std::string(visual ? "visual" : "text") + " indentation, line " +
                                     std::to_string(c.line) + ", place " + std::to_string(c.place);
            const TextLinePtr before = e.lines()->getLine(c.line);
            const std::string rest =
                e.Text(before->Offset() + c.place, before->Length() - before->delimiterLength - c.place);
            e.changeSelection(before->Offset() + c.place, 0, false);
            e.Event_KeyDown("\r");
            f.highlightAll();
            ASSERT_EQ(e.LineCount(), 8) << what;
            const TextLinePtr white = e.lines()->getLine(c.line);
            const TextLinePtr moved = e.lines()->getLine(c.line + 1);
            // Text indentation writes the level's tabs; visual indentation
            // keeps the white space the break left the text.
            const std::string expected = visual ? rest : "\t\t" + rest.substr(rest.find_first_not_of('\t'));
            EXPECT_EQ(e.Text(moved->Offset(), moved->Length() - moved->delimiterLength), expected) << what;
            EXPECT_EQ(moved->indent(), 2 * (visual ? e.IndentPixels : 1)) << what;
            EXPECT_FALSE(white->isBlockStart(nullptr) || white->isBlockEnd(nullptr)) << what;
            EXPECT_EQ(moved->isBlockStart(nullptr), c.line == 2) << what;
            EXPECT_EQ(moved->isBlockEnd(nullptr), c.line == 4) << what;
            const int64_t start = c.line == 2 ? 3 : 2;
            EXPECT_EQ(e.lines()->nextBlockEndLine(start, false), 5) << what;
            EXPECT_EQ(e.lines()->nextBlockEndLine(1, false), 6) << what;
        }
    }
}

// An unfolded block whose end line is hidden gets folded when its line is
// coloured: the fold takes the block's lines as they stand, as a fold
// command would, and one click opens it again. Here a crossing fold of
// another rule hides the end line; its own fold stays inside the new one.
TEST(FoldingTest, ColouringABlockWhoseEndAnotherFoldHidesFoldsIt) {
    testing::LangFixture f;
    auto& e = *f.editor;
    f.load("function f\nif x = 1\nend function\nend if\nprint", testing::builtinDefinition());
    e.setEnableLineFoldings(true);
    ASSERT_EQ(e.lines()->nextBlockEndLine(0, false), 2);
    ASSERT_EQ(e.lines()->nextBlockEndLine(1, false), 3);
    e.ToggleLineFold(1);
    ASSERT_EQ(foldMarks(e), ".Fhh.");
    e.changeSelection(e.lines()->getLine(0)->Offset() + 10, 0, false);
    e.Event_KeyDown("x");
    f.highlightAll();
    EXPECT_EQ(e.Text().substr(0, 12), "function fx\n");
    EXPECT_EQ(foldMarks(e), "FFhh.");
    EXPECT_EQ(e.lines()->foldEnd(0), 2) << "the block's lines as they stand";
    e.ToggleLineFold(0);
    EXPECT_EQ(foldMarks(e), ".Fhh.") << "one click opens it; the crossing fold keeps its lines";
}

// The same with the end line hidden by hand, the highlighter called for the
// block's line: it folds with folding on, and never with folding off.
TEST(FoldingTest, ColouringABlockWhoseEndLineIsHiddenFoldsItWithFoldingOn) {
    for (const bool folding : {true, false}) {
        testing::LangFixture f;
        auto& e = *f.editor;
        f.load("while x\ny\nend while\nz", testing::builtinDefinition());
        e.setEnableLineFoldings(folding);
        ASSERT_TRUE(e.lines()->getLine(0)->isBlockStart(nullptr));
        ASSERT_TRUE(e.mHighlighter);
        e.lines()->getLine(2)->visible = false;
        e.mHighlighter->HighlightLine(0);
        EXPECT_EQ(foldMarks(e), folding ? "Fhh." : "..h.") << "folding " << folding;
        EXPECT_EQ(e.lines()->foldEnd(0), folding ? 2 : -1) << "folding " << folding;
    }
}

// Mend: typing into a folded line can leave it no block start, which only
// the re-indentation pass reads, after the highlighter coloured the line by
// the markers it had. The pass now opens such a fold; nothing else would
// until the line is coloured again.
TEST(FoldingTest, AFoldedLineTypedOutOfStartingABlockOpensOnReindentation) {
    testing::LangFixture f;
    auto& e = *f.editor;
    f.load("while y\nx\nend while\nprint", testing::builtinDefinition());
    e.setEnableLineFoldings(true);
    e.ToggleLineFold(0);
    ASSERT_EQ(foldMarks(e), "Fhh.");
    e.changeSelection(0, 0, false);
    e.Event_KeyDown("\x7f");  // forward delete: "hile y"
    f.highlightAll();
    ASSERT_EQ(e.Text().substr(0, 7), "hile y\n");
    e.updateIndentation();
    f.highlightAll();
    EXPECT_FALSE(e.lines()->getLine(0)->isBlockStart(nullptr));
    EXPECT_EQ(foldMarks(e), "....");
}

// Bad input: an empty text and lines out of range change nothing and raise
// nothing, whatever the service.
TEST(FoldingTest, EveryLanguageServiceTakesAnEmptyTextQuietly) {
    for (bool withDefinition : {false, true}) {
        testing::LangFixture f;
        auto& e = *f.editor;
        if (withDefinition) e.setSyntaxDefinition(testing::fixtureDefinition());
        e.setEnableLineFoldings(true);
        EXPECT_NO_THROW({
            e.ReindentText();
            e.ReindentText(-3, 7);
            e.IndentLines(-1, 4, true);
            e.updateIndentation();
            e.ToggleLineFold(0);
            e.FoldAllLines();
            e.FoldBlockAtCaretPos();
            e.UnfoldAllLines();
            e.CreateMouseOverBlockHighlight(0);
            e.SelectNextPlaceholder();
            e.AutocompleteEOL();
            e.AutocompleteManual();
            e.AutocompleteOptionSelected("");
        });
        EXPECT_EQ(e.Text(), "");
        EXPECT_FALSE(e.MouseOverBlock.has_value());
        EXPECT_FALSE(e.SymbolAtLine(0).has_value());
        EXPECT_FALSE(e.SymbolAtLine(-5).has_value());
        EXPECT_FALSE(e.CaretSymbol().has_value());
        EXPECT_FALSE(e.DocumentSymbols().has_value());
        EXPECT_EQ(e.OpeningBlockLineForLine(0), -1);
    }
}

}  // namespace
}  // namespace vornic::editor
