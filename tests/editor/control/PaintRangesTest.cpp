// The selection and the highlighted ranges in their four shapes (middle,
// first, last and single row), plain and rounded, and their colour while
// the control has no focus.
#include <string>

#include "PaintFixture.h"
#include "editor/support/CharSelectionManager.h"

namespace vornic::editor::testing {
namespace {

const Color kRange(0x00CC00);
const Color kSel(0x3399FF);

// Lines "line_00".."line_29": line k starts at 8k; column c of any line is
// at x = 34 + 10c.
struct ShapeCase {
    std::string name;
    int64_t offset, length, startLine, endLine;
    bool rounded;
    std::vector<Call::Kind> kinds;  // one per row, top row first
    std::vector<Box> boxes;
};

TEST_F(PaintTest, RangesTakeTheShapeOfTheirRows) {
    ed->load(numberedLines(30));
    const double w = kWidth;
    const double x0 = kGutter + kLeft;
    const ShapeCase cases[] = {
        {"single, plain", 8 + 2, 3, 1, 1, false, {Call::Rect}, {{x0 + 20, kRow, 30, kRow}}},
        {"single, rounded", 8 + 2, 3, 1, 1, true, {Call::FillRound}, {{x0 + 20, kRow, 30, kRow}}},
        {"three rows, plain",
         8 + 2,
         16 + 3,
         1,
         3,
         false,
         {Call::Rect, Call::Rect, Call::Rect},
         {{x0 + 20, kRow, w - (x0 + 20), kRow}, {kGutter, 2 * kRow, w, kRow}, {kGutter, 3 * kRow, x0 + 50 - kGutter, kRow}}},
        {"three rows, rounded",
         8 + 2,
         16 + 3,
         1,
         3,
         true,
         {Call::FillRound, Call::Rect, Call::FillRound},
         {{x0 + 20, kRow, w - (x0 + 20) + 10, kRow},
          {kGutter, 2 * kRow, w, kRow},
          {kGutter - 10, 3 * kRow, x0 + 50 - kGutter + 10, kRow}}},
        // Ending exactly at a line's start: that line is its last row, a
        // sliver up to the text's left edge.
        {"ends at a line start", 8 + 2, 6, 1, 2, false, {Call::Rect, Call::Rect},
         {{x0 + 20, kRow, w - (x0 + 20), kRow}, {kGutter, 2 * kRow, x0 - kGutter, kRow}}},
    };
    for (const ShapeCase& c : cases) {
        ed->HighlightedRanges()->Clear();
        auto range = std::make_shared<CharSelection>(c.offset, c.length, c.startLine, c.endLine, kRange);
        range->Rounded = c.rounded;
        ed->HighlightedRanges()->AddSelection(range);
        ed->hasFocus = true;
        const RecordingGraphics g = paint();
        std::vector<Call> drawn;
        for (const Call& call : g.calls)
            if (call.color == kRange) drawn.push_back(call);
        ASSERT_EQ(drawn.size(), c.boxes.size()) << c.name;
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].kind, c.kinds[i]) << c.name << " row " << i;
            expectBox(drawn[i], c.boxes[i], c.name + " row " + std::to_string(i));
            if (drawn[i].kind == Call::FillRound) {
                EXPECT_DOUBLE_EQ(drawn[i].arcWidth, 8) << c.name;
                EXPECT_DOUBLE_EQ(drawn[i].arcHeight, 8) << c.name;
            }
        }
    }
}

// The selection is painted after the stored ranges, over them; without
// focus, what loses focus is painted in BackColor darkened by 30.
TEST_F(PaintTest, SelectionOverRangesAndColoursWithoutFocus) {
    ed->load(numberedLines(5));
    auto keeps = std::make_shared<CharSelection>(8, 4, 1, 1, kRange);
    keeps->LosesFocus = false;
    ed->HighlightedRanges()->AddSelection(keeps);
    ed->select(9, 2);
    struct Case {
        bool focus;
        Color selection, range;
    } cases[] = {{true, kSel, kRange}, {false, Color(0xE1E1E1), kRange}};
    for (const Case& c : cases) {
        ed->hasFocus = c.focus;
        const RecordingGraphics g = paint();
        std::vector<Call> row1;
        for (const Call& call : g.calls)
            if (call.kind == Call::Rect && call.y == kRow && call.height == kRow && call.x >= kGutter) row1.push_back(call);
        // The row's background, the stored range, the selection on top.
        ASSERT_EQ(row1.size(), 3u) << c.focus;
        EXPECT_EQ(row1[1].color, c.range) << c.focus;
        expectBox(row1[1], {kGutter + kLeft, kRow, 40, kRow}, "range");
        EXPECT_EQ(row1[2].color, c.selection) << c.focus;
        expectBox(row1[2], {kGutter + kLeft + 10, kRow, 20, kRow}, "selection");
    }
}

// A host colours a row only when it says so.
TEST_F(PaintTest, HostRowColoursCountOnlyWhenClaimed) {
    ed->load(numberedLines(4));
    ed->Events.UseBackgroundColorForLine = [](int64_t line, Color& color) {
        color = Color(0xFFEEDD);
        return line == 2;  // line 1 changes the colour but does not claim it
    };
    const RecordingGraphics g = paint();
    const std::vector<Call> claimed = callsIn(g, Call::Rect, Color(0xFFEEDD));
    ASSERT_EQ(claimed.size(), 1u);
    expectBox(claimed[0], {kGutter, 2 * kRow, kWidth - kGutter, kRow}, "claimed row");
}

TEST_F(PaintTest, HostPaintsBelowAndAboveEachLine) {
    ed->load(numberedLines(2));
    std::vector<std::string> order;
    ed->Events.PaintBelowLine = [&](int64_t line, Graphics& g, int64_t x, int64_t y, int64_t width, int64_t height) {
        auto& rec = static_cast<RecordingGraphics&>(g);
        order.push_back("below " + std::to_string(line) + " after " + std::to_string(rec.strings().size()) +
                        " strings at " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) +
                        "x" + std::to_string(height));
    };
    ed->Events.PaintAboveLine = [&](int64_t line, Graphics&, int64_t, int64_t y, int64_t, int64_t) {
        order.push_back("above " + std::to_string(line) + " at " + std::to_string(y));
    };
    paint();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], "below 0 after 0 strings at 30,0 369x13");
    EXPECT_EQ(order[1], "above 0 at 0");
    EXPECT_EQ(order[2].substr(0, 8), "below 1 ");
    EXPECT_EQ(order[3], "above 1 at 13");
}

}  // namespace
}  // namespace vornic::editor::testing
