// The removal record's replays. Both go through the editor's own text-change
// operations, so the buffer, the lines, the selection and the highlighting
// follow; the changes they make themselves are dropped by the manager.
#include "editor/support/UndoableDelete.h"

namespace vornic::editor {

UndoableDelete::UndoableDelete(std::weak_ptr<UndoTarget> owner, int64_t offset, int64_t length,
                               std::u32string text, TextLineAttributesList attrs, int64_t oldCaretPos,
                               int64_t eventID)
    : attrs(std::move(attrs)),
      length_(length),
      offset_(offset),
      oldCaretPos(oldCaretPos),
      Reference(std::move(owner)),
      text_(std::move(text)) {
    setEventID(eventID);
}

void UndoableDelete::Undo() {
    std::shared_ptr<UndoTarget> editor = owner();
    if (!editor) return;
    // The recorded text goes back verbatim: a conversion to the present
    // line ending could change its length and shift every later record.
    editor->Insert(offset_, text_, LineEndings::Keep);
    editor->setAttributesOfLinesInRange(offset_, length_, attrs);
    editor->setSelStart(clampCaret(oldCaretPos, editor->TextLength()));
}

void UndoableDelete::Redo() {
    std::shared_ptr<UndoTarget> editor = owner();
    if (!editor) return;
    editor->private_remove(offset_, static_cast<int64_t>(text_.size()), true);
    editor->setSelStart(clampCaret(editor->CaretPos(), editor->TextLength()));
}

}  // namespace vornic::editor
