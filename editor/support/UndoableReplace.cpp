// The replacement record's replays, through the editor's replace operation
// with the recorded texts kept verbatim.
#include "editor/support/UndoableReplace.h"

namespace vornic::editor {

UndoableReplace::UndoableReplace(std::weak_ptr<UndoTarget> owner, int64_t offset, int64_t length,
                                 std::u32string originalText, std::u32string text,
                                 TextLineAttributesList attrs, int64_t oldCaretPos, int64_t eventID)
    : UndoableTextChange(std::move(owner), offset, length, std::move(attrs), oldCaretPos, eventID),
      originalText_(std::move(originalText)),
      text_(std::move(text)) {}

// The document now holds the new text, so the range to take out is measured by text_, not by
// length(), which counts the old range. Where "abc" at offset 5 became "x", undo replaces 1
// character at 5 by "abc", and redo replaces 3 by "x".
void UndoableReplace::Undo() {
    std::shared_ptr<UndoTarget> editor = owner();
    if (!editor) return;
    editor->private_replace(offset(), static_cast<int64_t>(text_.size()), originalText_, true, -1, false,
                            false, LineEndings::Keep);
    // Comes after the replacement because the line range and the caret clamp both refer to the
    // text with its old content back.
    restoreLinesAndCaret(*editor);
}

void UndoableReplace::Redo() {
    std::shared_ptr<UndoTarget> editor = owner();
    if (!editor) return;
    editor->private_replace(offset(), static_cast<int64_t>(originalText_.size()), text_, true, -1, false,
                            false, LineEndings::Keep);
    collapseSelection(*editor);
}

}  // namespace vornic::editor
