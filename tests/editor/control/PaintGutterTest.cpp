// The gutter's rows: numbers right-aligned, the caret line darker and
// bold, the modified-line bar, bookmarks, icons in place of numbers, fold
// markers, and nothing at all with line numbers off.
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "PaintFixture.h"
#include "editor/lines/LineManager.h"

namespace vornic::editor::testing {
namespace {

class Icon final : public Picture {};

TEST_F(PaintTest, GutterRowsShowNumbersMarksAndIcons) {
    ed->load(numberedLines(6));
    ed->setDisplayDirtyLines(true);
    ed->setDirtyLinesColor(Color(0xFF9999));
    ed->select(2 * 8 + 1, 0);  // the caret on line 2
    ed->lines()->getLine(3)->isDirty = true;
    ed->BookmarkTable()->insert(4);
    const auto icon = std::make_shared<Icon>();
    ed->lines()->getLine(5)->setIcon(icon);
    const RecordingGraphics g = paint();

    // Number areas: every row but the caret line's in the gutter colour.
    const std::vector<Call> plain = callsIn(g, Call::Rect, Color(0xEEEEEE));
    const std::vector<Call> caret = callsIn(g, Call::Rect, Color(0xDADADA));
    ASSERT_EQ(caret.size(), 1u);
    expectBox(caret[0], {0, 2 * kRow, kGutter - 1, kRow}, "caret line's number area");
    EXPECT_EQ(plain.size(), 1u + 5u) << "the background of the pass and five rows";

    struct NumberCase {
        int64_t line;
        bool bold;
    } numbers[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, false}};
    for (const NumberCase& n : numbers) {
        const Call s = stringCall(g, std::to_string(n.line + 1));
        EXPECT_DOUBLE_EQ(s.x, kGutter - 2 - 10) << n.line << ": right-aligned, one pixel left of the area's end";
        EXPECT_DOUBLE_EQ(s.y, kFont + n.line * kRow - 2) << n.line;
        EXPECT_EQ(s.bold, n.bold) << n.line;
        EXPECT_EQ(s.font, "Monaco") << n.line;
        EXPECT_EQ(s.size, 10) << n.line;
        EXPECT_EQ(s.color, Color(0x888888)) << n.line;
    }
    EXPECT_FALSE(hasString(g, "6")) << "the line with an icon shows no number";
    // The text after a number goes back to the text font.
    EXPECT_EQ(stringCall(g, "line_03").size, 12);
    EXPECT_FALSE(stringCall(g, "line_03").bold);

    const std::vector<Call> dirty = callsIn(g, Call::Rect, Color(0xFF9999));
    ASSERT_EQ(dirty.size(), 1u);
    expectBox(dirty[0], {kGutter - 2, 3 * kRow, 1, kRow}, "modified-line bar");

    const std::vector<Call> pictures = callsOf(g, Call::Picture);
    ASSERT_EQ(pictures.size(), 2u);
    // The bookmark (11 by 11) at the left edge, centred by the font height.
    EXPECT_DOUBLE_EQ(pictures[0].x, 0);
    EXPECT_DOUBLE_EQ(pictures[0].y, 4 * kRow + (kFont - 11) / 2);
    // The icon (12 by 8 on this graphics) right-aligned where the number
    // would end.
    EXPECT_EQ(pictures[1].picture, icon.get());
    EXPECT_DOUBLE_EQ(pictures[1].x, kGutter - 12 - 2);
    EXPECT_DOUBLE_EQ(pictures[1].y, 5 * kRow + (kFont - 8) / 2);
}

TEST_F(PaintTest, HostBookmarkIconsAndMissingPictures) {
    ed->load(numberedLines(3));
    ed->BookmarkTable()->insert(0);
    ed->BookmarkTable()->insert(1);
    const auto own = std::make_shared<Icon>();
    ed->Events.UseBookmarkIconForLine = [&](int64_t line) -> IconHandle { return line == 1 ? own : nullptr; };
    pictures->resources.erase("bookmarksimg.bmp");  // the bitmap cannot be loaded
    const RecordingGraphics g = paint();
    const std::vector<Call> drawn = callsOf(g, Call::Picture);
    ASSERT_EQ(drawn.size(), 1u) << "no picture for line 0: none drawn, no failure";
    EXPECT_EQ(drawn[0].picture, own.get());
    EXPECT_DOUBLE_EQ(drawn[0].y, kRow + (kFont - 8) / 2);
}

TEST_F(PaintTest, NoGutterWithLineNumbersOff) {
    ed->load(numberedLines(3));
    ed->setDisplayLineNumbers(false);
    ed->BookmarkTable()->insert(1);
    const RecordingGraphics g = paint();
    EXPECT_TRUE(callsOf(g, Call::Picture).empty());
    EXPECT_TRUE(callsOf(g, Call::Line).empty());
    EXPECT_FALSE(hasString(g, "1"));
    EXPECT_DOUBLE_EQ(stringCall(g, "line_00").x, kLeft) << "the text starts at the left margin";
}

// Folding: the gutter grows by the fold column (the block-start picture's
// width + 2 = 13); markers sit right-aligned 2 px left of the gutter's
// edge, centred on the row height from a pixel above the row's top and
// one pixel low, so on the row itself.
TEST_F(PaintTest, FoldMarkers) {
    ed->load("begin\n  body\nend\nplain");
    ed->setEnableLineFoldings(true);
    ed->lines()->getLine(0)->setBlockState(1, nullptr, false, nullptr);
    ed->lines()->getLine(2)->setBlockState(0, nullptr, true, nullptr);
    const double gutter = kGutter + 13;
    ASSERT_EQ(ed->LineNumOffset(), static_cast<int64_t>(gutter));
    const RecordingGraphics g = paint();
    const std::vector<Call> markers = callsOf(g, Call::Picture);
    ASSERT_EQ(markers.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(markers[i].x, gutter - 11 - 2);
        EXPECT_DOUBLE_EQ(markers[i].y, (i == 0 ? 0 : 2 * kRow) + (kRow - 11) / 2);
    }
    EXPECT_NE(markers[0].picture, markers[1].picture) << "start and end markers differ";
    const std::vector<Call> column = callsIn(g, Call::Rect, EditorGlobals::LighterColor(Color(0xEEEEEE), 10));
    ASSERT_GE(column.size(), 2u);
    expectBox(column[0], {gutter - 13, 0, 13, kHeight}, "fold column of the pass");
    expectBox(column[1], {gutter - 13 - 1, 0, 13, kRow}, "fold column of row 0");
    EXPECT_DOUBLE_EQ(stringCall(g, "1").x, gutter - 2 - 10 - 13);
}

// Rows of a pass lie 13 px apart with line bottoms at 12 + 13k: the font
// height (12) starts the first row, the row height (13) steps on. What the
// gutter draws on a row, and the trail after a folded line, hangs from that
// line bottom or from the row top 13k, over rows far enough apart that a
// pixel lost per row would show.
TEST_F(PaintTest, GutterAndTrailSitOnTheRowsOfThePass) {
    const auto trail = std::make_shared<Icon>();
    EditorGlobals::setBlockFoldedTrailImage(trail);
    ed->load("begin\n  a\nend\nx\nbegin\n  b\nend\ny\nend");
    ed->setEnableLineFoldings(true);
    for (int64_t start : {0, 4}) ed->lines()->getLine(start)->setBlockState(1, nullptr, false, nullptr);
    for (int64_t end : {2, 6, 8}) ed->lines()->getLine(end)->setBlockState(0, nullptr, true, nullptr);
    ed->lines()->toggleLineFolding(4);  // lines 5 and 6 take no row: line 7 is row 5
    ASSERT_FALSE(ed->lines()->getLine(6)->visible);
    ed->BookmarkTable()->insert(1);
    ed->BookmarkTable()->insert(7);
    const auto icon = std::make_shared<Icon>();
    ed->lines()->getLine(3)->setIcon(icon);
    ed->lines()->getLine(8)->setIcon(icon);
    const double gutter = kGutter + 13;
    const RecordingGraphics g = paint();

    // Numbers: the line bottom less half of (row height - ascent).
    struct NumberCase {
        const char* text;
        double y;
    } numbers[] = {{"1", 10}, {"2", 23}, {"3", 36}, {"5", 62}, {"8", 75}};
    for (const NumberCase& n : numbers) EXPECT_DOUBLE_EQ(stringCall(g, n.text).y, n.y) << "number " << n.text;
    EXPECT_FALSE(hasString(g, "4")) << "the icon stands in its place";

    // Pictures in the order drawn. Markers (11 high) centre on the row
    // height from line bottom - row height, one pixel low: 13k + 1; the
    // bookmark (11 high) and icons (8 high) centre on the font height from
    // the row top: 13k + 0.5 and 13k + 2; the trail (8 high) hangs from the
    // baseline 9 + 13k: baseline - ascent + (12 - 8) / 2 + 1 = 13k + 3.
    struct PictureCase {
        const Picture* picture;
        double x, y;
        const char* what;
    } expected[] = {
        {PaintProbe::BlockStartImage().get(), gutter - 11 - 2, 1, "row 0: block start"},
        {PaintProbe::BookmarkImage().get(), 0, 13.5, "row 1: bookmark"},
        {PaintProbe::BlockEndImage().get(), gutter - 11 - 2, 27, "row 2: block end"},
        {icon.get(), gutter - 12 - 2 - 13, 41, "row 3: icon"},
        {trail.get(), gutter + kLeft + 50 + 3, 55, "row 4: trail after \"begin\""},
        {PaintProbe::BlockFoldedImage().get(), gutter - 11 - 2, 53, "row 4: folded block start"},
        {PaintProbe::BookmarkImage().get(), 0, 65.5, "row 5: bookmark"},
        {icon.get(), gutter - 12 - 2 - 13, 80, "row 6: icon"},
        {PaintProbe::BlockEndImage().get(), gutter - 11 - 2, 79, "row 6: block end"},
    };
    const std::vector<Call> pictures = callsOf(g, Call::Picture);
    ASSERT_EQ(pictures.size(), std::size(expected));
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].picture, expected[i].picture) << expected[i].what;
        EXPECT_DOUBLE_EQ(pictures[i].x, expected[i].x) << expected[i].what;
        EXPECT_DOUBLE_EQ(pictures[i].y, expected[i].y) << expected[i].what;
    }
    // The text keeps its baseline, 9 + 13k.
    EXPECT_DOUBLE_EQ(stringCall(g, "begin").y, 9);
    EXPECT_DOUBLE_EQ(stringCall(g, "y").y, 5 * kRow + 9);
}

}  // namespace
}  // namespace vornic::editor::testing
