// The line index over a whole text: division on CR, LF and CR+LF, the line
// ending, lookup of the line of an offset, the longest-line record and the
// tab width.
#include "LineTestSupport.h"

namespace vornic::editor::testing {
namespace {

using Division = LinesFixture;

// A shape is offset, length including the delimiter, and delimiter length, counted in characters,
// so the emoji counts as one. "ab\r\ncd\nef" starts with {0, 4, 2}. A final delimiter opens an
// empty last line, and the first delimiter in the text decides the line ending.
TEST_F(Division, TextsDivideIntoLines) {
    struct Case {
        std::u32string text;
        std::vector<LineShape> lines;
        std::string ending;
    };
    const Case cases[] = {
        {U"", {{0, 0, 0}}, "\n"},
        {U"ab", {{0, 2, 0}}, "\n"},
        {U"ab\r\ncd\nef", {{0, 4, 2}, {4, 3, 1}, {7, 2, 0}}, "\r\n"},
        {U"ab\n", {{0, 3, 1}, {3, 0, 0}}, "\n"},
        {U"\r\r\n", {{0, 1, 1}, {1, 2, 2}, {3, 0, 0}}, "\r"},
        {U"a\nb\r\n", {{0, 2, 1}, {2, 3, 2}, {5, 0, 0}}, "\n"},
        {U"x\ry", {{0, 2, 1}, {2, 1, 0}}, "\r"},
        {U"\u00e9\U0001F600\n\u20ac", {{0, 3, 1}, {3, 1, 0}}, "\n"},
    };
    for (const Case& c : cases) {
        setText(c.text);
        EXPECT_EQ(shapes(), c.lines) << utf8::fromUtf32(c.text);
        EXPECT_EQ(lines->lineEnding(), c.ending) << utf8::fromUtf32(c.text);
    }
}

TEST_F(Division, LineEndingIsLfUntilATextHasADelimiter) {
    EXPECT_EQ(lines->lineEnding(), "\n");
    setText(U"a\r\nb");
    EXPECT_EQ(lines->lineEnding(), "\r\n");
    setText(U"no delimiter");  // clear puts LF back first
    EXPECT_EQ(lines->lineEnding(), "\n");
}

// An empty text still has one line, as the count message shows, but a line of length 0 does not
// become the longest.
TEST_F(Division, EmptyTextHasNoLongestLine) {
    setText(U"");
    EXPECT_EQ(lines->LongestLineIdx(), -1);
    EXPECT_EQ(lines->getLongestLine(), nullptr);
    EXPECT_EQ(take(), (std::vector<Posted>{changed(0, 1), count(1), longest(-1)}));
}

TEST_F(Division, SetTextMessages) {
    setText(U"a\nbb\ncc\ndddd");
    // One longest-line message per line longer than all before it, then the
    // lines changed, the count and the final longest line.
    EXPECT_EQ(take(), (std::vector<Posted>{longest(0), longest(1), longest(3), changed(0, 4), count(4), longest(3)}));
    EXPECT_EQ(lines->getLongestLine(), lines->getLine(3));
}

TEST_F(Division, LookupOfOffsets) {
    setText(U"ab\ncd");
    const std::pair<int64_t, int64_t> cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {-1, -1}, {99, 1}};
    for (auto [offset, line] : cases) EXPECT_EQ(lines->getLineNumberForOffset(offset, 0), line) << offset;
    setText(U"ab\n");
    EXPECT_EQ(lines->getLineNumberForOffset(3, 0), 1);
}

TEST_F(Division, LookupWithoutLines) {
    EXPECT_EQ(lines->getLineNumberForOffset(0, 0), 0);
    EXPECT_EQ(lines->getLineNumberForOffset(5, 0), -1);
    EXPECT_EQ(lines->getLine(0), nullptr);
}

TEST_F(Division, RescanTakesTheFirstOfEquallyLongLines) {
    setText(U"ab\ncd\nef");
    EXPECT_EQ(lines->LongestLineIdx(), 0);
    // Discards the messages from setText, so the last check sees just what the rescan posts.
    take();
    lines->rescanLengths();
    EXPECT_EQ(lines->LongestLineIdx(), 0);
    EXPECT_EQ(take(), (std::vector<Posted>{longest(0)}));
}

TEST_F(Division, TabWidthReachesEveryLine) {
    setText(U"a\tb\nc\n");
    lines->setTabWidth(3);
    for (int64_t i = 0; i < lines->Count(); ++i) EXPECT_EQ(lines->getLine(i)->TABCHAR, "   ");
    // Width 0 is accepted and turns the tab text into an empty string.
    lines->setTabWidth(0);
    EXPECT_EQ(lines->getLine(0)->TABCHAR, "");
    EXPECT_EQ(lines->TabWidth(), 0);
}

TEST_F(Division, ClearResetsTheRecords) {
    setText(U"abc\ndef\n");
    lines->LineNeedsIndentation(1);
    lines->clear();
    EXPECT_EQ(lines->Count(), 0);
    EXPECT_EQ(lines->LongestLineIdx(), -1);
    // First 0 with last -1 is an empty range, meaning no line is waiting for indentation.
    EXPECT_EQ(lines->FirstLineForIndentation(), 0);
    EXPECT_EQ(lines->LastLineForIndentation(), -1);
    EXPECT_EQ(lines->invisibleLines(), 0);
}

}  // namespace
}  // namespace vornic::editor::testing
