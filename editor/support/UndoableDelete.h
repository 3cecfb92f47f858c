// UndoableDelete: the undo record of a removal (Backspace or Delete with
// nothing selected, the source of a text dragged within the editor). It
// keeps the removed text and the attribute objects of the lines the range
// touched, and replays through its editor, which it holds weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/support/UndoableTextChange.h"

namespace vornic::editor {

class UndoableDelete final : public UndoableTextChange {
public:
    UndoableDelete(std::weak_ptr<UndoTarget> owner, int64_t offset, int64_t length, std::u32string text,
                   TextLineAttributesList attrs, int64_t oldCaretPos, int64_t eventID);

    // Removes the text again at offset (as many characters as it holds)
    // with the caret moved back, then empties the selection at the caret.
    void Redo() override;
    // Puts the removed text back as it was recorded, gives the lines their
    // attribute objects back, and the caret its old place (clamped).
    void Undo() override;

    const std::u32string& text() const { return text_; }

private:
    std::u32string text_;
};

}  // namespace vornic::editor
