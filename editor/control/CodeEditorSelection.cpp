// Selection, caret and text access: changeSelection, the one operation
// through which the selection and the caret change; the caret and desired
// columns; whole-line and whole-text selection; and the read-only accessors
// between lines, offsets and text.
//
// changeSelection keeps four rules while it stores a new selection: the
// caret stays off folded lines (at the column vertical moves keep), out of
// the middle of a CR+LF, and a caret that lands inside a placeholder takes
// the whole placeholder. Whatever those steps do, the stored selection lies
// inside the text with a length of 0 or more.
#include <algorithm>
#include <string>

#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/highlight/TextPlaceholder.h"
#include "editor/lines/LineManager.h"
#include "editor/support/UndoManager.h"

namespace vornic::editor {

void CodeEditor::changeSelection(int64_t start, int64_t length, bool doubleClick) {
    if (start == mSelStart && length == mSelLength) return;
    const int64_t storedStart = mSelStart;
    const int64_t storedLength = mSelLength;
    if (length < 0) {
        start += length;
        length = -length;
    }
    const int64_t textLength = TextStorage()->Length();
    start = std::clamp<int64_t>(start, 0, textLength);
    if (start + length > textLength) length = textLength - start;

    std::shared_ptr<LineManager> index = lines();
    int64_t startLine = index->getLineNumberForOffset(start, 0);
    TextLinePtr line = index->getLine(startLine);

    // Folded lines: a start or end that lands on a hidden line moves on to
    // the next shown line in the direction it moved, at the kept column.
    if (EnableLineFoldings()) {
        bool moved = false;
        if (start != storedStart && startLine != CaretLine() && line && !line->visible) {
            const int64_t target =
                storedStart < start ? index->nextVisibleLine(startLine) : index->previousVisibleLine(startLine);
            if (TextLinePtr shown = index->getLine(target)) {
                moved = true;
                start = offsetForXPos(shown, caretDesiredColumn());
                startLine = target;
                line = shown;
                if (length > 0) length = storedStart + storedLength - start;
            }
        }
        if (!moved && length >= 1 && length != storedLength) {
            const int64_t endLine = index->getLineNumberForOffset(start + length, 0);
            TextLinePtr end = index->getLine(endLine);
            if (end && !end->visible) {
                const int64_t target =
                    storedLength < length ? index->nextVisibleLine(endLine) : index->previousVisibleLine(endLine);
                if (TextLinePtr shown = index->getLine(target)) length = offsetForXPos(shown, caretDesiredColumn()) - start;
            }
        }
    }

    // Never between the CR and the LF of a line ending: past it when the
    // start moved forward, before it otherwise.
    if (line && start > line->Offset() + line->Length() - line->delimiterLength) {
        start = storedStart < start ? line->Offset() + line->Length()
                                    : line->Offset() + line->Length() - line->delimiterLength;
        startLine = index->getLineNumberForOffset(start, 0);
        line = index->getLine(startLine);
    }

    // Placeholders are one unit: a caret inside one selects it whole; a
    // selection edge inside one jumps over it.
    std::shared_ptr<TextPlaceholder> selected;
    if (line) {
        if (start != storedStart) {
            if (std::shared_ptr<TextPlaceholder> p = line->PlaceholderForOffset(start)) {
                if (length == 0) {
                    start = line->Offset() + p->Offset();
                    length = p->Length();
                    selected = p;
                } else if (storedStart < start) {
                    start = line->Offset() + p->Offset() + p->Length();
                    length -= p->Length() - 1;
                } else {
                    start = line->Offset() + p->Offset();
                    length += p->Length() - 1;
                }
            }
        } else {
            const int64_t end = start + length;
            TextLinePtr endLine = index->getLine(index->getLineNumberForOffset(end, 0));
            std::shared_ptr<TextPlaceholder> p = endLine ? endLine->PlaceholderForOffset(end) : nullptr;
            if (p && length < storedLength)
                length = std::max<int64_t>(0, length - p->Length() + 1);
            else if (p && length > storedLength)
                length += p->Length() - 1;
        }
    }

    // The steps above may push an edge past the text or turn the length
    // negative: the stored selection always lies inside the text.
    const int64_t clampedStart = std::clamp<int64_t>(start, 0, textLength);
    length = std::clamp<int64_t>(length, 0, textLength - clampedStart);
    if (clampedStart != start) {
        start = clampedStart;
        startLine = index->getLineNumberForOffset(start, 0);
        line = index->getLine(startLine);
    }

    mSelStart = start;
    mSelLength = length;

    // The caret is the anchor: it stays while it lies within the new
    // selection, else it goes to its start.
    if (length == 0 || mCaretPos < start || mCaretPos > start + length) {
        if (startLine != mCaretline) {
            InvalidateLine(mCaretline);
            mCaretline = startLine;
        }
        mCaretPos = start;
        ViewToCharPos(mCaretline, mCaretPos);
    }
    enableBlinker(length == 0);

    if (!UndoMgr()->IsUndoing()) {
        if (Events.SelChanged) Events.SelChanged(startLine + 1, line ? start - line->Offset() : 0, length);
        if (selected && Events.PlaceholderSelected) {
            const std::string label =
                TextStorage()->getText(line->Offset() + selected->textRange.Offset(), selected->textRange.Length());
            Events.PlaceholderSelected(label, startLine, line, selected, doubleClick);
        }
    }

    if (length <= 0 && EnableAutocomplete) {
        trailingSuggestion.clear();
        if (line && mCaretPos == line->Offset() + line->Length() - line->delimiterLength) AutocompleteEOL();
        InvalidateLine(CaretLine());
    }
}

int64_t CodeEditor::CaretColumn() {
    TextLinePtr line = lines()->getLine(CaretLine());
    return line ? CaretPos() - line->Offset() : 0;
}

void CodeEditor::updateDesiredColumn(int64_t offset) {
    if (lines()->Count() == 0) return;
    desiredColumnCharPos = offset < 0 ? CaretPos() : offset;
}

void CodeEditor::SelectLine(int64_t line, bool redraw) {
    std::shared_ptr<LineManager> index = lines();
    if (line < 0 || line >= index->Count()) {
        platform().beep();
        return;
    }
    TextLinePtr textLine = index->getLine(line);
    if (!textLine->visible) {
        index->revealLine(line);
        textLine = index->getLine(line);
    }
    changeSelection(textLine->Offset(), textLine->Length() - textLine->delimiterLength, false);
    if (redraw) Redraw(false);
}

void CodeEditor::SelectAll() { changeSelection(0, TextStorage()->Length(), false); }

int64_t CodeEditor::LineCount() { return lines()->Count(); }

int64_t CodeEditor::LineNumAtCharPos(int64_t offset) { return lines()->getLineNumberForOffset(offset, 0); }

int64_t CodeEditor::CharPosAtLineNum(int64_t line) {
    TextLinePtr textLine = lines()->getLine(line);
    return textLine ? textLine->Offset() : -1;
}

int64_t CodeEditor::LineOffset(int64_t line) {
    TextLinePtr textLine = lines()->getLine(line);
    return textLine ? textLine->Offset() : 0;
}

std::string CodeEditor::GetLine(int64_t line) {
    TextLinePtr textLine = lines()->getLine(line);
    return textLine ? TextStorage()->getText(textLine->Offset(), textLine->Length()) : std::string();
}

std::string CodeEditor::Text(int64_t start, int64_t length) {
    if (start < 0 || length < 1) return {};
    std::shared_ptr<GapBuffer> buffer = TextStorage();
    // A start past the end still raises the buffer's error; a length past
    // the end stops at the end.
    if (start <= buffer->Length()) length = std::min(length, buffer->Length() - start);
    return buffer->getText(start, length);
}

}  // namespace vornic::editor
