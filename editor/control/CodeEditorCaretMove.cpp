// CodeEditor's four arrow-key moves. Each works out a new caret or a new
// selection from the selection, the anchor (CaretPos), the modifier keys,
// the line index and the view, and hands it to changeSelection; the key
// handler suppresses repainting around them and redraws once after.
// Command is Ctrl and Option is Alt; Command wins over Option. Shift and,
// for Left and Right, Option are read from the keyboard when the move runs.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/InputSeams.h"

namespace vornic::editor {

namespace {

// The end of a line's text: the offset just before its delimiter.
int64_t lineEnd(const TextLine& line) { return line.Offset() + line.Length() - line.delimiterLength; }

}  // namespace

// The bracket check of a horizontal move: the character the caret has just
// passed, at offset, goes to the bracket hooks when it is a bracket.
void CodeEditor::checkBracketAt(int64_t offset) {
    if (offset < 0 || offset >= TextLength()) return;
    const std::string ch = TextStorage()->getCharAt(offset);
    if (!IsBlockChar(ch)) return;
    if (ch == ")" || ch == "]" || ch == "}") {
        HighlightOpeningBlock(ch, offset);
    } else {
        HighlightClosingBlock(ch, offset);
    }
}

void CodeEditor::moveCaretLeft(bool command) {
    if (lines()->Count() == 0) return;
    const KeyboardState& keys = *inputSeams().keyboard;
    const bool shift = keys.ShiftKey();
    const bool option = !command && keys.OptionKey();

    if (!shift) {
        if (SelLength() >= 1) {
            // Only collapses the selection, to its start.
            changeSelection(SelStart(), 0, false);
        } else {
            int64_t target = SelStart() - 1;
            if (command) {
                if (TextLinePtr line = lines()->getLine(LineNumAtCharPos(SelStart()))) target = line->Offset();
            } else if (option) {
                target = previousNonAlpha(SelStart());
            }
            changeSelection(target, 0, false);
            ViewToCharPos(CaretLine(), CaretPos());
            checkBracketAt(CaretPos());
        }
        updateDesiredColumn(CaretPos());
        return;
    }

    // Shift: the moving end is the selection's end while the anchor lies
    // before it, else its start.
    const int64_t start = SelStart();
    const int64_t end = SelStart() + SelLength();
    const bool movingEnd = CaretPos() < end;
    const int64_t moving = movingEnd ? end : start;
    if (command) {
        const int64_t lineIndex = LineNumAtCharPos(moving);
        TextLinePtr line = lines()->getLine(lineIndex);
        if (line && line->Offset() < moving) {
            const int64_t target = line->Offset();
            changeSelection(target, CaretPos() - target, false);
            ViewToCharPos(lineIndex, movingEnd ? SelStart() + SelLength() : SelStart());
        }
    } else if (option) {
        const int64_t target = previousNonAlpha(moving);
        changeSelection(target, CaretPos() - target, false);
        ViewToCharPos(movingEnd ? target : SelStart());
    } else if (movingEnd) {
        changeSelection(start, SelLength() - 1, false);
        ViewToCharPos(SelStart() + SelLength());
    } else if (start > 0) {
        // At the start of the text there is nothing to take.
        changeSelection(start - 1, SelLength() + 1, false);
        ViewToCharPos(SelStart());
    }
    updateDesiredColumn(CaretPos());
}

void CodeEditor::moveCaretRight(bool command) {
    if (lines()->Count() == 0) return;
    const KeyboardState& keys = *inputSeams().keyboard;
    const bool shift = keys.ShiftKey();
    const bool option = !command && keys.OptionKey();

    if (!shift) {
        if (SelLength() >= 1) {
            changeSelection(SelStart() + SelLength(), 0, false);
        } else {
            int64_t target = SelStart() + 1;
            if (command) {
                if (TextLinePtr line = lines()->getLine(LineNumAtCharPos(SelStart()))) target = lineEnd(*line);
            } else if (option) {
                target = nextNonAlpha(SelStart());
            }
            checkBracketAt(CaretPos());
            changeSelection(target, 0, false);
            ViewToCharPos(CaretLine(), CaretPos());
        }
        updateDesiredColumn(CaretPos());
        return;
    }

    // Shift: the moving end is the selection's start while the anchor lies
    // after it, else its end.
    const int64_t start = SelStart();
    const int64_t end = SelStart() + SelLength();
    const bool movingStart = start < CaretPos();
    const int64_t moving = movingStart ? start : end;
    if (command) {
        const int64_t lineIndex = LineNumAtCharPos(moving);
        TextLinePtr line = lines()->getLine(lineIndex);
        if (line && moving < line->Offset() + line->Length()) {
            const int64_t target = lineEnd(*line);
            if (movingStart) {
                changeSelection(target, CaretPos() - target, false);
            } else {
                changeSelection(start, target - start, false);
            }
            ViewToCharPos(lineIndex, movingStart ? SelStart() : SelStart() + SelLength());
        }
    } else if (option) {
        const int64_t target = nextNonAlpha(moving);
        changeSelection(target, CaretPos() - target, false);
        ViewToCharPos(target);
    } else if (movingStart) {
        changeSelection(start + 1, SelLength() - 1, false);
        ViewToCharPos(SelStart());
    } else if (end < TextLength()) {
        changeSelection(start, SelLength() + 1, false);
        ViewToCharPos(SelStart() + SelLength());
    }
    updateDesiredColumn(CaretPos());
}

void CodeEditor::moveCaretUp(bool option, bool command) { moveCaretVertically(false, option, command); }

void CodeEditor::moveCaretDown(bool option, bool command) { moveCaretVertically(true, option, command); }

void CodeEditor::moveCaretVertically(bool down, bool option, bool command) {
    auto index = lines();
    if (index->Count() == 0) return;
    const KeyboardState& keys = *inputSeams().keyboard;

    if (!keys.ShiftKey() && SelLength() >= 1) {
        // Only collapses the selection: Up to its start, Down to its end.
        changeSelection(down ? SelStart() + SelLength() : SelStart(), 0, false);
        return;
    }

    // The line of the moving end.
    const int64_t current =
        LineNumAtCharPos(SelStart() < CaretPos() ? SelStart() : SelStart() + SelLength());
    int64_t step = 1;
    if (command) {
        step = down ? (index->Count() - 1) - ScrollPosition() : ScrollPosition() + MaxVisibleLines();
    } else if (option) {
        step = MaxVisibleLines() - 1;
    }
    int64_t target = down ? current + step : current - step;
    int64_t offset = 0;
    if (!down && target < 0) {
        target = 0;
        offset = 0;
    } else if (down && target >= index->Count()) {
        target = index->Count() - 1;
        offset = lineEnd(*index->getLine(target));
    } else {
        target = std::max<int64_t>(target, 0);
        offset = offsetForXPos(index->getLine(target), caretDesiredColumn());
    }

    if (keys.ShiftKey()) {
        changeSelection(std::min(CaretPos(), offset), std::abs(offset - CaretPos()), false);
    } else {
        changeSelection(offset, 0, false);
    }

    // The view follows: Up makes the target the first row, Down the
    // second-last row of the visible range. Rows count shown lines.
    const int64_t row = EnableLineFoldings() ? index->getNumberOfVisibleLinesUpToLine(target) : target;
    if (!down) {
        if (row < ScrollPosition()) changeScrollValues(ScrollPositionX(), row);
    } else {
        const int64_t shown = VisibleLineRange().Length();
        if (row > ScrollPosition() + shown - 2) changeScrollValues(ScrollPositionX(), row - shown + 2);
    }
    // The desired column stays as the last horizontal move left it.
}

}  // namespace vornic::editor
