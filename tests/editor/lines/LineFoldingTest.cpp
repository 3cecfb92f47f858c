// Folding: block navigation across nested blocks, folding and unfolding
// with nested folded blocks kept hidden, fold all, reveal, the hidden-line
// count and the row maps; random folds, unfolds and edits checked against a
// brute-force count.
#include <functional>
#include <random>

#include "LineTestSupport.h"

namespace vornic::editor::testing {
namespace {

// Seven lines: 0 and 1 start blocks of rule A, 3 and 4 end them, 6 starts
// one that never ends; 2 and 5 are plain.
class Folding : public LinesFixture {
protected:
    Folding() {
        nestedBlocks();
        startBlock(6, a);
        take();
    }
    void startBlock(int64_t line, const TextLine::Rule& rule) { lines->getLine(line)->setBlockState(1, rule, false, nullptr); }
    void endBlock(int64_t line, const TextLine::Rule& rule) { lines->getLine(line)->setBlockState(0, nullptr, true, rule); }
    // Seven lines; a block of rule a from 0 to 4 holding one from 1 to 3.
    void nestedBlocks() {
        setText(U"0\n1\n2\n3\n4\n5\n6");
        startBlock(0, a);
        startBlock(1, a);
        endBlock(3, a);
        endBlock(4, a);
    }
    std::vector<int64_t> hidden() {
        std::vector<int64_t> out;
        for (int64_t i = 0; i < lines->Count(); ++i) {
            if (!lines->getLine(i)->visible) out.push_back(i);
        }
        return out;
    }
    TextLine::Rule a = makeRule();
    TextLine::Rule b = makeRule();
};

TEST_F(Folding, BlockNavigation) {
    EXPECT_EQ(lines->nextBlockEndLine(0, false), 4);
    EXPECT_EQ(lines->nextBlockEndLine(1, false), 3);
    EXPECT_EQ(lines->nextBlockEndLine(2, false), -1);
    EXPECT_EQ(lines->nextBlockEndLine(2, true), 3);
    EXPECT_EQ(lines->nextBlockEndLine(6, false), -1);
    EXPECT_EQ(lines->previousBlockStartLine(4, false), 0);
    EXPECT_EQ(lines->previousBlockStartLine(3, false), 1);
    EXPECT_EQ(lines->previousBlockStartLine(2, true), 1);
    EXPECT_EQ(lines->previousBlockStartLine(5, true), -1);
    EXPECT_EQ(lines->nextBlockEndLine(99, true), -1);
}

TEST_F(Folding, FoldInnerThenOuter) {
    EXPECT_EQ(lines->toggleLineFolding(1), 1);
    EXPECT_TRUE(lines->getLine(1)->folded);
    EXPECT_EQ(hidden(), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(lines->invisibleLines(), 2);
    EXPECT_EQ(lines->getNumberOfLinesNeededToView(2), 4);
    EXPECT_EQ(lines->getNumberOfVisibleLinesUpToLine(4), 2);
    EXPECT_EQ(lines->getNumberOfVisibleLinesUpToLine(3), 1);
    EXPECT_EQ(take(), (std::vector<Posted>{count(7)}));

    EXPECT_EQ(lines->toggleLineFolding(0), 0);
    EXPECT_EQ(hidden(), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(lines->toggleLineFolding(0), 0);  // the inner block stays folded
    EXPECT_EQ(hidden(), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(lines->toggleLineFolding(3), 1);  // from the hidden end line
    EXPECT_FALSE(lines->getLine(1)->folded);
    EXPECT_EQ(hidden(), (std::vector<int64_t>{}));
    EXPECT_EQ(lines->toggleLineFolding(2), -1);
    EXPECT_EQ(lines->toggleLineFolding(6), -1);
}

// Mend: unfolding a block whose start line a fold hides (the control's
// fold command at a caret left in hidden lines) showed its lines inside
// that fold, below the folded line and apart from the rest of the block.
// The folds that hide its start line open first.
TEST_F(Folding, UnfoldingAHiddenBlockOpensTheFoldsAboveIt) {
    for (int64_t clicked : {1, 3}) {  // its start line and its end line
        nestedBlocks();
        lines->toggleLineFolding(1);
        lines->toggleLineFolding(0);
        EXPECT_EQ(lines->toggleLineFolding(clicked), 1);
        EXPECT_EQ(hidden(), (std::vector<int64_t>{})) << "clicked " << clicked;
        EXPECT_FALSE(lines->getLine(0)->folded || lines->getLine(1)->folded) << "clicked " << clicked;
    }
}

TEST_F(Folding, BlocksOfAnotherRuleDoNotNest) {
    startBlock(1, b);
    endBlock(3, b);
    lines->toggleLineFolding(1);
    lines->toggleLineFolding(0);
    lines->toggleLineFolding(0);
    EXPECT_TRUE(lines->getLine(1)->folded);
    EXPECT_EQ(hidden(), (std::vector<int64_t>{}));
}

// Mend: a fold keeps the lines it took (its extent), counted from its
// line. A folded line whose lines an unfold around it showed hides none of
// them, and an edit of those lines, its last among them, could leave it
// taking lines the edit divided afresh: such an edit opens it. Edits
// elsewhere keep it, moved with its line.
TEST_F(Folding, AnEditIntoTheLinesOfAShownFoldOpensIt) {
    struct Case {
        const char* what;
        int64_t offset, length;
        std::u32string_view text;
        int64_t folded;  // the b block's line after the edit, or -1: opened
    };
    const Case cases[] = {
        {"a line it takes divided", 4, 1, U"x\ny", -1},
        {"a line break typed at the end of its last line", 7, 0, U"\n", -1},
        {"a character typed into a line it takes", 4, 0, U"x", -1},
        {"a character typed into its own line", 2, 0, U"x", 1},
        {"a line after it divided", 10, 1, U"x\ny", 1},
        {"a line put in above it", 0, 0, U"x\n", 2},
    };
    for (const Case& c : cases) {
        // Block 0 to 4 of rule a holding block 1 to 3 of rule b; b folded,
        // then a folded and unfolded, which shows b's lines.
        nestedBlocks();
        startBlock(1, b);
        endBlock(3, b);
        lines->toggleLineFolding(1);
        lines->toggleLineFolding(0);
        lines->toggleLineFolding(0);
        ASSERT_TRUE(lines->getLine(1)->folded);
        ASSERT_EQ(hidden(), (std::vector<int64_t>{}));
        replace(c.offset, c.length, c.text);
        std::vector<int64_t> folded;
        for (int64_t i = 0; i < lines->Count(); ++i) {
            if (lines->getLine(i)->folded) folded.push_back(i);
        }
        EXPECT_EQ(folded, c.folded < 0 ? std::vector<int64_t>{} : std::vector<int64_t>{c.folded}) << c.what;
        if (c.folded >= 0) {
            EXPECT_EQ(lines->foldEnd(c.folded), c.folded + 2) << c.what;
        }
        EXPECT_EQ(hidden(), (std::vector<int64_t>{})) << c.what;
    }
}

// Mend: a fold takes its block's lines as they stand and keeps them. Its
// block's end line re-read as no end (a line further down as one), or a
// line inside re-read as an end, left unfolding, revealing and an edit's
// opening to guess from the markers of the moment what the fold hid.
TEST_F(Folding, AFoldKeepsTheLinesItTookWhenTheMarkersChange) {
    struct Case {
        const char* what;
        std::function<void()> remark;
        std::function<void()> act;
        std::vector<int64_t> hidden;
    };
    const auto plain = [&](int64_t line) { lines->getLine(line)->setBlockState(0, nullptr, false, nullptr); };
    const Case cases[] = {
        {"it ends later, the outer block unfolded", [&] { plain(3); endBlock(5, a); },
         [&] { lines->toggleLineFolding(0); }, {2, 3}},
        {"it ends earlier, the outer block unfolded", [&] { endBlock(2, a); }, [&] { lines->toggleLineFolding(0); },
         {2, 3}},
        {"it ends later, both unfolded", [&] { plain(3); endBlock(5, a); },
         [&] {
             lines->toggleLineFolding(0);
             lines->toggleLineFolding(1);
         },
         {}},
        {"it ends earlier, a line it took revealed", [&] { endBlock(2, a); },
         [&] {
             lines->toggleLineFolding(0);
             lines->revealLine(3);
         },
         {}},
    };
    for (const Case& c : cases) {
        // The inner block 1 to 3 folded inside the folded outer one, 0 to 4.
        nestedBlocks();
        lines->toggleLineFolding(1);
        lines->toggleLineFolding(0);
        c.remark();
        c.act();
        EXPECT_EQ(hidden(), c.hidden) << c.what;
        EXPECT_TRUE(c.hidden.empty() || lines->getLine(1)->folded) << c.what;
        EXPECT_EQ(lines->invisibleLines(), static_cast<int64_t>(c.hidden.size())) << c.what;
    }
}

TEST_F(Folding, FoldAllAndUnfoldAll) {
    lines->foldAll();
    EXPECT_TRUE(lines->getLine(0)->folded);
    EXPECT_TRUE(lines->getLine(1)->folded);
    EXPECT_FALSE(lines->getLine(6)->folded);
    EXPECT_EQ(hidden(), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(take(), (std::vector<Posted>{count(7), count(7)}));
    lines->unfoldAll();
    EXPECT_EQ(take(), (std::vector<Posted>{count(7)}));
    lines->unfoldAll();
    EXPECT_EQ(take(), (std::vector<Posted>{}));
    EXPECT_FALSE(lines->getLine(0)->folded);
}

TEST_F(Folding, RevealUnfoldsUpwards) {
    lines->toggleLineFolding(1);
    lines->toggleLineFolding(0);
    lines->revealLine(3);
    EXPECT_FALSE(lines->getLine(0)->folded);
    EXPECT_FALSE(lines->getLine(1)->folded);
    EXPECT_EQ(hidden(), (std::vector<int64_t>{}));
    lines->revealLine(-1);
}

TEST_F(Folding, NearestShownLines) {
    lines->toggleLineFolding(1);
    EXPECT_EQ(lines->nextVisibleLine(2), 4);
    EXPECT_EQ(lines->previousVisibleLine(3), 1);
    EXPECT_EQ(lines->getNumberOfLinesNeededToView(100), 6);
    lines->unfoldAll();
    EXPECT_EQ(lines->getNumberOfLinesNeededToView(100), 100);
}

TEST_F(Folding, SearchTurnsBackAtTheEnd) {
    setText(U"a\nb");
    startBlock(0, a);
    endBlock(1, a);
    lines->toggleLineFolding(0);
    EXPECT_EQ(lines->nextVisibleLine(1), 0);
}

// Mend: past the last line these would read beyond the lines.
TEST_F(Folding, PastTheLastLineRaises) {
    EXPECT_THROW(lines->revealLine(7), OutOfBoundsException);
    lines->toggleLineFolding(1);
    EXPECT_THROW(lines->previousVisibleLine(7), OutOfBoundsException);
    EXPECT_THROW(lines->nextVisibleLine(-1), OutOfBoundsException);
}

// Mend: rows stay current when line breaks go in while lines are hidden.
TEST_F(Folding, RowsFollowLineBreaksInsertedWhileFolded) {
    lines->toggleLineFolding(1);
    EXPECT_EQ(lines->getNumberOfLinesNeededToView(3), 5);
    replace(10, 0, U"\n\n");  // two new lines after line 5
    EXPECT_EQ(lines->getNumberOfLinesNeededToView(3), 5);
    EXPECT_EQ(lines->getNumberOfLinesNeededToView(5), 7);
    EXPECT_EQ(lines->getNumberOfVisibleLinesUpToLine(8), 6);
    replace(0, 0, U"\n");  // one new line before everything
    EXPECT_EQ(lines->getNumberOfLinesNeededToView(2), 2);
    EXPECT_EQ(lines->getNumberOfLinesNeededToView(3), 5);
    EXPECT_EQ(lines->invisibleLines(), 2);
}

// Mend: a line divided afresh starts shown and unfolded, so an edit of a
// hidden line (an undo inside a folded block, say) showed the lines it
// rebuilt inside a block still folded, and one that rebuilt or merged away
// a folded line left the lines it hid with no fold to open them. Now no
// text changes out of sight: the folds that hide an edited line open
// first, and so does the fold of a line that is divided afresh or goes.
TEST_F(Folding, AnEditOpensTheFoldsOfTheLinesItChanges) {
    struct Case {
        const char* what;
        std::vector<int64_t> folds;  // toggled in this order
        int64_t offset, length;
        std::u32string_view text;
        std::vector<int64_t> hidden;
    };
    const Case cases[] = {
        {"two characters for one in a hidden line", {0}, 4, 1, U"xy", {}},
        {"a hidden line's only character removed", {1, 0}, 6, 1, U"", {}},
        {"a character typed into a hidden line", {1}, 4, 0, U"x", {}},
        {"a folded line merged into the line above", {1}, 1, 1, U"", {}},
        {"a folded line divided afresh", {1}, 2, 1, U"ab", {}},
        {"a line break typed at the end of a folded line", {1}, 3, 0, U"\n", {}},
        {"the whole line above a folded line removed", {1}, 0, 2, U"", {}},
        // Kept: one character typed into a shown folded line, an edit
        // there that changes nothing (which opened the fold, as if it
        // divided the line afresh), and edits of shown lines outside the
        // folded blocks.
        {"a character typed into a shown folded line", {1}, 2, 0, U"x", {2, 3}},
        {"nothing put in place of nothing in a shown folded line", {1}, 2, 0, U"", {2, 3}},
        {"nothing put in place of nothing at the end of a shown folded line", {1}, 3, 0, U"", {2, 3}},
        {"two lines after the fold", {1}, 10, 1, U"y\nz", {2, 3}},
        {"the line above the fold divided afresh", {1}, 0, 1, U"ab", {2, 3}},
    };
    for (const Case& c : cases) {
        nestedBlocks();
        for (int64_t line : c.folds) lines->toggleLineFolding(line);
        replace(c.offset, c.length, c.text);
        EXPECT_EQ(hidden(), c.hidden) << c.what;
        // Hidden lines hang below a shown, folded line.
        for (int64_t i = 0; i < lines->Count(); ++i) {
            if (lines->getLine(i)->visible || (i > 0 && !lines->getLine(i - 1)->visible)) continue;
            EXPECT_TRUE(i > 0 && lines->getLine(i - 1)->folded) << c.what << ": line " << i;
        }
        EXPECT_EQ(lines->invisibleLines(), static_cast<int64_t>(c.hidden.size())) << c.what;
    }
}

// Mend: a line that ends one block and starts the next of its rule (an
// else) hides its own block when folded, inside a block being opened too.
// Unfolding walked past it at the depth of the block before it, hiding the
// else's lines with the if's fold or showing them under the else's; an
// opened fold that kept a folded line's block hidden did not keep the
// block of a folded else inside that block hidden, though it reaches on.
TEST_F(Folding, AFoldedElseHidesItsOwnBlockWhenAnOuterBlockOpens) {
    struct Case {
        const char* what;
        std::vector<int64_t> folds;  // toggled in this order
        std::function<void()> open;
        std::vector<int64_t> hidden;
    };
    const Case cases[] = {
        {"the if folded, the outer block unfolded", {1, 0}, [&] { lines->toggleLineFolding(0); }, {2}},
        {"the else folded, the outer block unfolded", {2, 0}, [&] { lines->toggleLineFolding(0); }, {3, 4}},
        {"both folded, the outer block unfolded", {1, 2, 0}, [&] { lines->toggleLineFolding(0); }, {2, 3, 4}},
        {"both folded, the outer fold opened by an edit of its line", {1, 2, 0}, [&] { replace(0, 1, U"xy"); },
         {2, 3, 4}},
        {"the else folded, then the if folded and unfolded", {2, 1}, [&] { lines->toggleLineFolding(1); }, {3, 4}},
    };
    for (const Case& c : cases) {
        // An if (1) with an else (2) ending at 4, inside a block 0 to 5.
        setText(U"0\n1\n2\n3\n4\n5\n6");
        startBlock(0, a);
        startBlock(1, a);
        lines->getLine(2)->setBlockState(1, a, true, a);
        endBlock(4, a);
        endBlock(5, a);
        for (int64_t line : c.folds) lines->toggleLineFolding(line);
        c.open();
        EXPECT_EQ(hidden(), c.hidden) << c.what;
        EXPECT_EQ(lines->invisibleLines(), static_cast<int64_t>(c.hidden.size())) << c.what;
    }
}

// Mend: unfolding a block showed the lines of a folded block of another
// rule that starts inside it as far as its own end, and left the rest of
// that block hidden, away from its folded line: a reveal, which looks for
// the folds above the nearest shown line, did not find them, nor, once the
// block's end went away, did that fold's unfolding through the hidden
// lines right below it. The crossing block now stays folded.
TEST_F(Folding, ACrossingFoldedBlockStaysFoldedWhenTheBlockItStartsInUnfolds) {
    struct Case {
        const char* what;
        bool endGone;  // the crossing block's end line no longer ends it
        std::vector<int64_t> toggled;
        int64_t revealed;  // or -1
        std::vector<int64_t> hidden;
    };
    const Case cases[] = {
        {"unfolded", false, {1}, -1, {3, 4, 5}},
        {"unfolded, a line past it revealed", false, {1}, 4, {}},
        {"the crossing end gone, unfolded", true, {1}, -1, {3, 4, 5}},
        {"the crossing end gone, unfolded, then the crossing fold unfolded", true, {1, 2}, -1, {}},
    };
    for (const Case& c : cases) {
        // Block 1 to 3 of rule a, crossed by block 2 to 5 of rule b; both folded.
        setText(U"0\n1\n2\n3\n4\n5\n6");
        startBlock(1, a);
        endBlock(3, a);
        startBlock(2, b);
        endBlock(5, b);
        lines->toggleLineFolding(2);
        lines->toggleLineFolding(1);
        if (c.endGone) lines->getLine(5)->setBlockState(0, nullptr, false, nullptr);
        for (int64_t line : c.toggled) lines->toggleLineFolding(line);
        lines->revealLine(c.revealed);
        EXPECT_EQ(hidden(), c.hidden) << c.what;
        EXPECT_EQ(lines->invisibleLines(), static_cast<int64_t>(c.hidden.size())) << c.what;
    }
}

// Mend: a folded block can end earlier than when it was folded: a line
// inside it became an end when it was last coloured or indented. Unfolding
// it showed the lines only through its present end and left the rest
// hidden with no fold above them. They now open too, all but those of a
// folded block among them.
TEST_F(Folding, AFoldWhoseBlockNowEndsEarlierOpensAllItHides) {
    struct Case {
        const char* what;
        std::function<void()> open;
        std::vector<int64_t> hidden;
    };
    const Case cases[] = {
        {"unfolded", [&] { lines->toggleLineFolding(1); }, {4}},
        {"a line past its present end revealed", [&] { lines->revealLine(5); }, {}},
    };
    for (const Case& c : cases) {
        // Block 1 to 5 of rule a, with block 3 to 4 of rule b folded in it.
        setText(U"0\n1\n2\n3\n4\n5\n6");
        startBlock(1, a);
        endBlock(5, a);
        startBlock(3, b);
        endBlock(4, b);
        lines->toggleLineFolding(3);
        lines->toggleLineFolding(1);
        endBlock(2, a);  // now the block ends at 2
        c.open();
        EXPECT_EQ(hidden(), c.hidden) << c.what;
        EXPECT_EQ(lines->invisibleLines(), static_cast<int64_t>(c.hidden.size())) << c.what;
    }
}

// Mend: block starts and ends are what the line's text said when it was
// last coloured or indented, so a fold can outlive its block (its start's
// or its end line's text changed). Such a fold would not unfold any more:
// a click did nothing, and neither Find's reveal nor an edit's could show
// the lines it hid. It now unfolds through the lines it hides.
// Mend: the fold of a line merged away was opened by the unfold walk,
// which shows the lines of a folded block of another rule that crosses it,
// and left that block half open.
TEST_F(Folding, AMergedFoldKeepsACrossingFoldedBlockFolded) {
    setText(U"0\n1\n2\n3\n4\n5\n6");
    startBlock(1, a);
    endBlock(3, a);
    startBlock(2, b);
    endBlock(4, b);
    lines->toggleLineFolding(2);
    lines->toggleLineFolding(1);
    ASSERT_EQ(hidden(), (std::vector<int64_t>{2, 3, 4}));
    replace(1, 1, U"");  // line 1 joins line 0
    EXPECT_EQ(hidden(), (std::vector<int64_t>{2, 3}));
    EXPECT_TRUE(lines->getLine(1)->folded);
    EXPECT_FALSE(lines->getLine(0)->folded);
}

// Mend: a reveal opened the folds above the line from the nearest up, so
// a nested fold opened first broke the run of hidden lines through which a
// fold without its block opens; the lines past the nested block stayed
// hidden, the revealed line among them, with no fold left above them.
TEST_F(Folding, AFoldWhoseBlockWentAwayStillUnfolds) {
    auto plain = [this](std::vector<int64_t> plainLines) {
        for (int64_t line : plainLines) lines->getLine(line)->setBlockState(0, nullptr, false, nullptr);
    };
    struct Case {
        const char* what;
        std::vector<int64_t> folds;       // toggled in this order
        std::vector<int64_t> plainLines;  // then no block starts or ends
        std::function<void()> open;
        std::vector<int64_t> hidden;
        std::vector<int64_t> folded;
    };
    const Case cases[] = {
        {"its end went, toggled", {1}, {3, 4}, [&] { EXPECT_EQ(lines->toggleLineFolding(1), 1); }, {}, {}},
        {"its start went, toggled", {1}, {1}, [&] { EXPECT_EQ(lines->toggleLineFolding(1), 1); }, {}, {}},
        {"its end went, a line it hides revealed", {1}, {3, 4}, [&] { lines->revealLine(2); }, {}, {}},
        {"the outer end went, a line below a nested fold revealed", {1, 0}, {4}, [&] { lines->revealLine(4); }, {}, {}},
        {"the outer end went, a nested fold kept",
         {1, 0},
         {4},
         [&] { EXPECT_EQ(lines->toggleLineFolding(0), 0); },
         {2, 3},
         {1}},
    };
    for (const Case& c : cases) {
        nestedBlocks();
        for (int64_t line : c.folds) lines->toggleLineFolding(line);
        plain(c.plainLines);
        c.open();
        EXPECT_EQ(hidden(), c.hidden) << c.what;
        std::vector<int64_t> folded;
        for (int64_t i = 0; i < lines->Count(); ++i) {
            if (lines->getLine(i)->folded) folded.push_back(i);
        }
        EXPECT_EQ(folded, c.folded) << c.what;
        EXPECT_EQ(lines->invisibleLines(), static_cast<int64_t>(c.hidden.size())) << c.what;
    }
}

TEST_F(Folding, RandomFoldsAndEditsAgreeWithACount) {
    std::mt19937 random(5);
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
    const TextLine::Rule rules[] = {a, b};
    int stepsWithHiddenLines = 0;
    for (int round = 0; round < 40; ++round) {
        std::u32string text;
        for (int i = pick(5, 60); i > 0; --i) text += U"x\n";
        setText(text);
        for (int64_t i = 0; i < lines->Count(); ++i) {
            const int64_t kind = pick(0, 4);
            if (kind == 0) startBlock(i, rules[pick(0, 1)]);
            if (kind == 1) endBlock(i, rules[pick(0, 1)]);
        }
        for (int step = 0; step < 60; ++step) {
            const int64_t line = pick(0, lines->Count() - 1);
            switch (pick(0, 6)) {
                case 0: case 1: lines->toggleLineFolding(line); break;
                case 2: lines->foldAll(); break;
                case 3: lines->unfoldAll(); break;
                case 4: lines->revealLine(line); break;
                case 5: replace(lines->getLine(line)->Offset(), 0, pick(0, 1) ? U"\n" : U"y"); break;
                default: {
                    const int64_t offset = lines->getLine(line)->Offset();
                    remove(offset, pick(1, 6));
                }
            }
            std::vector<int64_t> shownLines;
            for (int64_t i = 0; i < lines->Count(); ++i) {
                if (lines->getLine(i)->visible) shownLines.push_back(i);
            }
            const auto shown = static_cast<int64_t>(shownLines.size());
            stepsWithHiddenLines += shown < lines->Count();
            ASSERT_EQ(lines->invisibleLines(), lines->Count() - shown);
            for (int64_t row = 0; row < shown + 2; ++row) {
                const int64_t expected = shown == lines->Count() ? row : (row < shown ? shownLines[row] : lines->Count() - 1);
                ASSERT_EQ(lines->getNumberOfLinesNeededToView(row), expected) << "round " << round << " step " << step;
            }
            int64_t hiddenSoFar = 0;
            for (int64_t i = 0; i < lines->Count(); ++i) {
                hiddenSoFar += lines->getLine(i)->visible ? 0 : 1;
                ASSERT_EQ(lines->getNumberOfVisibleLinesUpToLine(i), i - hiddenSoFar);
            }
        }
    }
    EXPECT_GT(stepsWithHiddenLines, 500);  // the maps were put to the test
}

// Fold all pairs the blocks once, up front; the folds come out as those of
// folding each unfolded start line in turn, each scanning for its end.
TEST_F(Folding, FoldAllAgreesWithFoldingOneByOne) {
    std::mt19937 random(8);
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
    const TextLine::Rule rules[] = {a, b};
    for (int round = 0; round < 200; ++round) {
        std::u32string text;
        for (int i = pick(2, 40); i > 0; --i) text += U"x\n";
        setText(text);
        auto other = std::make_shared<LineManager>(buffer, 4);
        other->setText(buffer->Length());
        for (int64_t i = 0; i < lines->Count(); ++i) {
            const int64_t kind = pick(0, 5);
            const TextLine::Rule& rule = rules[pick(0, 1)];
            for (LineManager* l : {lines.get(), other.get()}) {
                if (kind == 0) l->getLine(i)->setBlockState(1, rule, false, nullptr);
                if (kind == 1) l->getLine(i)->setBlockState(0, nullptr, true, rule);
                if (kind == 2) l->getLine(i)->setBlockState(2, rule, true, rule);
            }
        }
        lines->foldAll();
        for (int64_t i = 0; i < other->Count(); ++i) {
            if (other->getLine(i)->isBlockStart(nullptr) && !other->getLine(i)->folded) other->toggleLineFolding(i);
        }
        for (int64_t i = 0; i < lines->Count(); ++i) {
            ASSERT_EQ(lines->getLine(i)->folded, other->getLine(i)->folded) << round << " line " << i;
            ASSERT_EQ(lines->getLine(i)->visible, other->getLine(i)->visible) << round << " line " << i;
        }
    }
}

}  // namespace
}  // namespace vornic::editor::testing
