// Painting one line on the recording graphics: positions, glyphs of
// invisible characters, width caching, placeholder boxes and the
// selection, the closing line of a fold, the trail image.
#include <gtest/gtest.h>

#include "../highlight/HighlightTestSupport.h"
#include "PaintTestSupport.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {
namespace {

using Call = RecordingGraphics::Call;
using testing::Doc;
using testing::monaco;

// The colour expected of the glyphs that stand for invisible characters: the recording graphics'
// highlight colour with 50 taken from each component.
const Color kGlyph = EditorGlobals::DarkerColor(RecordingGraphics::kHighlight, 50);

// Keeps drawing order, so the indexes in the tests count strings from left to right. The calls are
// copied, so the result outlives clearing g.calls.
std::vector<Call> stringsOf(const RecordingGraphics& g) {
    std::vector<Call> out;
    for (const Call& c : g.calls)
        if (c.kind == Call::String) out.push_back(c);
    return out;
}

// Every character measures 10 px here and a tab four of them. From x = 5, "a" ends at 15, the tab
// at 55, "b" at 65 and the blank at 75, where "c" starts. Width leaves out the starting x: 10 + 40
// + 10 + 10 + 10 = 80.
TEST(TextLinePaintTest, TextGoesLeftToRightAndInvisiblesShowOnlyWhenAsked) {
    Doc doc("a\tb c\n");
    auto g = monaco();
    TextLine& line = doc.line(0);
    line.Paint(*doc.buffer, g, 5, 20, Color(0x112233), false, 0, 0, true, false);
    auto s = stringsOf(g);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].text, "a");
    EXPECT_EQ(s[0].x, 5);
    EXPECT_EQ(s[0].color, Color(0x112233)) << "not highlighted: the colour argument";
    EXPECT_EQ(s[1].text, "b");
    EXPECT_EQ(s[1].x, 5 + 10 + 40) << "a tab advances by TABCHAR";
    EXPECT_EQ(s[2].x, 5 + 10 + 40 + 10 + 10);
    EXPECT_EQ(line.Width, 80) << "a hidden line end adds nothing";

    g.calls.clear();
    line.Paint(*doc.buffer, g, 5, 20, Color(0x112233), true, 0, 0, true, false);
    s = stringsOf(g);
    // In order: a, the tab's arrow, b, the blank's dot, c and the pilcrow. The arrow sits at the
    // left edge of the tab's 40 px and doesn't change the advance.
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[1].text, "\u279D");
    EXPECT_EQ(s[1].x, 15);
    EXPECT_EQ(s[1].color, kGlyph);
    EXPECT_EQ(s[3].text, "\u00B7");
    EXPECT_EQ(s[5].text, "\u00B6");
    EXPECT_EQ(line.Width, 90) << "a shown line end measures the pilcrow";
}

TEST(TextLinePaintTest, ASecondPaintMeasuresNothing) {
    Doc doc("one two\tthree\n");
    auto g = monaco();
    TextLine& line = doc.line(0);
    line.Paint(*doc.buffer, g, 0, 20, Color(), false, 0, 0, true, false);
    const double width = line.Width;
    // Reset after the first paint, which fills the width caches, so only the repaint is counted.
    g.measureCount = 0;
    line.Paint(*doc.buffer, g, 0, 20, Color(), false, 0, 0, true, false);
    EXPECT_EQ(g.measureCount, 0);
    EXPECT_EQ(line.Width, width);
    line.Paint(*doc.buffer, g, 0, 20, Color(), true, 0, 0, true, false);
    EXPECT_GT(g.measureCount, 0) << "another invisibles setting measures again";
}

// The first word is 30 px and the blank ends at 40, exactly the canvas width, so "zzz" is not
// drawn. Its 30 px still count towards Width, which gives 70.
TEST(TextLinePaintTest, ControlOneShowsAsTheNulSymbolAndOffCanvasSegmentsAreMeasuredNotDrawn) {
    Doc doc(std::string("x\x01y zzz"));
    auto g = monaco(40, 100);
    TextLine& line = doc.line(0);
    line.Paint(*doc.buffer, g, 0, 20, Color(), false, 0, 0, true, false);
    auto s = stringsOf(g);
    ASSERT_EQ(s.size(), 1u) << "'zzz' starts past the canvas";
    EXPECT_EQ(s[0].text, "x\u2400y");
    EXPECT_EQ(line.Width, 70);
}

// The tab and two blanks would take 60 px, but the text starts at 100 + 32, so the indent set on
// the line replaces their measured width. A segment width of -1 means not measured yet.
TEST(TextLinePaintTest, TheClosingLineOfAFoldSkipsItsLeadingWhitespace) {
    Doc doc("\t  end x\n");
    auto g = monaco();
    TextLine& line = doc.line(0);
    line.setIndent(32);
    line.Paint(*doc.buffer, g, 100, 20, Color(), true, 0, 0, false, true);
    auto s = stringsOf(g);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0].text, "end");
    EXPECT_EQ(s[0].x, 132) << "starts at x plus the visual indent";
    EXPECT_EQ(s.back().text, "\u00B6") << "the trailing line end is still there";
    EXPECT_EQ(line.words[0].Width, -1) << "a left-out segment's cache is untouched";
}

TEST(TextLinePaintTest, PlaceholderBoxesDarkenAndInvertWhollyInsideTheSelection) {
    HighlightDefinition def;
    ASSERT_TRUE(def.LoadFromXml(R"(<highlightDefinition version="1.4">
        <placeholders highlightColor="#123456">&lt;#(?:(\w+):)?(\w*)#&gt;</placeholders>
        <contexts defaultColor="#000000"></contexts></highlightDefinition>)"));
    Doc doc("a <#name#> b");
    TextLine& line = doc.line(0);
    // Highlighting has to come first: it splits the line into segments and fills the placeholder
    // list that the test reads.
    line.Highlight(&def, *doc.buffer, nullptr, Color());
    ASSERT_EQ(line.placeholders.size(), 1u);
    const Color box = line.placeholders[0]->placeholderBackgroundColor;
    struct Case {
        int64_t selStart, selLength;
        int d;
        bool inverted;
    } cases[] = {{0, 0, 0, false}, {2, 8, 50, true}, {0, 20, 50, true}, {3, 8, 0, false}};
    // The placeholder covers offsets 2 to 9. Selecting 8 characters from 2 just covers it, and a
    // selection running past the line's end counts too. Starting at 3 misses its first character,
    // so the box keeps its plain colours.
    for (const Case& c : cases) {
        auto g = monaco();
        line.Paint(*doc.buffer, g, 0, 20, Color(), false, c.selStart, c.selLength, true, false);
        const Call* fill = nullptr;
        const Call* outline = nullptr;
        const Call* label = nullptr;
        for (const Call& call : g.calls) {
            if (call.kind == Call::FillRound) fill = &call;
            if (call.kind == Call::OutlineRound) outline = &call;
            if (call.kind == Call::String && call.text == "  name  ") label = &call;
        }
        ASSERT_TRUE(fill && outline && label);
        EXPECT_EQ(fill->x, 20);
        EXPECT_EQ(fill->y, 20 - 9);
        EXPECT_EQ(fill->width, 80) << "label and two blanks each side";
        EXPECT_EQ(fill->height, 14);
        EXPECT_EQ(fill->arcWidth, 13);
        EXPECT_EQ(fill->color, EditorGlobals::DarkerColor(box, c.d));
        EXPECT_EQ(outline->color, EditorGlobals::DarkerColor(EditorGlobals::DarkerColor(box, 30), c.d));
        // Segment 2 is the placeholder, after "a" and the blank.
        const Color own = line.words[2].TextColor;
        EXPECT_EQ(label->color, c.inverted ? EditorGlobals::InvertColor(own) : own);
    }
}

TEST(TextLinePaintTest, AFoldedLineDrawsItsTrailAfterTheText) {
    struct Trail : Picture {};
    EditorGlobals::setBlockFoldedTrailImage(std::make_shared<Trail>());
    Doc doc("if x\nend if\n");
    auto g = monaco();
    TextLine& line = doc.line(0);
    line.folded = true;
    line.Paint(*doc.buffer, g, 10, 20, Color(), false, 0, 0, true, false);
    // The trail is the last call, 3 px after the 40 px of "if x"; the hidden line end adds no
    // width.
    const Call& trail = g.calls.back();
    ASSERT_EQ(trail.kind, Call::Picture);
    EXPECT_EQ(trail.x, 10 + 40 + 3);
    // Centred on the font's height (12), one pixel low.
    EXPECT_EQ(trail.y, 20 - 9 + (12 - 8) / 2.0 + 1);
    // The image is shared by all lines, so it is removed before other tests paint.
    EditorGlobals::setBlockFoldedTrailImage(nullptr);
}

}  // namespace
}  // namespace vornic::editor
