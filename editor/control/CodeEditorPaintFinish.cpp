// The end of the paint pass, after the line loop: the lines the view
// covers, the free area below the last row, the repaint records cleared,
// the frame, the right-margin column, the caret (or the drop caret of a
// drag), the host's PaintOver, and the veil over the text area that leaves
// the block under the mouse in the gutter clear and outlined.
#include "editor/control/CodeEditor.h"
#include "editor/control/PaintPass.h"
#include "editor/paint/DrawablePicture.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

void CodeEditor::finishPaint(PaintPass& p) {
    Graphics& g = p.g;
    DataRange& covered = VisibleLineRange();
    covered.setOffset(p.firstLine);
    covered.setLength(p.visited);

    // The free area below the last row; the gutter keeps its background.
    const double y = p.lineBottom - p.fontHeight();
    if (g.Height() > y) {
        g.setForeColor(BackColor());
        const auto gutter = static_cast<double>(p.gutterWidth);
        g.FillRect(gutter, y, g.Width() - gutter, g.Height() - y);
    }

    invalidLines()->clear();
    fullRefresh = false;
    previouslyDrawnSelection = p.selection;

    if (Border()) {
        g.setForeColor(BorderColor());
        g.DrawRect(0, 0, g.Width(), g.Height());
    }

    if (DisplayRightMarginMarker() && RightMarginAtPixel() > 0) {
        const int64_t x = RightMarginAtPixel() - ScrollPositionX() + LeftMarginOffset() + LineNumOffset();
        if (const DrawablePicturePtr margin = RightMarginLineImage())
            g.DrawPictureStretched(*margin, static_cast<double>(x), 0, 1, g.Height());
    }

    PaintCaret(DragSource.expired() ? CaretPos() : DragTextPos, g, p.gutterWidth);

    if (Events.PaintOver) Events.PaintOver(g, p.gutterWidth);

    if (MouseOverBlock) paintBlockVeil(g);

    mRedrawEverything = false;
    mRedrawCaret = false;
}

// A pass that found the lines held by a highlighter run painted nothing;
// the run has ended, so ask for it again.
void CodeEditor::repaintAfterHighlighterRun() {
    if (!mPaintWaitsForHighlighter) return;
    mPaintWaitsForHighlighter = false;
    Redraw(false);
}

void CodeEditor::paintBlockVeil(Graphics& g) {
    const int64_t w = Width() - LineNumOffset();
    const int64_t h = Height();
    // A control no wider than its gutter has no text area to veil.
    if (w <= 0 || h <= 0) return;
    const BlockOutline& block = *MouseOverBlock;
    DrawablePicturePtr veil = EditorGlobals::pictureFactory().NewPicture(w, h);
    Graphics& pg = veil->graphics();
    pg.setForeColor(Color(0x000000));
    pg.FillRect(0, 0, static_cast<double>(w), static_cast<double>(h));
    // The mask: black at 85/255 over the whole text area, the block's
    // inside clear, its outline at 119/255.
    Graphics& mask = veil->Mask().graphics();
    mask.setForeColor(Color(0xAAAAAA));
    mask.FillRect(0, 0, static_cast<double>(w), static_cast<double>(h));
    mask.setForeColor(Color(0xFFFFFF));
    const int64_t bx = block.x, bw = block.w;
    const auto by = static_cast<int64_t>(block.y), bh = static_cast<int64_t>(block.h);
    mask.FillRoundRect(static_cast<double>(bx + 1), static_cast<double>(by + 1), static_cast<double>(bw - 2),
                       static_cast<double>(bh - 2), 10, 10);
    mask.setForeColor(Color(0x888888));
    mask.setPenWidth(2);
    mask.setPenHeight(2);
    mask.DrawRoundRect(static_cast<double>(block.x), block.y, static_cast<double>(block.w), block.h, 10, 10);
    g.DrawPicture(*veil, static_cast<double>(LineNumOffset()), 0);
}

void CodeEditor::PaintCaret(int64_t offset, Graphics& g, int64_t leftLimit) {
    if (!hasFocus && DragSource.expired()) return;
    if (SelLength() > 0 && !DragTextSelection) return;
    CaretState = !CaretState;
    if (CaretState) return;  // the hidden phase of the blink
    double x = 0, y = 0;
    if (offset == CaretPos())
        XYAtCharPos(offset, CaretLine(), x, y);
    else
        XYAtCharPos(offset, x, y);
    if (static_cast<double>(leftLimit) > x || y < 0) return;
    g.setForeColor(CaretColor());
    if (ThickInsertionPoint()) g.setPenWidth(2);
    const double height = TextHeight();
    g.DrawLine(x - 1, y - 1, x - 1, y - height + 1);
    g.setPenWidth(1);
}

}  // namespace vornic::editor
