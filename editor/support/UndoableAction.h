// UndoableAction: one change of the editor text as the undo manager sees
// it: an event id (records with the same non-zero id form one undo group)
// and the two replays.
#pragma once

#include <cstdint>
#include <memory>

namespace vornic::editor {

class UndoableAction {
public:
    virtual ~UndoableAction() = default;
    virtual int64_t EventID() const = 0;
    virtual void setEventID(int64_t id) = 0;
    // Applies the change again.
    virtual void Redo() = 0;
    // Takes the change back.
    virtual void Undo() = 0;
};

using UndoableActionPtr = std::shared_ptr<UndoableAction>;

}  // namespace vornic::editor
