// Printing one line within a width: fitting, wrapping, cutting, stopping at
// the edge, backgrounds, visual indentation, rows drawn from a later row;
// the mends (progress at any width, the line's caches left alone) and a
// randomized check that every character is printed once.
#include <gtest/gtest.h>

#include <random>

#include "PaintTestSupport.h"

namespace vornic::editor {
namespace {

using Call = RecordingGraphics::Call;
using testing::Doc;
using testing::monaco;

struct Drawn {
    std::string text;
    double x, y;
};

// Only String calls are kept, in the order they were made, so fills and clips never shift the
// indexes the tests use.
std::vector<Drawn> drawn(const RecordingGraphics& g) {
    std::vector<Drawn> out;
    for (const Call& c : g.calls)
        if (c.kind == Call::String) out.push_back({c.text, c.x, c.y});
    return out;
}

int64_t print(Doc& doc, RecordingGraphics& g, double x, double y, int64_t width, bool wrap, bool invisibles = false,
              bool indent = false) {
    return doc.line(0).PrinterPaint(*doc.buffer, g, x, y, width, Color(), invisibles, wrap, indent);
}

TEST(TextLinePrintTest, ALineThatFitsTakesOneRowEitherWay) {
    for (bool wrap : {false, true}) {
        Doc doc("ab cd\n");
        auto g = monaco();
        // Five characters of 10 px end at 50, which equals the width, so the limit itself still
        // counts as fitting.
        EXPECT_EQ(print(doc, g, 0, 20, 50, wrap), 1) << "ends exactly at the limit";
        auto d = drawn(g);
        // The blank draws no string while invisibles are off, so "cd" is the second entry. It
        // starts after "ab" and the blank, at 20 + 10 = 30.
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d[1].x, 30);
    }
}

TEST(TextLinePrintTest, WrapMovesASegmentWholeToTheNextRowAndNoWrapStops) {
    Doc doc("ab cd ef\n");
    auto g = monaco();
    // "ab" and the blank take 30 px and "cd" would end at 50, past 45, so it moves down whole. The
    // same sum sends "ef" to a third row, giving baselines 20, 33 and 46.
    EXPECT_EQ(print(doc, g, 3.7, 20, 45, true), 3);
    auto d = drawn(g);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].x, 3);
    EXPECT_EQ(d[1].text, "cd");
    EXPECT_EQ(d[1].x, 3) << "a new row starts at x truncated";
    EXPECT_EQ(d[1].y, 33);
    EXPECT_EQ(d[2].y, 46);

    auto h = monaco();
    // Without wrapping the same overrun ends the line: "cd" is not cut to the 15 px that are left,
    // it is dropped along with what follows.
    EXPECT_EQ(print(doc, h, 0, 20, 45, false), 1);
    EXPECT_EQ(drawn(h).size(), 1u) << "nothing after the first segment past the edge";
}

TEST(TextLinePrintTest, ATooWideWordIsCutRowByRow) {
    Doc doc("abcdefghijklmn\n");  // 140 px at 40 px a row
    auto g = monaco();
    // A piece must stay below 40 px, not reach it, so each row takes three characters: 3 + 3 + 3 +
    // 3 + 2 = 14 in five rows. Four to a row would have needed only four.
    EXPECT_EQ(print(doc, g, 0, 20, 40, true), 5);
    auto d = drawn(g);
    ASSERT_EQ(d.size(), 5u);
    std::string all;
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i].y, 20 + 13.0 * static_cast<double>(i));
        EXPECT_LE(d[i].text.size() * 10, 40u);
        all += d[i].text;
    }
    // Joining the pieces shows that no character is lost or doubled where the word is cut.
    EXPECT_EQ(all, "abcdefghijklmn");

    auto h = monaco();
    EXPECT_EQ(print(doc, h, 0, 20, 40, false), 1);
    ASSERT_EQ(drawn(h).size(), 1u);
    EXPECT_EQ(drawn(h)[0].text, "abc") << "the cut keeps what stays below the width";
}

TEST(TextLinePrintTest, BackgroundsAreFilledEvenWhereTextIsNotDrawn) {
    Doc doc("a b\n");
    TextLine& line = doc.line(0);
    line.ParseLine(*doc.buffer, Color());
    // The blank is swapped for one with a background only after ParseLine, because the line has no
    // segments to replace before that. The print has to use these segments as they are for the
    // fill to appear.
    line.words[1] = TextSegment(1, 1, TextSegment::kSpace, Color(), Color(0x00FF00), false, false, false);
    auto g = monaco();
    print(doc, g, 10, 20, 100, true, false, true);  // indent 0
    line.setIndent(32);
    auto h = monaco();
    print(doc, h, 10, 20, 100, true, false, true);
    for (RecordingGraphics* rg : {&g, &h}) {
        // Only the second recording was made with an indent of 32, so each expected x differs by
        // that much. From x = 10, "a" takes 10 px, the filled blank starts at 20 and "b" at 30.
        const double shift = rg == &h ? 32 : 0;
        const Call* fill = nullptr;
        for (const Call& c : rg->calls)
            if (c.kind == Call::Rect) fill = &c;
        // An assertion that stops the test, since the lines below dereference the pointer.
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->x, 20 + shift);
        EXPECT_EQ(fill->y, 11);
        EXPECT_EQ(fill->width, 10);
        EXPECT_EQ(fill->height, 14);
        EXPECT_EQ(fill->color, Color(0x00FF00));
        EXPECT_EQ(drawn(*rg).back().x, 30 + shift) << "text shifts with the indent";
    }
}

TEST(TextLinePrintTest, VisualIndentShiftsDrawingButNotRowBreaks) {
    Doc doc("ab cd\n");
    doc.line(0).setIndent(32);
    auto g = monaco();
    // "ab" and the blank fill the 30 px, so "cd" starts the second row. Were the indent of 32
    // counted against the width, not even the first word would fit.
    EXPECT_EQ(print(doc, g, 0, 20, 30, true, false, true), 2) << "breaks as without the indent";
    auto d = drawn(g);
    EXPECT_EQ(d[0].x, 32);
    EXPECT_EQ(d[1].x, 32);
}

TEST(TextLinePrintTest, PrintingLeavesTheLineAndItsSegmentsAsTheyWere) {
    Doc doc("one two\n");
    TextLine& line = doc.line(0);
    auto screen = monaco();
    // The screen paint fills the cached widths and the font name of each measured segment; these
    // are the values the print must not touch.
    line.Paint(*doc.buffer, screen, 0, 20, Color(), false, 0, 0, true, false);
    const double width = line.Width;
    std::vector<double> widths;
    for (const TextSegment& s : line.words) widths.push_back(s.Width);
    auto page = monaco();
    // Font, width and invisibles all differ from the screen paint, so a print that wrote to the
    // line's own segments would show in at least one of the checks below.
    page.setTextFont("Andale Mono");
    line.PrinterPaint(*doc.buffer, page, 0, 20, 25, Color(), true, true, false);
    EXPECT_EQ(line.Width, width);
    EXPECT_FALSE(line.showInvisible);
    for (size_t i = 0; i < widths.size(); ++i) EXPECT_EQ(line.words[i].Width, widths[i]);
    EXPECT_EQ(line.words[0].lastFont(), "Monaco");
}

TEST(TextLinePrintTest, PiecesWiderThanARowGoAloneAndClipped) {
    Doc doc("a\tb\n", 8);  // the tab measures 80 px
    auto g = monaco();
    // At a tab size of 8 the tab is 80 px wide against a row of 35. It cannot be cut like a word,
    // so "a", the tab and "b" each get a row.
    EXPECT_EQ(print(doc, g, 0, 20, 35, true, true), 3);
    std::vector<const Call*> clips;
    for (const Call& c : g.calls)
        if (c.kind == Call::Clip) clips.push_back(&c);
    // Only the tab exceeds the row width, so it alone is clipped, to the row's own 35 px.
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->x, 0);
    EXPECT_EQ(clips[0]->width, 35);
    auto d = drawn(g);
    // Invisibles are on: the tab draws an arrow and the line end adds a fourth string after "b".
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[1].text, "\u279D");
    EXPECT_EQ(d[1].y, 33) << "the tab takes a row of its own";
    EXPECT_EQ(d[2].text, "b");
    EXPECT_EQ(d[2].y, 46);
}

TEST(TextLinePrintTest, OnlyTheAskedRowsAreDrawnFromTheirOwnBaseline) {
    Doc doc("aa bb cc dd\n");
    auto g = monaco();
    // Each word with its blank fills a 30 px row, so the line has four rows and the result still
    // counts them all. The y passed in is the baseline of the first row drawn, not of row 0, hence
    // "bb" at 100.
    EXPECT_EQ(doc.line(0).PrinterPaint(*doc.buffer, g, 0, 100, 30, Color(), false, true, false, 1, 2), 4);
    auto d = drawn(g);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].text, "bb");
    EXPECT_EQ(d[0].y, 100);
    EXPECT_EQ(d[1].text, "cc");
    EXPECT_EQ(d[1].y, 113);
}

// Random lines at random widths down to 1 px: the call ends and every
// character of the text is drawn exactly once, in order.
TEST(TextLinePrintTest, RandomWidthsEndAndPrintEveryCharacterOnce) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(7);
    const std::string alphabet = "abcdefgh  \t";
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
        // Tab sizes run from 0 to 4, so tabs without width occur too.
        Doc doc(text + "\n", static_cast<int64_t>(rng() % 5));
        // Widths run from 1 to 120 px. Below 10 px not even one character fits, and the print must
        // still move on by a character at a time.
        const int64_t width = 1 + static_cast<int64_t>(rng() % 120);
        auto g = monaco(2000, 100000);
        const int64_t rows = print(doc, g, 0, 20, width, true);
        std::string printed;
        for (const Drawn& d : drawn(g)) printed += d.text;
        std::string expected;
        // Blanks and tabs draw no string with invisibles off, so they are left out of the expected
        // text.
        for (char c : text)
            if (c != ' ' && c != '\t') expected += c;
        EXPECT_EQ(printed, expected) << "'" << text << "' at " << width;
        EXPECT_GE(rows, 1);
        // A generous bound of two rows per character plus one: a line of 40 characters may take 81
        // rows, so repeated empty rows would be noticed.
        EXPECT_LE(rows, 2 * n + 1);
    }
}

}  // namespace
}  // namespace vornic::editor
