// Points to offsets and back: the half-character rule, tabs, rows above
// and below the view, lines never painted, scrolling a position into view,
// and the picture of a dragged selection. 10 px a character, rows of 13.
#include <string>

#include "PaintFixture.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/lines/LineManager.h"

namespace vornic::editor::testing {
namespace {

constexpr int64_t kX0 = 34;  // gutter 30 + left margin 4

TEST_F(PaintTest, PointToOffset) {
    ed->load("abc\n\tx\nlast");
    paint();
    struct Case {
        int64_t x, y, offset;
        const char* why;
    } cases[] = {
        {kX0 + 4, 5, 0, "left of a's middle"},
        {kX0 + 5, 5, 1, "on a's middle"},
        {kX0 + 10, 5, 1, "on the boundary after a"},
        {kX0 + 25, 5, 3, "on c's middle"},
        {kX0 + 500, 5, 3, "past the line: before its delimiter"},
        {0, 5, 0, "left of the text area"},
        {kX0 + 19, 18, 4, "left half of a tab"},
        {kX0 + 20, 18, 5, "right half of a tab"},
        {kX0 + 45, 18, 6, "on x's middle"},
        {kX0 + 500, 40, 11, "past the last line: the end of the text"},
        {kX0 + 12, -1, 1, "above the view: the top row"},
        {kX0 + 12, 500, 8, "below the text: the last line"},
    };
    for (const Case& c : cases) EXPECT_EQ(ed->CharPosAtXY(c.x, c.y), c.offset) << c.why;

    ed->load("");
    EXPECT_EQ(ed->CharPosAtXY(50, 5), 0) << "an empty text has one empty line";
}

// A line whose segments were never measured: the segment search alone
// would give the last segment, from which no offset to its left can be
// reached.
TEST_F(PaintTest, PointToOffsetOnALineNeverPainted) {
    ed->load("first\nalpha beta gamma");
    const TextLinePtr line = ed->lines()->getLine(1);
    line->ParseLine(*ed->TextStorage(), Color());
    for (const TextSegment& s : line->words) ASSERT_LT(s.Width, 0) << "not measured yet";
    EXPECT_EQ(ed->CharPosAtXY(kX0 + 25, 20), 6 + 3);
    EXPECT_EQ(ed->CharPosAtXY(kX0 + 64, 20), 6 + 6) << "start of beta";
}

// Halving over the prefix widths finds what the step-by-step scan finds.
TEST_F(PaintTest, HalvingMatchesTheScan) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += (i % 7 == 6) ? "\t" : (i % 5 == 4 ? " " : "w");
    text += "\n" + std::string(3000, 'q');
    ed->load(text);
    ed->setScrollPositionX(0);
    Graphics& g = ed->tmpPicture()->graphics();
    const GapBuffer& buffer = *ed->TextStorage();
    for (int64_t lineIndex : {0, 1}) {
        const TextLinePtr line = ed->lines()->getLine(lineIndex);
        for (int64_t u : {0, 3, 5, 9, 10, 44, 45, 1234, 2999, 15005, 29999, 30000, 45000}) {
            // The scan from the line's start, one boundary at a time.
            int64_t f = line->Length();
            for (int64_t i = 0; i <= line->Length(); ++i) {
                const auto width = static_cast<int64_t>(line->TextWidth(buffer, g, false, i));
                if (u > width) continue;
                const auto cw = static_cast<int64_t>(g.StringWidth(line->CharToDisplayAt(buffer, std::max<int64_t>(i - 1, 0), false)));
                f = static_cast<double>(u) < static_cast<double>(width) - static_cast<double>(cw) / 2 ? std::max<int64_t>(i - 1, 0) : i;
                break;
            }
            const int64_t expected = line->Offset() + std::min<int64_t>(f, line->Length() - line->delimiterLength);
            EXPECT_EQ(ed->offsetForXPos(line, u), expected) << "line " << lineIndex << " u " << u;
        }
    }
}

TEST_F(PaintTest, OffsetToPoint) {
    // Line 0 is 60 characters (room to scroll sideways); line k >= 1 is
    // "line_k-1" at offset 61 + 8 (k - 1).
    ed->load(std::string(60, 'w') + "\n" + numberedLines(29));
    struct Case {
        int64_t scroll, scrollX, offset, line;
        double x, y;
    } cases[] = {
        {0, 0, 2, 0, kX0 + 20, 13},
        {0, 0, 61 + 8 * 2 + 7, 3, kX0 + 70, 4 * 13},
        {1, 0, 0, 0, kX0, 0},
        {1, 5, 61 + 1, 1, kX0 + 10 - 5, 13},
    };
    for (const Case& c : cases) {
        ed->setScrollPosition(c.scroll);
        ed->setScrollPositionX(c.scrollX);
        ASSERT_EQ(ed->ScrollPositionX(), c.scrollX);
        double x = -7, y = -7;
        ed->XYAtCharPos(c.offset, c.line, x, y);
        EXPECT_DOUBLE_EQ(x, c.x) << c.offset;
        EXPECT_DOUBLE_EQ(y, c.y) << c.offset;
        double x2 = -7, y2 = -7;
        ed->XYAtCharPos(c.offset, x2, y2);
        EXPECT_EQ(x2, x) << "the line found for the offset";
        EXPECT_EQ(y2, y);
    }
    for (bool folding : {false, true}) {
        ed->setEnableLineFoldings(folding);
        for (int64_t line : {30, 35, -1}) {
            double x = -7, y = -7;
            ed->XYAtCharPos(0, line, x, y);
            EXPECT_EQ(x, -7) << "a line that does not exist leaves the point alone: " << line << " " << folding;
            EXPECT_EQ(y, -7);
        }
    }
}

TEST_F(PaintTest, ScrollingAPositionIntoView) {
    ed->load(std::string(100, 'w') + "\n" + numberedLines(29));
    struct Case {
        int64_t startScroll, line, offset;
        int64_t scroll, scrollX;
    } cases[] = {
        {0, 25, 8 * 24 + 101, 25 - 9, 0},  // below: the bottom row
        {16, 2, 8 * 1 + 101, 2, 0},        // above: the top row
        {5, 8, 8 * 7 + 101, 5, 0},         // in view: stays
        {0, 0, 60, 0, kX0 + 600 - 250},    // right of the view: 150 px from the right edge
    };
    for (const Case& c : cases) {
        ed->setScrollPositionX(0);
        ed->setScrollPosition(c.startScroll);
        ed->ViewToCharPos(c.line, c.offset);
        EXPECT_EQ(ed->ScrollPosition(), c.scroll) << c.line;
        EXPECT_EQ(ed->ScrollPositionX(), c.scrollX) << c.line;
    }
    ed->setScrollPositionX(300);
    ed->ViewToCharPos(0, 0);  // left of the gutter's edge: back to 0
    EXPECT_EQ(ed->ScrollPositionX(), 0);
}

TEST_F(PaintTest, DragPictureOfTheSelection) {
    ed->load(std::string(201, 'd') + "\nshort text");
    struct Case {
        int64_t start, length;
        std::string text;
        int64_t width;
    } cases[] = {
        {202, 10, "short text ", 120},
        {0, 201, std::string(200, 'd') + " ...", 400},
    };
    for (const Case& c : cases) {
        ed->select(c.start, c.length);
        const DrawablePicturePtr picture = ed->SelectedTextDragImage();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Width(), c.width) << c.text;
        auto& drawn = static_cast<RecordingPicture&>(*picture).recording();
        std::string all;
        for (const std::string& row : drawn.strings()) {
            EXPECT_LE(static_cast<int64_t>(row.size()) * 10, c.width) << "each row fits";
            all += row;
        }
        EXPECT_EQ(all, c.text);
        EXPECT_EQ(picture->Height(), static_cast<int64_t>(13 * drawn.strings().size()));
        EXPECT_DOUBLE_EQ(drawn.calls.front().y, 9) << "the first baseline";
    }
}

}  // namespace
}  // namespace vornic::editor::testing
