// UndoableReplace: the undo record of a replacement (typing, pasting,
// inserting, deleting a selection; an insertion replaces a range of length
// 0). It keeps the replaced and the new text and the attribute objects of
// the lines the range touched, and replays through its editor, held weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/support/TextLineAttributes.h"
#include "editor/support/UndoTarget.h"
#include "editor/support/UndoableAction.h"

namespace vornic::editor {

class UndoableReplace final : public UndoableAction {
public:
    // text is the new text as the editor stored it (line endings already
    // converted); originalText the text of the replaced range.
    UndoableReplace(std::weak_ptr<UndoTarget> owner, int64_t offset, int64_t length,
                    std::u32string originalText, std::u32string text, TextLineAttributesList attrs,
                    int64_t oldCaretPos, int64_t eventID);

    int64_t EventID() const override { return EventDesc; }
    void setEventID(int64_t id) override { EventDesc = id; }

    // Replaces the old text's characters at offset by the new text again;
    // the caret lands after it with an empty selection.
    void Redo() override;
    // Replaces the new text's characters at offset by the old text, gives
    // the lines their attribute objects back, and the caret its old place.
    void Undo() override;

    int64_t offset() const { return offset_; }
    int64_t length() const { return length_; }
    const std::u32string& originalText() const { return originalText_; }
    const std::u32string& text() const { return text_; }

private:
    std::shared_ptr<UndoTarget> owner() const { return Reference.lock(); }

    TextLineAttributesList attrs;
    int64_t EventDesc = 0;
    int64_t length_;
    int64_t offset_;
    int64_t oldCaretPos;
    std::u32string originalText_;
    std::weak_ptr<UndoTarget> Reference;
    std::u32string text_;
};

}  // namespace vornic::editor
