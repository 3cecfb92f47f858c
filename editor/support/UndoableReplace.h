// UndoableReplace: the undo record of a replacement (typing, pasting,
// inserting, deleting a selection; an insertion replaces a range of length
// 0). It keeps the replaced and the new text and the attribute objects of
// the lines the range touched, and replays through its editor, held weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/support/UndoableTextChange.h"

namespace vornic::editor {

class UndoableReplace final : public UndoableTextChange {
public:
    // text is the new text as the editor stored it (line endings already
    // converted); originalText the text of the replaced range.
    UndoableReplace(std::weak_ptr<UndoTarget> owner, int64_t offset, int64_t length,
                    std::u32string originalText, std::u32string text, TextLineAttributesList attrs,
                    int64_t oldCaretPos, int64_t eventID);

    // Replaces the old text's characters at offset by the new text again;
    // the caret lands after it with an empty selection.
    void Redo() override;
    // Replaces the new text's characters at offset by the old text, gives
    // the lines their attribute objects back, and the caret its old place.
    void Undo() override;

    const std::u32string& originalText() const { return originalText_; }
    const std::u32string& text() const { return text_; }

private:
    std::u32string originalText_;
    std::u32string text_;
};

}  // namespace vornic::editor
