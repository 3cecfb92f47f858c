// UndoTarget: the editor control as its undo records see it: the text-change
// core they replay through, the line store's attribute hand-back, and the
// caret. The control implements it; records hold it by weak_ptr, so a record
// of a closed editor does nothing. All offsets and lengths count characters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "editor/support/TextLineAttributes.h"

namespace vornic::editor {

// How a change treats the line endings of its new text. The editor's own
// edits convert every CR, LF, CR+LF and Chr(3) of a typed or pasted text to
// the document's line ending; undo and redo keep their recorded text as it
// is, so a text with mixed endings comes back intact and every later record
// still applies at the right offsets.
enum class LineEndings { Convert, Keep };

class UndoTarget {
public:
    virtual ~UndoTarget() = default;

    // Inserts text at offset through private_replace (length 0, lines marked
    // modified, the current event id, selection not kept, bracket check on):
    // the caret ends after the text with an empty selection.
    virtual void Insert(int64_t offset, std::u32string_view text, LineEndings endings) = 0;

    // The text-change core's replacement: replaces length characters at
    // offset by text, records an UndoableReplace (dropped while the manager
    // undoes), changes the gap buffer and then the line index; a negative
    // eventID stands for the editor's current one.
    virtual void private_replace(int64_t offset, int64_t length, std::u32string_view text,
                                 bool markDirty, int64_t eventID, bool keepSelection,
                                 bool suppressBracketCheck, LineEndings endings) = 0;

    // The text-change core's removal; with moveCaretBack the caret goes to
    // the selection start minus length.
    virtual void private_remove(int64_t offset, int64_t length, bool moveCaretBack) = 0;

    // The line store's setAttributesOfLinesInRange: the lines that the
    // character range touches get the objects of attrs, in order. Lines past
    // the end of attrs keep theirs.
    virtual void setAttributesOfLinesInRange(int64_t offset, int64_t length,
                                             const TextLineAttributesList& attrs) = 0;

    // The number of characters of the text.
    virtual int64_t TextLength() const = 0;
    // The caret's character offset.
    virtual int64_t CaretPos() const = 0;
    // SelStart assignment: an empty selection at offset (kept inside the
    // text), then a redraw request.
    virtual void setSelStart(int64_t offset) = 0;
};

// min(textLength, max(0, position)): a recorded caret put back into the text.
inline int64_t clampCaret(int64_t position, int64_t textLength) {
    return std::min(textLength, std::max<int64_t>(0, position));
}

}  // namespace vornic::editor
