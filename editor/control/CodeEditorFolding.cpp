// Code folding and the block outline: the control's folding commands over
// the line index (which keeps the folded and visible flags and pairs block
// starts with block ends), the search for the line that opens the block
// around a line, the width of the gutter's fold-marker column, and the
// frame drawn around the block under the mouse in that column.
#include <algorithm>

#include "editor/control/CodeEditor.h"

namespace vornic::editor {

void CodeEditor::ToggleLineFold(int64_t line) {
    if (!EnableLineFoldings()) return;
    auto manager = lines();
    const int64_t start = manager->toggleLineFolding(line);
    if (start < 0) {
        InvalidateLine(line);
        return;
    }
    // The caret, or a selection reaching into the lines just hidden, would
    // let the next key change text the user cannot see: both go back to
    // the start of the block's opening line.
    if (selectionTouchesHiddenLine()) {
        if (const TextLinePtr opening = manager->getLine(start)) changeSelection(opening->Offset(), 0, false);
    }
    InvalidateAllLines();
}

bool CodeEditor::selectionTouchesHiddenLine() {
    auto manager = lines();
    if (manager->invisibleLines() == 0) return false;
    const int64_t caretLine = manager->getLineNumberForOffset(CaretPos(), 0);
    if (const TextLinePtr l = manager->getLine(caretLine); l && !l->visible) return true;
    if (SelLength() <= 0) return false;
    // Only on a fold command, so a walk over the selected lines is fine.
    const int64_t first = manager->getLineNumberForOffset(SelStart(), 0);
    const int64_t last = manager->getLineNumberForOffset(SelStart() + SelLength(), 0);
    for (int64_t i = first; i <= last && i < manager->Count(); ++i) {
        const TextLinePtr l = manager->getLine(i);
        if (l && !l->visible) return true;
    }
    return false;
}

void CodeEditor::FoldAllLines() {
    if (EnableLineFoldings()) lines()->foldAll();
}

void CodeEditor::UnfoldAllLines() {
    if (EnableLineFoldings()) lines()->unfoldAll();
}

void CodeEditor::FoldBlockAtCaretPos() {
    if (!EnableLineFoldings()) return;
    const int64_t b = OpeningBlockLineForLine(CaretLine());
    if (b >= 0) ToggleLineFold(b);
}

int64_t CodeEditor::FoldingOffset() {
    if (!EnableLineFoldings()) return 0;
    return PictureWidthOf(BlockStartImage()) + 2;
}

int64_t CodeEditor::OpeningBlockLineForLine(int64_t line) {
    auto manager = lines();
    const int64_t r = manager->previousBlockStartLine(line, true);
    if (r >= 0) return r;
    const TextLinePtr l = manager->getLine(line);
    return l && l->isBlockStart(nullptr) ? line : -1;
}

void CodeEditor::CreateMouseOverBlockHighlight(int64_t line) {
    auto manager = lines();
    const TextLinePtr l = manager->getLine(line);
    if (!l) return;
    const int64_t s = l->isBlockStart(nullptr) ? line : OpeningBlockLineForLine(line);
    if (s < 0) return;
    const TextLinePtr opening = manager->getLine(s);
    if (!opening) return;
    double x = 0, y1 = 0, y2 = 0;
    XYAtCharPos(opening->Offset(), s, x, y1);
    const int64_t e = manager->nextBlockEndLine(s, false);
    if (e < 0) return;
    const TextLinePtr closing = manager->getLine(e);
    if (!closing) return;
    XYAtCharPos(closing->Offset(), e, x, y2);

    const double top = y1 - TextHeight() - 2;
    const double height = (y2 - y1) + TextHeight() + 4;
    // Moving the mouse within one block repaints nothing.
    if (MouseOverBlock && MouseOverBlock->y == top && MouseOverBlock->h == height) return;
    MouseOverBlock = BlockOutline{s, LeftMarginOffset() - 3, top, Width() - LineNumOffset() - LeftMarginOffset(),
                                  height};
    Redraw(false);
}

}  // namespace vornic::editor
