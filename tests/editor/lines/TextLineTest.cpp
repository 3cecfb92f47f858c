// The editor line's own state: a new line, the dirty mark that follows its
// length, block tests by rule identity, adoption of a rebuilt line's state,
// the tab text, and the placeholder lookups.
#include <gtest/gtest.h>

#include "LineTestSupport.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/TextPlaceholder.h"
#include "editor/lines/TextLine.h"

namespace vornic::editor::testing {
namespace {

// The six arguments are offset, length, delimiter length, tab width, indent and the line this one
// continues from. The tab width of 3 comes back as three spaces in TABCHAR, and the indent as 2.
TEST(TextLine, NewLine) {
    TextLine line(10, 5, 1, 3, 2, -1);
    EXPECT_EQ(line.Offset(), 10);
    EXPECT_EQ(line.Length(), 5);
    EXPECT_EQ(line.delimiterLength, 1);
    EXPECT_TRUE(line.visible);
    EXPECT_FALSE(line.folded);
    EXPECT_FALSE(line.isDirty);
    EXPECT_EQ(line.Width, 0);
    EXPECT_TRUE(line.words.empty());
    EXPECT_TRUE(line.placeholders.empty());
    EXPECT_EQ(line.Context, nullptr);
    EXPECT_EQ(line.LineSymbols, nullptr);
    EXPECT_EQ(line.TABCHAR, "   ");
    EXPECT_EQ(line.indent(), 2);
    EXPECT_FALSE(line.NeedsIndentation);
    EXPECT_NE(line.getAttributes(), nullptr);
    // The change flag starts set and reading it clears it, so the first call gives true and the
    // second false. Tests that look for a later change read it once beforehand to get rid of this
    // first report.
    EXPECT_TRUE(line.ChangedIndentStateAndReset());
    EXPECT_FALSE(line.ChangedIndentStateAndReset());
}

TEST(TextLine, ALengthChangeMarksItDirty) {
    TextLine line(0, 5, 0, 4, 0, -1);
    // Setting the length it already has, 5, marks nothing, and neither does moving the line to
    // offset 3. Only the step from 5 to 6 does.
    line.setLength(5);
    line.setOffset(3);
    EXPECT_FALSE(line.isDirty);
    line.setLength(6);
    EXPECT_TRUE(line.isDirty);
}

TEST(TextLine, BlockTestsCompareRulesByIdentity) {
    const TextLine::Rule rule = makeRule();
    const TextLine::Rule other = makeRule();
    TextLine line(0, 5, 0, 4, 0, -1);
    line.setBlockState(0, rule, true, rule);  // a start marker of indent 0 starts nothing
    // A null argument asks whether the line starts or ends a block at all, and a rule asks about
    // that rule's block. The state was set as block indent, start rule, end mark and end rule.
    EXPECT_FALSE(line.isBlockStart(nullptr));
    EXPECT_TRUE(line.isBlockEnd(nullptr));
    EXPECT_TRUE(line.isBlockEnd(rule.get()));
    EXPECT_FALSE(line.isBlockEnd(other.get()));
    // The start rule is the same as before. The block indent of 1 instead of 0 is what makes the
    // line a block start now.
    line.setBlockState(1, rule, false, nullptr);
    EXPECT_TRUE(line.isBlockStart(rule.get()));
    EXPECT_FALSE(line.isBlockStart(other.get()));
    EXPECT_EQ(line.blockIndentation(), 1);
}

TEST(TextLine, AdoptLine) {
    const TextLine::Rule rule = makeRule();
    TextLine old(0, 5, 1, 4, 3, 7);
    old.setBlockState(2, rule, true, rule);
    // Uses up the old line's flag. The other line is new and would still report a change, so the
    // false expected after the adoption shows that the flag is taken over too.
    old.ChangedIndentStateAndReset();
    TextLine line(0, 4, 1, 4, 1, -1);
    line.words.push_back(TextSegment());
    line.folded = true;
    line.isDirty = true;
    line.AdoptLine(old);
    EXPECT_TRUE(line.words.empty());
    // Both lines hold one attributes object, not equal copies. That is why an icon set on the old
    // line further down can be read through the adopting line.
    EXPECT_EQ(line.getAttributes(), old.getAttributes());
    EXPECT_TRUE(line.isBlockStart(rule.get()));
    EXPECT_TRUE(line.isBlockEnd(rule.get()));
    EXPECT_EQ(line.isContinuedFromLine, 7);
    EXPECT_FALSE(line.ChangedIndentStateAndReset());
    EXPECT_TRUE(line.folded);  // its own state stays
    EXPECT_TRUE(line.isDirty);
    // The indent stays at 1 although the old line has 3, so adoption must not be taken for a full
    // copy of the line.
    EXPECT_EQ(line.indent(), 1);
    auto icon = std::make_shared<const Picture>();
    old.setIcon(icon);
    EXPECT_EQ(line.icon(), icon);  // shared from now on
}

// Two marker pairs: "if" opens a block that "end" closes; "n" switches to
// the state "s" without opening a block, and in "s" an "n" ends one and
// switches back.
class IndentationState : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a
    // definition that did not load.
    void SetUp() override {
        // The patterns are anchored with ^, so a marker is found only at the very start of the
        // text handed in. Callers have to cut leading blanks themselves, as the folding test does.
        ASSERT_TRUE(definition.LoadFromXml(R"(<highlightDefinition>
            <blockStartMarker indent="2">^if</blockStartMarker><blockEndMarker>^end</blockEndMarker>
            <blockStartMarker indent="0" newstate="s">^n</blockStartMarker>
            <blockEndMarker condition="s" newstate="">^n</blockEndMarker>
            </highlightDefinition>)"));
    }
    HighlightDefinition definition;
};

TEST_F(IndentationState, BlockStartAndEnd) {
    // The length of 5 counts the delimiter, while the text handed to the update is the four
    // characters "if x" without it.
    TextLine start(0, 5, 1, 4, 0, -1);
    start.UpdateIndentationState(definition, "", U"if x");
    EXPECT_TRUE(start.isBlockStart(nullptr));
    EXPECT_EQ(start.blockIndentation(), 2);
    EXPECT_FALSE(start.isBlockEnd(nullptr));
    EXPECT_TRUE(start.ChangedIndentStateAndReset());  // a new line reports a change once
    // The same text in the same state gives the same marks, so the second update leaves the flag
    // clear.
    start.UpdateIndentationState(definition, "", U"if x");
    EXPECT_FALSE(start.ChangedIndentStateAndReset());

    TextLine end(5, 4, 1, 4, 0, -1);
    end.UpdateIndentationState(definition, "", U"end");
    // The end line is asked about the rule object taken from the start line. This holds because
    // the definition gives both markers of a pair one rule object, and equal patterns in separate
    // objects would not match.
    EXPECT_TRUE(end.isBlockEnd(start.BlockStartRule().get()));
    EXPECT_FALSE(end.isBlockStart(nullptr));
}

TEST_F(IndentationState, StatesSwitchAndComeBack) {
    TextLine line(0, 2, 1, 4, 0, -1);
    line.ChangedIndentStateAndReset();
    // The start marker for "n" switches to "s" first, and the end marker with condition "s" then
    // matches the same text and switches back. One line so passes through "s" and leaves in the
    // state it came in with.
    line.UpdateIndentationState(definition, "", U"n");
    EXPECT_FALSE(line.isBlockStart(nullptr));  // indent 0 opens no block
    EXPECT_TRUE(line.isBlockEnd(nullptr));     // the end test ran in state "s"
    EXPECT_EQ(line.IndentationStateOut(), "");
    EXPECT_TRUE(line.ChangedIndentStateAndReset());

    // No marker matches "x", so the state carried in goes out unchanged. The block end of the
    // previous update is gone and the states differ, which counts as a change.
    line.UpdateIndentationState(definition, "q", U"x");
    EXPECT_EQ(line.IndentationStateIn(), "q");
    EXPECT_EQ(line.IndentationStateOut(), "q");
    EXPECT_TRUE(line.ChangedIndentStateAndReset());
}

// A line that hands its block state on (its text moved to next) keeps only
// the state carried into it, passes that on and opens and closes nothing;
// next gets the marks, rules, block indent and states. Each reports the
// change once.
TEST_F(IndentationState, HandingTheBlockStateOn) {
    TextLine line(0, 4, 1, 4, 0, -1);
    line.UpdateIndentationState(definition, "s", U"n");  // ends a block of "s", back to ""
    // Sets the marks by hand on top of the update, keeping the end rule that was found. The states
    // are left alone, as the following check of the out state confirms.
    line.setBlockState(2, makeRule(), true, line.BlockEndRule());  // and opens one
    ASSERT_EQ(line.IndentationStateOut(), "");
    // The rules are taken before the hand-over because the line gives them up: its own start rule
    // is null afterwards.
    const TextLine::Rule start = line.BlockStartRule(), end = line.BlockEndRule();
    // The flag is cleared first because next takes it over as it stands. The line then reports a
    // change of its own, since it loses its marks and its out state.
    line.ChangedIndentStateAndReset();
    TextLine next(4, 4, 1, 4, 0, -1);
    next.ChangedIndentStateAndReset();
    line.HandBlockStateTo(next);
    EXPECT_TRUE(next.isBlockStart(start.get()));
    EXPECT_TRUE(next.isBlockEnd(end.get()));
    EXPECT_EQ(next.blockIndentation(), 2);
    EXPECT_EQ(next.IndentationStateIn(), "s");
    EXPECT_EQ(next.IndentationStateOut(), "");
    EXPECT_FALSE(next.ChangedIndentStateAndReset()) << "as the line had it";
    EXPECT_FALSE(line.isBlockStart(nullptr) || line.isBlockEnd(nullptr));
    EXPECT_EQ(line.blockIndentation(), 0);
    EXPECT_EQ(line.BlockStartRule(), nullptr);
    EXPECT_EQ(line.IndentationStateIn(), "s");
    EXPECT_EQ(line.IndentationStateOut(), "s");
    EXPECT_TRUE(line.ChangedIndentStateAndReset());
}

TEST_F(IndentationState, AnEmptyLastLineClearsItsBlockData) {
    TextLine line(0, 0, 0, 4, 0, -1);
    // Gives the line marks and rules that empty text could not produce, so finding none after the
    // update shows that they were cleared and not just never set.
    line.setBlockState(2, makeRule(), true, makeRule());
    line.ChangedIndentStateAndReset();
    line.UpdateIndentationState(definition, "s", U"");
    EXPECT_FALSE(line.isBlockStart(nullptr));
    EXPECT_FALSE(line.isBlockEnd(nullptr));
    EXPECT_EQ(line.BlockStartRule(), nullptr);
    EXPECT_EQ(line.BlockEndRule(), nullptr);
    EXPECT_EQ(line.IndentationStateIn(), "s");  // the changed in-state is still taken
    EXPECT_TRUE(line.ChangedIndentStateAndReset());
}

// The index folds blocks that the definition's markers found.
TEST_F(IndentationState, FoldingFollowsTheMarkers) {
    auto buffer = std::make_shared<GapBuffer>();
    buffer->setText("if a\n  x\nif b\n  y\nend\nend\nz");
    LineManager lines(buffer, 4);
    lines.setText(buffer->Length());
    for (int64_t i = 0; i < lines.Count(); ++i) {
        const TextLinePtr line = lines.getLine(i);
        std::u32string text = buffer->getText32(line->Offset(), line->Length() - line->delimiterLength);
        // Cuts leading blanks so that the anchored patterns can match. A line with nothing but
        // blanks finds no other character and is emptied whole.
        text.erase(0, text.find_first_not_of(U" \t") == std::u32string::npos ? text.size() : text.find_first_not_of(U" \t"));
        line->UpdateIndentationState(definition, "", text);
    }
    EXPECT_EQ(lines.nextBlockEndLine(0, false), 5);
    EXPECT_EQ(lines.nextBlockEndLine(2, false), 4);
    lines.foldAll();
    EXPECT_EQ(lines.invisibleLines(), 5);
    EXPECT_EQ(lines.getNumberOfLinesNeededToView(1), 6);
}

TEST(TextLine, TabWidthForgetsSegmentWidths) {
    TextLine line(0, 5, 0, 4, 0, -1);
    TextSegment segment(0, 2, TextSegment::kTab, Color(), Color(), false, false, false);
    segment.Width = 20;
    line.words.push_back(segment);
    // A tab's width depends on the tab width, so the measured 20 no longer holds and goes back to
    // -1, the value of a segment not yet measured.
    line.setTabWidth(2);
    EXPECT_EQ(line.TABCHAR, "  ");
    EXPECT_EQ(line.words[0].Width, -1);
    line.setTabWidth(0);
    EXPECT_EQ(line.TABCHAR, "");
}

// Segments cover at most 2^31 - 1 characters, so a longer line is refused
// before anything of it changes.
TEST(TextLine, ALineLongerThanASegmentCanCoverIsRefused) {
    GapBuffer buffer;
    buffer.setText("ab cd");
    // Only the line claims this length and the buffer holds five characters, so the refusal can be
    // tested without a text of that size.
    TextLine line(0, TextSegment::kMaxLength + 1, 0, 4, 0, -1);
    line.words.emplace_back(0, 2, TextSegment::kText, Color(), Color(), false, false, false);
    EXPECT_THROW(line.ParseLine(buffer, Color()), std::length_error);
    EXPECT_THROW(line.Highlight(nullptr, buffer, nullptr, Color()), std::length_error);
    EXPECT_EQ(line.words.size(), 1u);
}

TEST(TextLine, PlaceholderLookups) {
    TextLine line(100, 30, 0, 4, 0, -1);
    // The line starts at 100 and placeholder offsets count from there, so the first covers 102 to
    // 106 and the second 110 to 113.
    auto first = std::make_shared<TextPlaceholder>(2, 5, 3, 2, Color(), Color(), false, false, false);
    auto second = std::make_shared<TextPlaceholder>(10, 4, 11, 2, Color(), Color(), false, false, false);
    EXPECT_EQ(line.NextPlaceholderFromOffset(100), nullptr);
    line.placeholders = {first, second};
    EXPECT_TRUE(line.HasPlaceholders());
    EXPECT_EQ(line.PlaceholderForOffset(102), nullptr);  // at its first character
    EXPECT_EQ(line.PlaceholderForOffset(103), first);
    EXPECT_EQ(line.PlaceholderForOffset(107), nullptr);  // just past its end
    // The next placeholder must begin after the given offset. At 102 the first one no longer
    // counts, at 101 it does, and at 110 none is left.
    EXPECT_EQ(line.NextPlaceholderFromOffset(102), second);
    EXPECT_EQ(line.NextPlaceholderFromOffset(101), first);
    EXPECT_EQ(line.NextPlaceholderFromOffset(110), nullptr);
}

TEST(TextLine, AppendHighlightedWords) {
    TextLine line(50, 12, 0, 4, 0, -1);
    std::vector<CharSelectionPtr> selections;
    line.AppendHighlightedWords(selections, 3);
    EXPECT_TRUE(selections.empty());
    line.words.push_back(TextSegment(0, 2, TextSegment::kText, Color(), Color(), false, false, false));
    // Only this word has a background colour, so it alone gives a selection. Its offset 2 counts
    // from the line start at 50, which makes 52 in the text.
    line.words.push_back(TextSegment(2, 4, TextSegment::kText, Color(), Color(0x102030), false, false, false));
    line.AppendHighlightedWords(selections, 3);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0]->Offset(), 52);
    EXPECT_EQ(selections[0]->Length(), 4);
    EXPECT_EQ(selections[0]->StartLine, 3);
    EXPECT_EQ(selections[0]->EndLine, 3);
    EXPECT_EQ(selections[0]->SelectionColor, Color(0x102030));
}

TEST(TextLine, AddWordSkipsEmptySegments) {
    TextLine line(0, 5, 0, 4, 0, -1);
    line.addWord(TextSegment());
    line.addWord(TextSegment(0, 3, TextSegment::kText, Color(), Color(), false, false, false));
    EXPECT_EQ(line.words.size(), 1u);
    EXPECT_EQ(line.VisualIndent(true), 0);
    line.setIndent(32);
    EXPECT_EQ(line.VisualIndent(true), 32);
    // The argument switches the indent on: with false the result is 0 even at an indent of 32.
    EXPECT_EQ(line.VisualIndent(false), 0);
}

}  // namespace
}  // namespace vornic::editor::testing
