// What the pass draws over the lines: the caret and its blink, the drop
// caret of a drag, the frame, the right margin, the host's PaintOver, the
// veil around the block under the mouse; and, on the rows, the trailing
// suggestion and the closing line of a folded block.
#include <string>
#include <string_view>
#include <vector>

#include "PaintFixture.h"
#include "editor/lines/LineManager.h"

namespace vornic::editor::testing {
namespace {

// An empty picture used just for its address, which tells the trail's draw call apart from the
// other pictures of the pass. The recording graphics takes such a picture as 12 by 8, and the
// folded-block test counts on that width.
class Trail final : public Picture {};

// The caret of offset 8 * line + column: x = 34 + 10 * column, y = the
// row's bottom; drawn one pixel left of x, one pixel inside the row.
TEST_F(PaintTest, CaretBlinksOnEveryOtherPass) {
    ed->load(numberedLines(5));
    ed->hasFocus = true;
    struct Case {
        int64_t offset;
        bool thick;
        double x, bottom;
    } cases[] = {{0, true, kGutter + kLeft, kRow}, {2 * 8 + 3, true, kGutter + kLeft + 30, 3 * kRow},
                 {4 * 8 + 7, false, kGutter + kLeft + 70, 5 * kRow}};
    for (const Case& c : cases) {
        ed->select(c.offset, 0);
        ed->setThickInsertionPoint(c.thick);
        // Each case starts from the same phase. Two passes then cover both phases, so the test
        // holds whichever of them shows the caret.
        ed->CaretState = false;
        int drawn = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const RecordingGraphics g = paint();
            std::vector<Call> caret;
            // The gutter's separation line is a Line call too, so the caret is picked out by its
            // black colour.
            for (const Call& call : callsOf(g, Call::Line))
                if (call.color == Color(0x000000)) caret.push_back(call);
            if (caret.empty()) continue;
            ++drawn;
            ASSERT_EQ(caret.size(), 1u);
            EXPECT_DOUBLE_EQ(caret[0].x, c.x - 1) << c.offset;
            EXPECT_DOUBLE_EQ(caret[0].x2, c.x - 1) << c.offset;
            EXPECT_DOUBLE_EQ(caret[0].y, c.bottom - 1) << c.offset;
            EXPECT_DOUBLE_EQ(caret[0].y2, c.bottom - kRow + 1) << c.offset;
            EXPECT_EQ(caret[0].penWidth, c.thick ? 2 : 1) << c.offset;
        }
        EXPECT_EQ(drawn, 1) << "shown in exactly one of two passes, offset " << c.offset;
    }
}

// Tells two reasons for a missing caret apart. Without focus or with a selection the pass leaves
// CaretState as it was; with the caret merely scrolled out of view the blink goes on, so
// CaretState flips although nothing is drawn.
TEST_F(PaintTest, NoCaretWithoutFocusOrWithASelection) {
    ed->load(numberedLines(3));
    struct Case {
        bool focus;
        int64_t selection;
        bool caretScrolledUnderGutter;
        bool flips;
    } cases[] = {{false, 0, false, false}, {true, 4, false, false}, {true, 0, true, true}};
    for (const Case& c : cases) {
        ed->hasFocus = c.focus;
        ed->select(c.caretScrolledUnderGutter ? 1 : 0, c.selection);
        ed->setScrollPositionX(0);
        // Five-row text is too short to scroll sideways, so one line of 200 characters replaces
        // it. load() leaves the selection alone, hence the second select(), which works out the
        // caret line from the new line index. Unscrolled, offset 1 lies at x 44; scrolling takes
        // it left of the gutter's edge at 30.
        if (c.caretScrolledUnderGutter) {
            ed->load(std::string(200, 'x'));
            ed->select(1, 0);
            ed->setScrollPositionX(100);
        }
        // Both phases are painted, since a single pass might lack the caret just because the blink
        // was in its off phase.
        for (bool phase : {false, true}) {
            ed->CaretState = phase;
            const RecordingGraphics g = paint();
            for (const Call& call : callsOf(g, Call::Line)) EXPECT_NE(call.color, Color(0x000000));
            EXPECT_EQ(ed->CaretState, c.flips ? !phase : phase);
        }
    }
}

TEST_F(PaintTest, DropCaretFollowsTheDrag) {
    ed->load(numberedLines(3));
    ed->select(0, 5);  // a selection: no caret of its own
    ed->DragTextSelection = std::make_shared<DataRange>(0, 5);
    ed->DragTextPos = 8 + 6;
    ed->hasFocus = false;  // a drop caret shows without focus
    PaintProbe::DragSource = ed;
    ed->CaretState = true;  // as a drag moving over the control leaves it: shown next
    const RecordingGraphics g = paint();
    const std::vector<Call> caret = callsIn(g, Call::Line, Color(0x000000));
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_DOUBLE_EQ(caret[0].x, kGutter + kLeft + 60 - 1);
    EXPECT_DOUBLE_EQ(caret[0].y, 2 * kRow - 1);
}

TEST_F(PaintTest, FrameMarginAndHostDrawingOverTheView) {
    ed->load(numberedLines(3));
    ed->setBorder(true);
    ed->setBorderColor(Color(0x123456));
    ed->setDisplayRightMarginMarker(true);
    ed->setRightMarginAtPixel(100);
    ed->setScrollPositionX(0);
    int over = 0;
    // The host gets the graphics of the pass itself, so its fill lands in g.calls. Its colour is
    // used nowhere else in this test, which lets the last call be recognised by colour alone.
    ed->Events.PaintOver = [&](Graphics& g, int64_t gutterWidth) {
        ++over;
        EXPECT_EQ(gutterWidth, static_cast<int64_t>(kGutter));
        g.setForeColor(Color(0x654321));
        g.FillRect(1, 2, 3, 4);
    };
    const RecordingGraphics g = paint();
    EXPECT_EQ(over, 1);
    const std::vector<Call> frame = callsOf(g, Call::Frame);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].color, Color(0x123456));
    expectBox(frame[0], {0, 0, kWidth, kHeight}, "frame");
    const std::vector<Call> margin = callsOf(g, Call::Stretched);
    ASSERT_EQ(margin.size(), 1u);
    // The margin's 100 px count from the start of the text, not from the control's edge: 100 + 4 +
    // 30 = 134.
    expectBox(margin[0], {100 + kLeft + kGutter, 0, 1, kHeight}, "right margin column");
    // The host draws last but the veil.
    EXPECT_EQ(g.calls.back().color, Color(0x654321));

    ed->setRightMarginAtPixel(0);  // 0 means the default page's width
    EXPECT_GT(ed->RightMarginAtPixel(), 0);
}

// Keeps every picture it makes, so a test can read one the pass has let go.
class KeepingFactory final : public PictureFactory {
public:
    DrawablePicturePtr NewPicture(int64_t width, int64_t height) override {
        made.push_back(inner.NewPicture(width, height));
        return made.back();
    }
    // Resource pictures are passed on without being kept, so made.back() is the last picture asked
    // for through NewPicture, never a bookmark or marker bitmap.
    DrawablePicturePtr ResourcePicture(std::string_view name) override { return inner.ResourcePicture(name); }
    RecordingPictureFactory inner;
    std::vector<DrawablePicturePtr> made;
};

TEST_F(PaintTest, VeilLeavesTheHoveredBlockClear) {
    auto keeping = std::make_shared<KeepingFactory>();
    // The new factory needs the stage's bitmaps, or the pass would find no resource pictures in
    // it.
    keeping->inner.resources = pictures->resources;
    EditorGlobals::setPictureFactory(keeping);
    ed->load(numberedLines(8));
    // After the first value come x, y, width and height, measured from the gutter's right edge,
    // because the veil picture is itself placed at x 30. The outline at x 1 therefore shows at x
    // 31 of the control.
    ed->MouseOverBlock = BlockOutline{1, 1, 11, 360, 43};
    const RecordingGraphics g = paint();
    const Call& last = g.calls.back();
    ASSERT_EQ(last.kind, Call::Picture);
    EXPECT_DOUBLE_EQ(last.x, kGutter);
    EXPECT_DOUBLE_EQ(last.y, 0);
    ASSERT_FALSE(keeping->made.empty());
    ASSERT_EQ(last.picture, keeping->made.back().get()) << "the last picture made is the veil";
    auto* veil = dynamic_cast<const RecordingPicture*>(keeping->made.back().get());
    ASSERT_NE(veil, nullptr);
    EXPECT_EQ(veil->Width(), static_cast<int64_t>(kWidth - kGutter));
    EXPECT_EQ(veil->Height(), static_cast<int64_t>(kHeight));
    auto& picture = const_cast<RecordingPicture&>(*veil);
    // The picture is one flat black fill; the shape of the veil lies wholly in its mask.
    ASSERT_EQ(picture.recording().calls.size(), 1u);
    EXPECT_EQ(picture.recording().calls[0].color, Color(0x000000));
    ASSERT_NE(picture.maskPicture(), nullptr);
    const std::vector<Call>& mask = picture.maskPicture()->recording().calls;
    // Order matters, as later calls cover earlier ones: the grey veil, the white clearing, then
    // the outline. The clearing is the outline's box less one pixel on each side, 360 by 43
    // becoming 358 by 41.
    ASSERT_EQ(mask.size(), 3u);
    EXPECT_EQ(mask[0].color, Color(0xAAAAAA));
    expectBox(mask[0], {0, 0, kWidth - kGutter, kHeight}, "veil");
    EXPECT_EQ(mask[1].kind, Call::FillRound);
    EXPECT_EQ(mask[1].color, Color(0xFFFFFF));
    expectBox(mask[1], {2, 12, 358, 41}, "clear inside");
    EXPECT_EQ(mask[2].kind, Call::OutlineRound);
    EXPECT_EQ(mask[2].color, Color(0x888888));
    EXPECT_EQ(mask[2].penWidth, 2);
    expectBox(mask[2], {1, 11, 360, 43}, "outline");
    EXPECT_DOUBLE_EQ(mask[2].arcWidth, 10);
}

TEST_F(PaintTest, TrailingSuggestionOnTheCaretLineOnly) {
    ed->load(numberedLines(3));
    ed->trailingSuggestion = "ggest";
    // 104 is where the caret of offset 15 stands, at the end of "line_01": 30 + 4 + 70.
    ed->AutocompleteSuggestionInsertionX = 104;
    struct Case {
        int64_t caret, selection;
        // The second case selects two characters from the same offset, which moves the caret on to
        // 17.
        bool shown;
    } cases[] = {{8 + 7, 0, true}, {8 + 7, 2, false}};
    for (const Case& c : cases) {
        ed->select(c.caret, c.selection);
        const RecordingGraphics g = paint();
        ASSERT_EQ(hasString(g, "ggest"), c.shown);
        if (!c.shown) continue;
        const Call s = stringCall(g, "ggest");
        EXPECT_EQ(s.color, Color(0xAAAAAA));
        EXPECT_DOUBLE_EQ(s.x, 104);
        EXPECT_DOUBLE_EQ(s.y, 2 * kRow - 4);
    }
    ed->trailingSuggestion.clear();
    EXPECT_FALSE(hasString(paint(), "ggest"));
}

// A folded block's row: the opening line, the trail picture 3 px after it,
// and the closing line's text (no leading blanks) 6 px after the picture,
// in italics; the closing line is plain again afterwards.
TEST_F(PaintTest, FoldedBlockShowsItsClosingLineAfterTheTrail) {
    const auto trail = std::make_shared<Trail>();
    EditorGlobals::setBlockFoldedTrailImage(trail);
    ed->load("begin\n  body\n  end\nafter");
    ed->setEnableLineFoldings(true);
    // load() runs no highlighter, so the block's start and end are marked by hand. This must come
    // before the toggle, which needs them to know what to fold.
    ed->lines()->getLine(0)->setBlockState(1, nullptr, false, nullptr);
    ed->lines()->getLine(2)->setBlockState(0, nullptr, true, nullptr);
    ed->lines()->toggleLineFolding(0);
    ASSERT_TRUE(ed->lines()->getLine(0)->folded);
    const double x0 = kGutter + 13 + kLeft;
    const RecordingGraphics g = paint();
    const Call begin = stringCall(g, "begin");
    EXPECT_DOUBLE_EQ(begin.x, x0);
    std::vector<Call> trailCalls;
    // The gutter draws a fold marker on this row as well, so the trail is picked out by its
    // address.
    for (const Call& c : callsOf(g, Call::Picture))
        if (c.picture == trail.get()) trailCalls.push_back(c);
    ASSERT_EQ(trailCalls.size(), 1u);
    EXPECT_DOUBLE_EQ(trailCalls[0].x, x0 + 50 + 3);
    const Call end = stringCall(g, "end");
    // "begin" ends at 47 + 50 = 97. The text starts at 97 + 12 + 6 = 115, the 6 being added to the
    // picture's width and not to its right edge at 112, so 3 px of gap remain.
    EXPECT_DOUBLE_EQ(end.x, x0 + 50 + 12 + 6);
    EXPECT_DOUBLE_EQ(end.y, begin.y) << "on the folded line's row";
    EXPECT_TRUE(end.italic);
    // The italics belong to this drawing alone: a flag left set on the line would show once the
    // block is unfolded.
    EXPECT_FALSE(ed->lines()->getLine(2)->Italic);
    EXPECT_DOUBLE_EQ(stringCall(g, "after").y, 2 * kRow - 4) << "the hidden lines take no row";
}

}  // namespace
}  // namespace vornic::editor::testing
