// The text-change core: every change of the editor text passes through
// private_replace or private_remove, which keep the undo history, the gap
// buffer, the line index, the changed-line list, the selection, the
// background highlighter and the host's text events in step. Around them
// the thin public edits (Insert, Replace, AppendText), the bare
// replacement without undo or events, and the shared text-changed step.
//
// Offsets and lengths count characters (code points of the gap buffer).
// A range is checked before anything is recorded or changed, so a refused
// change leaves no undo record behind.
#include <algorithm>
#include <string>

#include "base/Utf8.h"
#include "editor/buffer/BufferErrors.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/highlight/LinesLock.h"
#include "editor/highlight/ModifiedLineRangeManager.h"
#include "editor/lines/LineManager.h"
#include "editor/support/UndoManager.h"
#include "editor/support/UndoableDelete.h"
#include "editor/support/UndoableReplace.h"

namespace vornic::editor {

namespace {

// A code point the buffer may hold: a Unicode scalar value. Anything else
// becomes U+FFFD, the one rule for bad text everywhere, so that searches
// can trust the buffer and never copy it to correct it.
char32_t scalar(char32_t c) { return (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? utf8::kReplacement : c; }

// The text as the document stores it: every CR, LF, CR+LF and Chr(3)
// becomes the document's line ending.
std::u32string convertLineEndings(std::u32string_view text, std::u32string_view ending) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r') {
            if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            out.append(ending);
        } else if (c == U'\n' || c == 3) {
            out.append(ending);
        } else {
            out.push_back(scalar(c));
        }
    }
    return out;
}

std::u32string scalarsOnly(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t& c : out) c = scalar(c);
    return out;
}

// The checked range of a change: the offset must lie within the text and
// the length must not be negative (else the buffer's out-of-bounds error,
// before anything changed); a length past the end stops at the end.
int64_t checkedLength(int64_t textLength, int64_t offset, int64_t length) {
    if (offset < 0 || offset > textLength) throw OutOfBoundsException(textLength, offset);
    if (length < 0) throw OutOfBoundsException(textLength, length);
    return std::min(length, textLength - offset);
}

}  // namespace

void CodeEditor::private_replace(int64_t offset, int64_t length, std::string_view text, bool markDirty,
                                 int64_t undoGroup, bool keepSelection, bool noBracketCheck) {
    private_replace(offset, length, utf8::toUtf32(text), markDirty, undoGroup, keepSelection, noBracketCheck,
                    LineEndings::Convert);
}

void CodeEditor::private_replace(int64_t offset, int64_t length, std::u32string_view text, bool markDirty,
                                 int64_t undoGroup, bool keepSelection, bool noBracketCheck, LineEndings endings) {
    if (ReadOnly()) {
        platform().beep();
        return;
    }
    std::shared_ptr<GapBuffer> buffer = TextStorage();
    std::shared_ptr<LineManager> index = lines();
    std::u32string converted;
    std::u32string oldText;
    {
        LinesLock guard(*index);
        length = checkedLength(buffer->Length(), offset, length);
        converted = endings == LineEndings::Convert ? convertLineEndings(text, utf8::toUtf32(index->lineEnding()))
                                                    : scalarsOnly(text);
        oldText = buffer->getText32(offset, length);
        TextLineAttributesList attributes = index->getAttributesOfLinesInRange(offset, length);
        if (undoGroup < 0) undoGroup = CurrentEventID;
        UndoMgr()->Push(std::make_shared<UndoableReplace>(weak_from_this(), offset, length, oldText, converted,
                                                          std::move(attributes), CaretPos(), undoGroup));

        // The lines after the edited ones keep their place in the changed-
        // line list only if the list moves them with their text.
        const int64_t firstAfter = index->getLineNumberForOffset(offset + length, 0) + 1;
        const int64_t countBefore = index->Count();
        buffer->replace32(offset, length, converted);
        index->replace(offset, length, converted, markDirty);
        modifiedLines()->LinesMoved(firstAfter, index->Count() - countBefore);

        const auto newLength = static_cast<int64_t>(converted.size());
        if (!keepSelection) {
            changeSelection(offset + newLength, 0, false);
        } else if (newLength != static_cast<int64_t>(oldText.size())) {
            // The selection shifts with a change before it and shrinks
            // towards the offset when the change cuts into it.
            const int64_t delta = newLength - static_cast<int64_t>(oldText.size());
            const int64_t common = std::min<int64_t>(newLength, static_cast<int64_t>(oldText.size()));
            int64_t selStart = mSelStart;
            int64_t selEnd = mSelStart + mSelLength;
            if (offset + common <= selEnd) selEnd = std::max(offset, selEnd + delta);
            if (offset + common <= selStart) selStart = std::max(offset, selStart + delta);
            changeSelection(selStart, std::max<int64_t>(0, selEnd - selStart), false);
        }
        followCaretLine();
    }
    Highlight();
    if (UndoMgr()->IsUndoing()) return;  // the undo front reports the whole group once

    HandleTextChanged();
    if (!oldText.empty() && Events.TextRemoved) Events.TextRemoved(offset, utf8::fromUtf32(oldText));
    if (Events.TextInserted) Events.TextInserted(offset, utf8::fromUtf32(converted));
    if (noBracketCheck || converted.size() > 1 || !HighlightMatchingBrackets) return;
    const std::string typed = utf8::fromUtf32(converted);
    if (!IsBlockChar(typed)) return;
    if (typed == ")" || typed == "]" || typed == "}")
        HighlightOpeningBlock(typed, offset);
    else
        HighlightClosingBlock(typed, offset);
}

void CodeEditor::private_remove(int64_t offset, int64_t length, bool moveCaretBack) {
    std::shared_ptr<LineManager> index = lines();
    LinesLock guard(*index);
    if (ReadOnly()) {
        platform().beep();
        return;
    }
    std::shared_ptr<GapBuffer> buffer = TextStorage();
    // A range that starts outside the text, or holds nothing, removes nothing.
    if (length <= 0 || offset < 0 || offset >= buffer->Length()) return;
    length = std::min(length, buffer->Length() - offset);
    std::u32string removed = buffer->getText32(offset, length);
    TextLineAttributesList attributes = index->getAttributesOfLinesInRange(offset, length);
    const int64_t firstAfter = index->getLineNumberForOffset(offset + length, 0) + 1;
    const int64_t countBefore = index->Count();
    if (!buffer->remove(offset, length)) return;
    UndoMgr()->Push(std::make_shared<UndoableDelete>(weak_from_this(), offset, length, removed,
                                                     std::move(attributes), CaretPos(), CurrentEventID));
    index->remove(offset, length);
    modifiedLines()->LinesMoved(firstAfter, index->Count() - countBefore);
    // The host hears of the removal once the line index is in step, so a
    // handler that reads lines sees the text as it now stands.
    if (Events.TextRemoved) Events.TextRemoved(offset, utf8::fromUtf32(removed));
    if (moveCaretBack)
        changeSelection(SelStart() - length, 0, false);
    else
        clampSelectionToText();
    followCaretLine();
    Highlight();
    HandleTextChanged();
}

void CodeEditor::Insert(int64_t offset, std::string_view text) {
    private_replace(offset, 0, utf8::toUtf32(text), true, -1, false, false, LineEndings::Convert);
}

void CodeEditor::Insert(int64_t offset, std::u32string_view text, LineEndings endings) {
    private_replace(offset, 0, text, true, -1, false, false, endings);
}

void CodeEditor::Replace(int64_t offset, int64_t length, std::string_view text, bool markDirty) {
    private_replace(offset, length, utf8::toUtf32(text), markDirty, -1, false, false, LineEndings::Convert);
}

void CodeEditor::AppendText(std::string_view text) { Insert(TextLength(), text); }

void CodeEditor::internalReplace(int64_t offset, int64_t length, std::string_view text) {
    std::shared_ptr<LineManager> index = lines();
    LinesLock guard(*index);
    if (ReadOnly()) return;
    std::shared_ptr<GapBuffer> buffer = TextStorage();
    length = checkedLength(buffer->Length(), offset, length);
    std::u32string converted =
        (text == "\r" || text == "\x03") ? utf8::toUtf32(index->lineEnding()) : scalarsOnly(utf8::toUtf32(text));
    const int64_t firstAfter = index->getLineNumberForOffset(offset + length, 0) + 1;
    const int64_t countBefore = index->Count();
    buffer->replace32(offset, length, converted);
    index->replace(offset, length, converted, false);
    modifiedLines()->LinesMoved(firstAfter, index->Count() - countBefore);
    clampSelectionToText();
    followCaretLine();
}

void CodeEditor::clampSelectionToText() {
    const int64_t textLength = TextStorage()->Length();
    // The caret lies within the selection, so it is inside too once the
    // selection is.
    if (mSelStart + mSelLength <= textLength) return;
    const int64_t start = std::min(mSelStart, textLength);
    changeSelection(start, std::min(mSelLength, textLength - start), false);
}

void CodeEditor::followCaretLine() {
    const int64_t line = lines()->getLineNumberForOffset(mCaretPos, 0);
    if (line == mCaretline) return;
    InvalidateLine(mCaretline);
    mCaretline = line;
}

void CodeEditor::HandleTextChanged() {
    if (ClearHighlightedRangesOnTextChange) ClearHighlightedCharacterRanges();
    if (Events.TextChanged) Events.TextChanged();
}

std::string CodeEditor::LineDelimiter() { return lines()->lineEnding(); }

void CodeEditor::setAttributesOfLinesInRange(int64_t offset, int64_t length, const TextLineAttributesList& attrs) {
    std::shared_ptr<LineManager> index = lines();
    LinesLock guard(*index);
    index->setAttributesOfLinesInRange(offset, length, attrs);
}

}  // namespace vornic::editor
