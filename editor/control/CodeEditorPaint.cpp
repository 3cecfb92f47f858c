// The editor control's paint pass, its set-up and line loop: the paint
// event hands its Graphics to drawContents, which takes the lines lock,
// re-indents what is due, resets the repaint records, paints the gutter's
// background and walks the visible lines row by row. A line's text area is
// painted in CodeEditorPaintText.cpp, its gutter in CodeEditorPaintGutter.cpp,
// what follows the loop in CodeEditorPaintFinish.cpp.
//
// Every pass repaints the whole visible page straight onto the target: no
// picture survives from one pass to the next.
#include <algorithm>

#include "editor/control/CodeEditor.h"
#include "editor/control/PaintPass.h"
#include "editor/highlight/LineHighlighter.h"
#include "editor/highlight/LinesLock.h"
#include "editor/lines/LineManager.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

void CodeEditor::Event_Paint(Graphics& g, const std::vector<PaintArea>& /*areas*/) {
    // The areas do not narrow the pass: it always paints the whole page.
    drawContents(g);
}

void CodeEditor::drawContents(Graphics& g) {
    if (mWindowIsClosing) return;  // a paint the platform still delivers after Close
    LinesLock lock(*lines());
    // A highlighter run that holds the lines (visual indentation off) is
    // under way on this very thread between two of its slices: the
    // re-entrant lock would let the pass in on half-coloured lines, so it
    // paints nothing, keeps its records, and asks again once the run ends.
    if (mHighlighter && mHighlighter->HoldsLinesForRun()) {
        mPaintWaitsForHighlighter = true;
        return;
    }
    mPaintWaitsForHighlighter = false;
    updateIndentation();
    if (g.Height() <= 0 || g.Width() <= 0) return;

    // Per-pass reset: both scroll ranges, every line stale.
    CalculateMaxHorizontalSB();
    CalculateMaxVerticalSB();
    InvalidateAllLines();
    mRedrawEverything = true;

    PaintPass p(g);
    p.gutterWidth = LineNumOffset();
    paintGutterBackground(p);

    // The selection as a painted range; without one its lines are -1 to -1
    // and it matches no line.
    p.selection = std::make_shared<CharSelection>(-1, -1, -1, -1, TextSelectionColor());
    if (SelLength() > 0) {
        p.selection->setOffset(SelStart());
        p.selection->setLength(SelLength());
        p.selection->StartLine = lines()->getLineNumberForOffset(SelStart(), 0);
        p.selection->EndLine = lines()->getLineNumberForOffset(SelStart() + SelLength(), 0);
    }

    g.setTextSize(static_cast<float>(TextSize()));
    g.setTextFont(TextFont());
    p.textX = static_cast<double>(LineNumOffset() + LeftMarginOffset() - ScrollPositionX());
    p.lineBottom = p.fontHeight();

    const int64_t count = lines()->Count();
    if (!EnableLineFoldings()) {
        p.firstLine = ScrollPosition();
        p.lastLine = static_cast<int64_t>(
            std::min(static_cast<double>(count - 1), static_cast<double>(ScrollPosition() + MaxVisibleLines())));
    } else {
        p.firstLine = lines()->getNumberOfLinesNeededToView(ScrollPosition());
        p.lastLine = count - 1;
    }

    for (p.lineIndex = p.firstLine; p.lineIndex <= p.lastLine; ++p.lineIndex) {
        ++p.visited;
        p.line = lines()->getLine(p.lineIndex);
        if (!p.line || !p.line->visible) continue;  // inside a folded block: no row
        const bool repaint = invalidLines()->contains(p.lineIndex) || fullRefresh ||
                             p.selection->IsLineIndexInRange(p.lineIndex) ||
                             (previouslyDrawnSelection && previouslyDrawnSelection->IsLineIndexInRange(p.lineIndex));
        if (repaint) {
            paintLineText(p);
            paintLineGutter(p);
        }
        p.lineBottom += TextHeight();
        // A row whose top lies exactly on the bottom edge is still visited.
        if (p.lineBottom - p.fontHeight() > g.Height()) break;
    }
    finishPaint(p);
}

void CodeEditor::paintGutterBackground(PaintPass& p) {
    if (!DisplayLineNumbers()) return;
    Graphics& g = p.g;
    p.gutter = &g;
    if (!fullRefresh && lastDrawnTopLine == ScrollPosition()) return;
    const int64_t fold = FoldingOffset();
    // The fold-marker column, lighter than the rest (no width without
    // folding), the number area, and the separation line on the gutter's
    // last pixel column.
    g.setForeColor(EditorGlobals::LighterColor(GutterBackgroundColor(), 10));
    g.FillRect(static_cast<double>(p.gutterWidth - fold), 0, static_cast<double>(fold), g.Height());
    g.setForeColor(GutterBackgroundColor());
    g.FillRect(0, 0, static_cast<double>(p.gutterWidth - fold), g.Height());
    g.setForeColor(GutterSeparationLineColor());
    g.DrawLine(static_cast<double>(p.gutterWidth - 1), 0, static_cast<double>(p.gutterWidth - 1), g.Height());
    lastDrawnTopLine = ScrollPosition();
}

}  // namespace vornic::editor
