// Long lines: the prefix-width tables of long runs (widths, the search, the
// kept tables found again or made anew), the halving hit test against the
// one-by-one scan, and painting only the part of a long run that is in view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../highlight/HighlightTestSupport.h"
#include "PaintTestSupport.h"
#include "base/Utf8.h"
#include "editor/lines/PrefixWidths.h"

namespace vornic::editor {
namespace {

using Call = RecordingGraphics::Call;
using testing::Doc;
using testing::monaco;

// A proportional fake: every character has its own width (3 to 13 px, by
// code point), bold adds 1 px, so boundaries fall irregularly.
class ProportionalGraphics final : public Graphics {
public:
    double Width() const override { return 800; }
    double Height() const override { return 600; }
    double StringWidth(std::string_view text) override {
        ++measureCount;
        double w = 0;
        for (size_t at = 0; at < text.size();) {
            const char32_t c = utf8::decode(text, at);
            w += 3 + static_cast<double>(c % 11) + (Bold() ? 1 : 0);
        }
        return w;
    }
    double TextHeight() override { return 13; }
    double TextAscent() override { return 9; }
    void DrawString(std::string_view, double, double) override {}
    void FillRect(double, double, double, double) override {}
    void FillRoundRect(double, double, double, double, double, double) override {}
    void DrawRoundRect(double, double, double, double, double, double) override {}
    void SetClip(double, double, double, double) override {}
    void ClearClip() override {}
    void DrawPicture(const Picture&, double, double) override {}
    double PictureWidth(const Picture&) const override { return 0; }
    double PictureHeight(const Picture&) const override { return 0; }
    Color HighlightColor() const override { return Color(0x3399FF); }
    int64_t measureCount = 0;
};

std::string repeat(std::string_view unit, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
}

class LongLinesTest : public ::testing::Test {
protected:
    void SetUp() override { PrefixWidths::forgetAll(); }
    void TearDown() override { PrefixWidths::forgetAll(); }
};

TEST_F(LongLinesTest, ATableGivesTheWidthOfEveryBeginningAndFindsWhereAWidthIsReached) {
    Doc doc(repeat("a", 1000) + std::string("\x01") + repeat("b", 299));  // 1300 characters
    auto g = monaco();
    const auto table = PrefixWidths::of(g, *doc.buffer, 0, 1300);
    ASSERT_EQ(table->size(), 1300);
    EXPECT_EQ(table->total(), 13000);
    for (int64_t k : {0, 1, 127, 128, 129, 640, 1000, 1001, 1299, 1300}) {
        g.measureCount = 0;
        EXPECT_EQ(table->width(g, k), 10.0 * static_cast<double>(k)) << k;
        EXPECT_LE(g.measureCount, 1) << "one measurement inside a block at most";
    }
    struct Case {
        double x;
        bool orEqual;
        int64_t k;
    } cases[] = {
        {-5, false, 0},   {0, false, 1},     {0, true, 0},         {1280, false, 129}, {1280, true, 128},
        {1281, true, 129}, {12999, false, 1300}, {13000, true, 1300}, {13000, false, 1301},
    };
    for (const Case& c : cases) EXPECT_EQ(table->firstReaching(g, c.x, c.orEqual), c.k) << c.x << " " << c.orEqual;
    EXPECT_EQ(table->shownText(999, 3), "a\u2400b") << "U+0001 is shown, and measured, as U+2400";
}

TEST_F(LongLinesTest, KeptTablesAreFoundAgainAfterAnEditElsewhereAndMadeAnewForAnEditedRun) {
    Doc doc(repeat("x", 600) + "\nshort\n");
    auto g = monaco();
    const auto first = PrefixWidths::of(g, *doc.buffer, 0, 600);
    const int64_t builds = PrefixWidths::buildCount();
    EXPECT_EQ(PrefixWidths::of(g, *doc.buffer, 0, 600), first) << "same text, same stamp";
    doc.buffer->replace(603, 2, "ORT");  // another line changes
    EXPECT_EQ(PrefixWidths::of(g, *doc.buffer, 0, 600), first) << "found again by its characters";
    EXPECT_EQ(PrefixWidths::buildCount(), builds);
    doc.buffer->replace(0, 0, "yy");  // the run moves: found at its new place
    EXPECT_EQ(PrefixWidths::of(g, *doc.buffer, 2, 600), first);
    doc.buffer->replace(10, 1, "z");  // the run itself changes
    const auto edited = PrefixWidths::of(g, *doc.buffer, 2, 600);
    EXPECT_NE(edited, first);
    EXPECT_EQ(PrefixWidths::buildCount(), builds + 1);
    g.setBold(true);
    EXPECT_NE(PrefixWidths::of(g, *doc.buffer, 2, 600), edited) << "another style, another table";
    for (int i = 0; i < static_cast<int>(PrefixWidths::kKept); ++i) PrefixWidths::of(g, *doc.buffer, 2 + i, 500);
    g.setBold(false);
    const int64_t before = PrefixWidths::buildCount();
    PrefixWidths::of(g, *doc.buffer, 2, 600);
    EXPECT_EQ(PrefixWidths::buildCount(), before + 1) << "only the last few tables are kept";
}

TEST_F(LongLinesTest, TextWidthOfALongRunIsTheSameAsMeasuringItsBeginning) {
    ProportionalGraphics g;
    const std::string run = repeat("The quick brown fox; ", 40);  // 840 characters, one run
    std::string joined;
    for (char c : run) joined += c == ' ' ? '_' : c;
    Doc doc("ab\t" + joined + " end");
    TextLine& line = doc.line(0);
    for (int64_t upTo : {1, 3, 4, 130, 131, 500, 842, 843, 844, 847}) {
        const std::string text = doc.buffer->getText(0, upTo);
        std::string expanded;
        for (char c : text) expanded += c == '\t' ? std::string(4, ' ') : std::string(1, c);
        EXPECT_EQ(line.TextWidth(*doc.buffer, g, false, upTo), static_cast<float>(g.StringWidth(expanded))) << upTo;
    }
}

// The hit test's halving search against trying each offset in turn, on
// lines of every kind of segment, at every pixel (and from several starts).
TEST_F(LongLinesTest, HalvingFindsTheSameOffsetAsTheScanOneByOne) {
    HighlightDefinition def;
    ASSERT_TRUE(def.LoadFromXml(R"(<highlightDefinition version="1.4">
        <placeholders highlightColor="#123456">&lt;#(?:(\w+):)?(\w*)#&gt;</placeholders>
        <contexts defaultColor="#000000"></contexts></highlightDefinition>)"));
    const std::string texts[] = {
        "ab cd\tef\n",
        "x <#name#> yy\tz <#a:b#>\r\n",
        repeat("m", 700) + " " + repeat("il", 300) + "\t" + std::string("q\x01r"),
        "",
    };
    for (const std::string& text : texts) {
        for (bool showInvisibles : {false, true}) {
            ProportionalGraphics g;
            Doc doc(text);
            TextLine& line = doc.line(0);
            line.Highlight(&def, *doc.buffer, nullptr, Color());
            const int64_t n = line.Length();
            int64_t longest = 0;
            for (const TextSegment& s : line.words) longest = std::max(longest, s.Length());
            EXPECT_EQ(longest >= PrefixWidths::kLongRun, n > 1000) << "the long line has runs measured by tables";
            const auto total = static_cast<int64_t>(line.TextWidth(*doc.buffer, g, showInvisibles, n));
            for (int64_t from : {int64_t{0}, n / 3, n}) {
                // The scan's answer only moves right as x grows.
                int64_t scan = from;
                for (int64_t x = -3; x <= total + 12; ++x) {
                    while (scan <= n && static_cast<int64_t>(line.TextWidth(*doc.buffer, g, showInvisibles, scan)) < x)
                        ++scan;
                    ASSERT_EQ(line.FirstOffsetReachingX(*doc.buffer, g, showInvisibles, from, x), scan)
                        << "line " << text.substr(0, 20) << " from " << from << " x " << x;
                }
            }
        }
    }
}

TEST_F(LongLinesTest, OnlyTheCharactersOfALongRunInViewAreDrawn) {
    // 1000 characters "0123456789..." in one run, then " tail".
    std::string run;
    for (int i = 0; i < 1000; ++i) run += static_cast<char>('0' + i % 10);
    struct Case {
        double x;        // where the line starts
        double canvas;   // the canvas width
        int64_t from;    // first character drawn
        int64_t count;   // characters drawn
    } cases[] = {
        {0, 20000, 0, 1000},       // all in view: the whole run
        {-995, 800, 98, 83},       // cut on both sides: 98 .. 180, one more each side
        {-5, 800, 0, 82},          // cut on the right only
        {-9000, 20000, 899, 101},  // cut on the left only
        {-10, 800, 0, 82},         // the first character just out of view
    };
    for (const Case& c : cases) {
        Doc doc(run + " tail");
        auto g = monaco(c.canvas, 100);
        doc.line(0).Paint(*doc.buffer, g, c.x, 20, Color(), false, 0, 0, true, false);
        ASSERT_FALSE(g.calls.empty());
        const Call& drawn = g.calls.front();
        ASSERT_EQ(drawn.kind, Call::String);
        EXPECT_EQ(drawn.text, run.substr(static_cast<size_t>(c.from), static_cast<size_t>(c.count))) << c.x;
        EXPECT_EQ(drawn.x, c.x + 10.0 * static_cast<double>(c.from)) << c.x;
        EXPECT_EQ(doc.line(0).TotalWidth(), 10050) << "the whole line is still laid out";
    }
    // A short run partly in view is drawn whole, as before.
    Doc doc("abcdefgh");
    auto g = monaco(50, 100);
    doc.line(0).Paint(*doc.buffer, g, -30, 20, Color(), false, 0, 0, true, false);
    ASSERT_EQ(g.calls.size(), 1u);
    EXPECT_EQ(g.calls[0].text, "abcdefgh");
}

TEST_F(LongLinesTest, RepaintingAMillionCharacterLineMeasuresOnlyInsideOneOrTwoBlocks) {
    Doc doc(repeat("k", 1000000));
    auto g = monaco(1200, 900);
    TextLine& line = doc.line(0);
    line.Paint(*doc.buffer, g, -5000000, 20, Color(), false, 0, 0, true, false);
    EXPECT_EQ(line.TotalWidth(), 10000000);
    g.calls.clear();
    g.measureCount = 0;
    line.Paint(*doc.buffer, g, -5000000, 20, Color(), false, 0, 0, true, false);
    ASSERT_EQ(g.calls.size(), 1u);
    EXPECT_EQ(g.calls[0].text.size(), 122u) << "the 120 characters in view and one on each side";
    EXPECT_EQ(g.calls[0].x, -10) << "the one beside on the left";
    EXPECT_LE(g.measureCount, 16) << "two halvings inside a block, no measurement of the run";
}

}  // namespace
}  // namespace vornic::editor
