// The replacement record's replays, through the editor's replace operation
// with the recorded texts kept verbatim.
#include "editor/support/UndoableReplace.h"

namespace vornic::editor {

UndoableReplace::UndoableReplace(std::weak_ptr<UndoTarget> owner, int64_t offset, int64_t length,
                                 std::u32string originalText, std::u32string text,
                                 TextLineAttributesList attrs, int64_t oldCaretPos, int64_t eventID)
    : attrs(std::move(attrs)),
      length_(length),
      offset_(offset),
      oldCaretPos(oldCaretPos),
      originalText_(std::move(originalText)),
      Reference(std::move(owner)),
      text_(std::move(text)) {
    setEventID(eventID);
}

void UndoableReplace::Undo() {
    std::shared_ptr<UndoTarget> editor = owner();
    if (!editor) return;
    editor->private_replace(offset_, static_cast<int64_t>(text_.size()), originalText_, true, -1, false,
                            false, LineEndings::Keep);
    editor->setAttributesOfLinesInRange(offset_, length_, attrs);
    editor->setSelStart(clampCaret(oldCaretPos, editor->TextLength()));
}

void UndoableReplace::Redo() {
    std::shared_ptr<UndoTarget> editor = owner();
    if (!editor) return;
    editor->private_replace(offset_, static_cast<int64_t>(originalText_.size()), text_, true, -1, false,
                            false, LineEndings::Keep);
    editor->setSelStart(clampCaret(editor->CaretPos(), editor->TextLength()));
}

}  // namespace vornic::editor
