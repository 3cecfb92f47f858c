// Segmentation and measuring of one line: the plain split, widths up to an
// offset, hit-testing by pixel, the text shown for a character, and
// colouring through a definition (the appended CR and the mend for a
// context that swallows it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../highlight/HighlightTestSupport.h"
#include "PaintTestSupport.h"

namespace vornic::editor {
namespace {

using testing::Doc;
using testing::monaco;

// "offset,length,type" per segment.
std::vector<std::string> shape(const TextLine& line) {
    // The types appear as numbers: in the cases below 0 is a word, 1 a blank, 2 a tab and 3 a line
    // end.
    std::vector<std::string> out;
    for (const TextSegment& s : line.words)
        out.push_back(std::to_string(s.Offset()) + "," + std::to_string(s.Length()) + "," + std::to_string(s.Type));
    return out;
}

// Every blank is a segment of its own, as "1,1,1" and "2,1,1" show for two in a row, while CR LF
// is one segment of length 2. A lone CR ends a line as well.
TEST(TextLineSegmentsTest, ParseLineSplitsAtBlanksTabsAndLineEnds) {
    struct Case {
        const char* text;
        std::vector<std::string> segments;
    } cases[] = {
        {"a  b\r\n", {"0,1,0", "1,1,1", "2,1,1", "3,1,0", "4,2,3"}},
        {"x\r\n", {"0,1,0", "1,2,3"}},
        {"\tab\tc", {"0,1,2", "1,2,0", "3,1,2", "4,1,0"}},
        {"word", {"0,4,0"}},
        {"a\r", {"0,1,0", "1,1,3"}},
    };
    for (const Case& c : cases) {
        Doc doc(c.text);
        doc.line(0).ParseLine(*doc.buffer, Color(0x123456));
        EXPECT_EQ(shape(doc.line(0)), c.segments) << c.text;
        // The plain split knows no styles, so each segment takes the colour passed in and nothing
        // else.
        for (const TextSegment& s : doc.line(0).words) {
            EXPECT_EQ(s.TextColor, Color(0x123456));
            EXPECT_FALSE(s.HasBackgroundColor || s.Bold || s.Italic || s.Underline);
        }
    }
}

TEST(TextLineSegmentsTest, TextWidthCountsTabsAsTabWidthBlanksAndLineEndsOnlyWhenShown) {
    Doc doc("a\tbcd\nx");
    auto g = monaco();
    TextLine& line = doc.line(0);
    // The last argument is how many characters from the line's start to measure; -1 takes the
    // whole line and 100, past the end, is treated likewise.
    EXPECT_EQ(line.TextWidth(*doc.buffer, g, false, 0), 0);
    EXPECT_EQ(line.TextWidth(*doc.buffer, g, false, 1), 10);
    // Three characters are "a" at 10 px, the tab at four times 10, and the "b" of "bcd" at 10.
    EXPECT_EQ(line.TextWidth(*doc.buffer, g, false, 3), 10 + 40 + 10) << "inside a word: its first characters";
    EXPECT_EQ(line.TextWidth(*doc.buffer, g, false, -1), 10 + 40 + 30);
    // The line end adds 10 px only because invisibles are on here; with them off the whole line
    // stays at 80.
    EXPECT_EQ(line.TextWidth(*doc.buffer, g, true, 100), 10 + 40 + 30 + 10) << "a shown line end measures a blank";
    Doc empty("a\n");
    EXPECT_EQ(empty.line(1).TextWidth(*empty.buffer, g, false, -1), 0) << "the empty last line";
}

TEST(TextLineSegmentsTest, TextWidthReusesPaintedWidthsButRemeasuresAPartialWord) {
    Doc doc("abc de");
    auto g = monaco();
    TextLine& line = doc.line(0);
    // Painting measures the segments and keeps their widths, so the calls below can show which
    // ones are measured again.
    line.Paint(*doc.buffer, g, 0, 20, Color(), false, 0, 0, true, false);
    EXPECT_EQ(line.TotalWidth(), 60);
    g.measureCount = 0;
    EXPECT_EQ(line.TextWidth(*doc.buffer, g, false, -1), 60) << "the whole line's cached width";
    // "abc" and the blank come from the cache as 30 + 10. A cached width cannot be split, so the
    // "d" of "de" is measured for the last 10.
    EXPECT_EQ(line.TextWidth(*doc.buffer, g, false, 5), 50);
    EXPECT_EQ(g.measureCount, 1) << "only the part of 'de' is measured";
    // Cached widths belong to one font and size, so after this change they no longer count. The
    // recorder still gives 10 px a character, which is why the width below stays 30 and only the
    // measure count tells the difference.
    g.setTextSize(14);
    g.measureCount = 0;
    EXPECT_EQ(line.TextWidth(*doc.buffer, g, false, 3), 30);
    EXPECT_EQ(g.measureCount, 1) << "another size forgets the cached width and measures again";
    EXPECT_TRUE(line.words[0].MeasuredWith(g.TextFontName(), 14)) << "what was measured is kept for the new size";
    EXPECT_EQ(line.words[0].Width, 30);
}

TEST(TextLineSegmentsTest, TextWidthKeepsTheWidthsItMeasuresSoAnUnpaintedLineCanBeHitTested) {
    Doc doc("ab cd\tef\n");
    auto g = monaco();
    TextLine& line = doc.line(0);
    // Nothing has been painted yet, so this call has to build the segments and measure them
    // itself. The terms are "ab", the blank, "cd", the tab and "ef".
    EXPECT_EQ(line.TextWidth(*doc.buffer, g, false, -1), 20 + 10 + 20 + 40 + 20);
    // The blank covers 20 to 30 and the tab 50 to 90, so 25 and 55 fall into segments 1 and 3.
    // With widths still at -1 the running sum would lead elsewhere.
    EXPECT_EQ(line.LocalSegmentForXPos(25), &line.words[1]) << "widths measured, not -1";
    EXPECT_EQ(line.LocalSegmentForXPos(55), &line.words[3]);
    EXPECT_EQ(line.words.back().Width, -1) << "a line end's width depends on the invisibles setting";
    g.measureCount = 0;
    // Seven characters end after the "e": the four segments before it come from the cache, and
    // only that one letter needs measuring.
    EXPECT_EQ(line.TextWidth(*doc.buffer, g, false, 7), 20 + 10 + 20 + 40 + 10);
    EXPECT_EQ(g.measureCount, 1) << "only the part of 'ef'";
}

TEST(TextLineSegmentsTest, LocalSegmentForXPosGivesTheLeftSegmentOnABorder) {
    Doc doc("ab cd");
    auto g = monaco();
    TextLine& line = doc.line(0);
    // Hit-testing does not split the line itself; until a paint or a measurement has done so the
    // result is null, which callers must expect.
    EXPECT_EQ(line.LocalSegmentForXPos(5), nullptr) << "no segments yet";
    line.Paint(*doc.buffer, g, 0, 20, Color(), false, 0, 0, true, false);
    EXPECT_EQ(line.LocalSegmentForXPos(0), &line.words[0]);
    // "ab" ends at 20 and the blank starts there, so a pixel on the border could belong to either.
    EXPECT_EQ(line.LocalSegmentForXPos(20), &line.words[0]) << "border belongs left";
    EXPECT_EQ(line.LocalSegmentForXPos(25), &line.words[1]);
    EXPECT_EQ(line.LocalSegmentForXPos(31), &line.words[2]);
    EXPECT_EQ(line.LocalSegmentForXPos(999), &line.words[2]) << "past the end: the last";
}

TEST(TextLineSegmentsTest, CharToDisplayAtShowsBlanksTabsAndLineEnds) {
    // Offsets count characters, not bytes: the two bytes C3 A9 are the single character 3, and the
    // line end is character 4. With a tab size of 2 the tab shows as two blanks.
    Doc doc("a \t\xC3\xA9\n", 2);
    const TextLine& line = doc.line(0);
    EXPECT_EQ(line.CharToDisplayAt(*doc.buffer, 0, false), "a");
    EXPECT_EQ(line.CharToDisplayAt(*doc.buffer, 1, false), " ");
    EXPECT_EQ(line.CharToDisplayAt(*doc.buffer, 2, false), "  ");
    EXPECT_EQ(line.CharToDisplayAt(*doc.buffer, 3, false), "\xC3\xA9");
    // A line end shows as nothing unless invisibles are asked for.
    EXPECT_EQ(line.CharToDisplayAt(*doc.buffer, 4, false), "");
    EXPECT_EQ(line.CharToDisplayAt(*doc.buffer, 4, true), "\u00B6");
    EXPECT_EQ(line.CharToDisplayAt(*doc.buffer, 9, true), "") << "past the text";
}

TEST(TextLineSegmentsTest, HighlightDropsTheAppendedCarriageReturnAndKeepsSymbols) {
    auto def = testing::builtin();
    ASSERT_NE(def, nullptr);
    Doc doc("function max\nx = 1\n");
    TextLine& line = doc.line(0);
    // The result is the context still open at the end of the line, here none, ready to be passed
    // to the next line.
    EXPECT_EQ(line.Highlight(def.get(), *doc.buffer, nullptr, Color()), nullptr);
    EXPECT_TRUE(line.highlighted);
    ASSERT_FALSE(line.words.empty());
    // "function max" has 12 characters, so the LF sits at offset 12. A CR left over from the
    // highlighter's text would push the last segment further.
    EXPECT_EQ(line.words.back().Offset(), 12) << "the line's own LF is the last segment";
    EXPECT_EQ(line.words.back().Type, TextSegment::kLineEnd);
    ASSERT_TRUE(line.LineSymbols);
    // The declaration on this line yields one symbol, kept on the line together with its segments.
    EXPECT_EQ(line.LineSymbols->size(), 1u);
    // An empty last line keeps no segments; without a definition a line is
    // parsed plainly and not highlighted.
    EXPECT_EQ(doc.line(2).Highlight(def.get(), *doc.buffer, nullptr, Color()), nullptr);
    EXPECT_TRUE(doc.line(2).words.empty());
    // The fallback colour is the one passed in, and the segments are the same as ParseLine would
    // give.
    doc.line(1).Highlight(nullptr, *doc.buffer, nullptr, Color(0x0000FF));
    EXPECT_FALSE(doc.line(1).highlighted);
    EXPECT_EQ(shape(doc.line(1)), (std::vector<std::string>{"0,1,0", "1,1,1", "2,1,0", "3,1,1", "4,1,0", "5,1,3"}));
}

TEST(TextLineSegmentsTest, AContextThatSwallowsTheCarriageReturnKeepsItsText) {
    // A context without whitespace context runs to the end of the text: the
    // appended CR is part of its last segment, which is shortened, not lost.
    HighlightDefinition def;
    ASSERT_TRUE(def.LoadFromXml(R"(<highlightDefinition version="1.4"><contexts defaultColor="#000000">
        <highlightContext name="Rest" highlightColor="#AA0000"><entryRegEx>#[^\n]*</entryRegEx></highlightContext>
        </contexts></highlightDefinition>)"));
    // The text has no line end, so the appended CR is the only one. The entry pattern stops only
    // at LF and thus matches "#xy" and the CR, four characters from offset 3, of which the line
    // holds just three.
    Doc doc("ab #xy");
    TextLine& line = doc.line(0);
    line.Highlight(&def, *doc.buffer, nullptr, Color());
    ASSERT_FALSE(line.words.empty());
    EXPECT_EQ(line.words.back().Offset(), 3);
    EXPECT_EQ(line.words.back().Length(), 3) << "'#xy' keeps its three characters";
    EXPECT_EQ(line.words.back().TextColor, Color(0xAA0000));
}

TEST(TextLineSegmentsTest, HighlightStartsInTheContextLeftOpenAbove) {
    HighlightDefinition def;
    ASSERT_TRUE(def.LoadFromXml(R"(<highlightDefinition version="1.4"><contexts defaultColor="#000000">
        <highlightContext name="Block" highlightColor="#660000"><startRegEx>/\*</startRegEx><endRegEx>\*/</endRegEx></highlightContext>
        </contexts></highlightDefinition>)"));
    Doc doc("a /* b\nc\nd */ e\n");
    auto open = doc.line(0).Highlight(&def, *doc.buffer, nullptr, Color());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(doc.line(1).Highlight(&def, *doc.buffer, open, Color()), open);
    EXPECT_EQ(doc.line(1).words[0].TextColor, Color(0x660000));
    EXPECT_EQ(doc.line(2).Highlight(&def, *doc.buffer, open, Color()), nullptr);
    // The context the line started in is remembered even though the line closed it and returned
    // null.
    EXPECT_EQ(doc.line(2).ContextIn, open);
}

}  // namespace
}  // namespace vornic::editor
