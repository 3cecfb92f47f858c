// Repaint requests and invalidation: the control never paints when
// something changes; it records what to repaint and asks its host with
// AskRedraw. The paint pass consumes the records.
#include "editor/control/CodeEditor.h"
#include "editor/control/EditorHelpers.h"

namespace vornic::editor {

void CodeEditor::Redraw(bool force) {
    if (IgnoreRepaint() && !force) return;
    // A forced request during suppression ends one level of it.
    setIgnoreRepaint(false);
    mRedrawEverything = true;
    redrawThreadSafe();
}

void CodeEditor::RedrawCaret() {
    if (IgnoreRepaint() || mWindowIsClosing) return;
    int64_t first = ScrollPosition();
    if (EnableLineFoldings()) first = lines()->getNumberOfLinesNeededToView(first);
    if (CaretLine() < first) return;
    // The row just below the last one drawn still counts as on screen.
    if (first + VisibleLineRange().Length() < CaretLine()) return;
    mRedrawCaret = true;
    redrawThreadSafe();
}

void CodeEditor::redrawThreadSafe() { raiseEvent(Events.AskRedraw); }

void CodeEditor::InvalidateLine(int64_t line) {
    if (line < 0) fullRefresh = true;
    invalidLines()->insert(line);
}

void CodeEditor::InvalidateAllLines() { InvalidateLine(-1); }

void CodeEditor::ForceHonorRepaint() { mIgnoreRepaintCount = 0; }

void CodeEditor::enableBlinker(bool enable) {
    if (!caretBlinker) return;
    if (enable && !ReadOnly()) {
        caretBlinker->timer().setMode(TimerMode::Multiple);
        CaretState = true;
    } else {
        caretBlinker->timer().setMode(TimerMode::Off);
        CaretState = false;
    }
}

}  // namespace vornic::editor
