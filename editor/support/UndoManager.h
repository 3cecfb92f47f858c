// UndoManager: the undo history of one editor: an undo and a redo stack of
// records, grouping by event id, and the saved-state marker from which the
// editor tells whether its text counts as modified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "editor/support/UndoableAction.h"

namespace vornic::editor {

class UndoManager {
public:
    UndoManager() = default;

    // Records a change just made. Dropped while a record is being undone
    // or redone (its replay's own records), while disabled, and when null;
    // otherwise it goes on the undo stack and the redo stack is emptied.
    void Push(UndoableActionPtr action);

    // Takes back the newest group: the top record and, when its id is not
    // 0, every record directly beneath it with the same id, newest first.
    void Undo();
    // Takes back the records on top of the undo stack that carry eventID
    // (only the top one when eventID is 0). A record moves to the redo
    // stack before its Undo runs; an exception from it passes on to the
    // caller, with `undoing` already False again and no menu refresh.
    void Undo(int64_t eventID);
    // The mirror images: the group comes back in the order it was made.
    void Redo();
    void Redo(int64_t eventID);

    bool CanUndo() const { return mEnabled && !UndoStack.empty(); }
    bool CanRedo() const { return mEnabled && !RedoStack.empty(); }

    // True unless the text is the saved one: the undo stack stands at the
    // depth it had at the last save (ResetDirtyFlag) or Reset, and no push
    // since then dropped a redo stack that held that state. A text unlike
    // the saved one is never clean.
    bool IsDirty() const { return !savedDepth || *savedDepth != UndoStack.size(); }
    bool IsUndoing() const { return undoing; }

    // Forgets the whole history; the present text counts as saved. Runs the
    // menu refresh. Enabled keeps its value.
    void Reset();
    // Marks the present text as the saved one; the stacks stay.
    void ResetDirtyFlag() { savedDepth = UndoStack.size(); }

    bool Enabled() const { return mEnabled; }
    // While False nothing is recorded, undone or redone; the stacks stay.
    void setEnabled(bool enabled) { mEnabled = enabled; }

    // The platform's menu refresh, run after an undo or redo that had work
    // and after Reset, so the Undo and Redo items follow the stacks.
    void setMenuRefresh(std::function<void()> refresh) { menuRefresh = std::move(refresh); }

    size_t undoDepth() const { return UndoStack.size(); }
    size_t redoDepth() const { return RedoStack.size(); }

private:
    void addActionToRedoStack(UndoableActionPtr action) { RedoStack.push_back(std::move(action)); }
    void addActionToUndoStack(UndoableActionPtr action) { UndoStack.push_back(std::move(action)); }
    // One pass of Undo(id)/Redo(id): moves the top record of `from` to `to`
    // and replays it when it carries id; returns whether it did.
    bool replayTop(std::vector<UndoableActionPtr>& from, std::vector<UndoableActionPtr>& to, int64_t id,
                   bool undo);
    void refreshMenus() const {
        if (menuRefresh) menuRefresh();
    }

    bool mEnabled = true;
    std::vector<UndoableActionPtr> RedoStack;
    bool undoing = false;
    std::vector<UndoableActionPtr> UndoStack;
    // Undo depth of the saved text; none once a push dropped the redo stack
    // that held it (that text cannot come back).
    std::optional<size_t> savedDepth = 0;
    std::function<void()> menuRefresh;
};

}  // namespace vornic::editor
