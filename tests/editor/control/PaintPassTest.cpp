// The paint pass as a whole: which lines get a row and where, the gutter's
// background, the free area below the text, the records a completed pass
// clears, and input that must paint without error.
#include <string>

#include "PaintFixture.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/LineHighlighter.h"
#include "editor/lines/LineManager.h"

namespace vornic::editor::testing {
namespace {

const Color kBack(0xFFFFFF);

// Rows by scroll position: 30 lines, 10 rows of 13 px fit in 130 px. The
// loop visits ScrollPosition .. ScrollPosition + MaxVisibleLines, the last
// row starting exactly on the bottom edge.
TEST_F(PaintTest, RowsFollowTheScrollPosition) {
    ed->load(numberedLines(30));
    struct Case {
        int64_t scroll;
        int64_t firstLine;
        int64_t visited;
    } cases[] = {{0, 0, 11}, {3, 3, 11}, {20, 20, 10}, {25, 20, 10}};  // 25 clamps to 20 (30 - 10)
    for (const Case& c : cases) {
        ed->setScrollPosition(c.scroll);
        const RecordingGraphics g = paint();
        const std::string what = "scroll " + std::to_string(c.scroll);
        const std::vector<Call> rows = callsIn(g, Call::Rect, kBack);
        ASSERT_GE(rows.size(), static_cast<size_t>(c.visited)) << what;
        for (int64_t k = 0; k < c.visited; ++k) {
            expectBox(rows[static_cast<size_t>(k)], {kGutter, k * kRow, kWidth - kGutter, kRow},
                      what + " row " + std::to_string(k));
            const std::string text = "line_" + std::string(c.firstLine + k < 10 ? "0" : "") +
                                     std::to_string(c.firstLine + k);
            const Call s = stringCall(g, text);
            EXPECT_DOUBLE_EQ(s.x, kGutter + kLeft) << what;
            EXPECT_DOUBLE_EQ(s.y, (k + 1) * kRow - 4) << what << ": baseline 4 px above the row's bottom";
            const Call n = stringCall(g, std::to_string(c.firstLine + k + 1));
            EXPECT_DOUBLE_EQ(n.y, kFont + k * kRow - 2) << what << ": the line bottom less (row - ascent) / 2";
        }
        EXPECT_EQ(ed->VisibleLineRange().Offset(), c.firstLine) << what;
        EXPECT_EQ(ed->VisibleLineRange().Length(), c.visited) << what;
        EXPECT_FALSE(hasString(g, "line_" + std::to_string(c.firstLine + c.visited))) << what;
    }
}

TEST_F(PaintTest, GutterBackgroundAndFreeAreaBelowTheText) {
    ed->load("alpha\nbeta");
    const RecordingGraphics g = paint();
    // Fold column (no width without folding), number area, separation line.
    const std::vector<Call> gutterFills = callsIn(g, Call::Rect, EditorGlobals::LighterColor(Color(0xEEEEEE), 10));
    ASSERT_FALSE(gutterFills.empty());
    expectBox(gutterFills[0], {kGutter, 0, 0, kHeight}, "fold column");
    const std::vector<Call> numberArea = callsIn(g, Call::Rect, Color(0xEEEEEE));
    ASSERT_FALSE(numberArea.empty());
    expectBox(numberArea[0], {0, 0, kGutter, kHeight}, "gutter background");
    const std::vector<Call> lines = callsOf(g, Call::Line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].color, Color(0x888888));
    EXPECT_DOUBLE_EQ(lines[0].x, kGutter - 1);
    EXPECT_DOUBLE_EQ(lines[0].x2, kGutter - 1);
    EXPECT_DOUBLE_EQ(lines[0].y2, kHeight);
    // Two rows, then the rest of the text area in BackColor; the gutter
    // keeps its background.
    const std::vector<Call> back = callsIn(g, Call::Rect, kBack);
    ASSERT_EQ(back.size(), 3u);
    expectBox(back[2], {kGutter, 2 * kRow, kWidth - kGutter, kHeight - 2 * kRow}, "free area");
}

TEST_F(PaintTest, ACompletedPassClearsItsRecords) {
    ed->load(numberedLines(5));
    ed->InvalidateLine(3);
    ed->Redraw(false);
    ed->select(9, 10);
    paint();
    EXPECT_TRUE(ed->invalidLines()->empty());
    EXPECT_FALSE(ed->fullRefresh);
    EXPECT_FALSE(ed->mRedrawEverything);
    EXPECT_FALSE(ed->mRedrawCaret);
    ASSERT_TRUE(ed->previouslyDrawnSelection);
    EXPECT_EQ(ed->previouslyDrawnSelection->Offset(), 9);
    EXPECT_EQ(ed->previouslyDrawnSelection->StartLine, 1);
    EXPECT_EQ(ed->previouslyDrawnSelection->EndLine, 2);
}

// Input that must paint without error: a target without area (nothing is
// drawn and the records stay), a scroll position past the end, a control
// narrower than its gutter, a line of a million characters.
TEST_F(PaintTest, BadInputPaintsWithoutError) {
    ed->load(numberedLines(3));
    ed->InvalidateLine(1);
    for (const auto& size : {std::pair{0.0, 0.0}, std::pair{0.0, 100.0}, std::pair{100.0, 0.0}}) {
        const RecordingGraphics g = paint(size.first, size.second);
        EXPECT_TRUE(g.calls.empty());
        EXPECT_TRUE(ed->invalidLines()->contains(1)) << "an empty pass keeps its records";
    }

    ed->load(numberedLines(40));
    ed->setScrollPosition(30);
    ed->load(numberedLines(3));  // the scroll position stays past the end
    RecordingGraphics past = paint();
    EXPECT_EQ(ed->VisibleLineRange().Length(), 0);
    const std::vector<Call> back = callsIn(past, Call::Rect, kBack);
    ASSERT_EQ(back.size(), 1u);
    expectBox(back[0], {kGutter, 0, kWidth - kGutter, kHeight}, "free area from the top");

    ed->setScrollPosition(0);
    ed->setSize(20, 130);
    ed->MouseOverBlock = BlockOutline{0, 1, 0, -10, 26};
    const int64_t made = pictures->made;
    RecordingGraphics narrow(20, 130);
    EXPECT_NO_THROW(ed->Event_Paint(narrow, {}));
    EXPECT_EQ(pictures->made, made) << "no veil picture of no area";
    EXPECT_FALSE(narrow.calls.empty());

    ed->MouseOverBlock.reset();
    ed->setSize(400, 130);
    ed->load(std::string(1000000, 'x'));
    const RecordingGraphics longLine = paint();
    const std::vector<std::string> strings = longLine.strings();
    size_t drawn = 0;
    for (const std::string& s : strings)
        if (s.find('x') != std::string::npos) drawn += s.size();
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, 100u) << "only the characters in view are drawn";
}

// A paint the platform still delivers after Close draws nothing and makes
// no new line index.
TEST_F(PaintTest, NothingIsPaintedAfterClose) {
    ed->load(numberedLines(3));
    ed->Event_Close();
    EXPECT_TRUE(paint().calls.empty());
}

// While a highlighter run holds the lines (visual indentation off), the
// pass paints nothing and keeps its records; the end of the run asks for
// the repaint again.
TEST_F(PaintTest, APassWaitsForAHighlighterRunThatHoldsTheLines) {
    ASSERT_FALSE(ed->IndentVisually());
    ed->load(numberedLines(200));
    ed->setSyntaxDefinition(std::make_shared<HighlightDefinition>());
    ed->lines()->MarkAllLinesAsChanged();
    ed->Highlight();
    const std::shared_ptr<LineHighlighter> highlighter = ed->mHighlighter;
    ASSERT_TRUE(highlighter);
    ASSERT_TRUE(highlighter->IsRunning());
    highlighter->Step();  // the run's first step takes the lines
    ASSERT_TRUE(highlighter->HoldsLinesForRun());
    ed->InvalidateLine(4);
    const RecordingGraphics waiting = paint();
    EXPECT_TRUE(waiting.calls.empty());
    EXPECT_TRUE(ed->invalidLines()->contains(4));

    int asked = 0;
    ed->Events.AskRedraw = [&] { ++asked; };
    loop.runUntilIdle();
    EXPECT_FALSE(highlighter->IsRunning());
    EXPECT_GE(asked, 1) << "the end of the run asks for the repaint";
    EXPECT_FALSE(paint().calls.empty());
}

}  // namespace
}  // namespace vornic::editor::testing
