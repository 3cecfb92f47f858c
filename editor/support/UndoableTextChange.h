// UndoableTextChange: what the undo records of a change to a range of the
// editor text (UndoableDelete, UndoableReplace) hold alike: the range, the
// attribute objects of the lines it touched, the caret before the change,
// the event id, and the editor, held weakly so a record outliving its
// editor replays nothing. The texts and the replays are the records' own.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/support/TextLineAttributes.h"
#include "editor/support/UndoTarget.h"
#include "editor/support/UndoableAction.h"

namespace vornic::editor {

class UndoableTextChange : public UndoableAction {
public:
    int64_t EventID() const override { return EventDesc; }
    void setEventID(int64_t id) override { EventDesc = id; }

    int64_t offset() const { return offset_; }
    int64_t length() const { return length_; }

protected:
    UndoableTextChange(std::weak_ptr<UndoTarget> owner, int64_t offset, int64_t length,
                       TextLineAttributesList attrs, int64_t oldCaretPos, int64_t eventID)
        : attrs(std::move(attrs)),
          EventDesc(eventID),
          length_(length),
          offset_(offset),
          oldCaretPos(oldCaretPos),
          Reference(std::move(owner)) {}

    std::shared_ptr<UndoTarget> owner() const { return Reference.lock(); }

    // The end of an undo, once the old text is back: the lines get their
    // attribute objects back and the caret its old place (clamped).
    void restoreLinesAndCaret(UndoTarget& editor) const {
        editor.setAttributesOfLinesInRange(offset_, length_, attrs);
        editor.setSelStart(clampCaret(oldCaretPos, editor.TextLength()));
    }
    // The end of a redo: the selection emptied at the caret.
    static void collapseSelection(UndoTarget& editor) {
        editor.setSelStart(clampCaret(editor.CaretPos(), editor.TextLength()));
    }

private:
    TextLineAttributesList attrs;
    int64_t EventDesc = 0;
    int64_t length_;
    int64_t offset_;
    int64_t oldCaretPos;
    std::weak_ptr<UndoTarget> Reference;
};

}  // namespace vornic::editor
