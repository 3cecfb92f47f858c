// The removal record's replays. Both go through the editor's own text-change
// operations, so the buffer, the lines, the selection and the highlighting
// follow; the changes they make themselves are dropped by the manager.
#include "editor/support/UndoableDelete.h"

namespace vornic::editor {

UndoableDelete::UndoableDelete(std::weak_ptr<UndoTarget> owner, int64_t offset, int64_t length,
                               std::u32string text, TextLineAttributesList attrs, int64_t oldCaretPos,
                               int64_t eventID)
    : UndoableTextChange(std::move(owner), offset, length, std::move(attrs), oldCaretPos, eventID),
      text_(std::move(text)) {}

void UndoableDelete::Undo() {
    std::shared_ptr<UndoTarget> editor = owner();
    if (!editor) return;
    // The recorded text goes back verbatim: a conversion to the present
    // line ending could change its length and shift every later record.
    editor->Insert(offset(), text_, LineEndings::Keep);
    restoreLinesAndCaret(*editor);
}

void UndoableDelete::Redo() {
    std::shared_ptr<UndoTarget> editor = owner();
    if (!editor) return;
    editor->private_remove(offset(), static_cast<int64_t>(text_.size()), true);
    collapseSelection(*editor);
}

}  // namespace vornic::editor
