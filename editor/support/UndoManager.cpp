// The undo history: pushes, grouped undo and redo, the saved-state marker.
#include "editor/support/UndoManager.h"

namespace vornic::editor {

namespace {

// Sets a flag for the life of the guard and clears it on every way out, so
// a record that throws cannot leave the manager refusing all later pushes.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

void UndoManager::Push(UndoableActionPtr action) {
    if (undoing || !mEnabled || !action) return;
    // The saved text lies in the redo stack about to be dropped: it can
    // never come back, so no later state is clean until the next save.
    if (savedDepth && *savedDepth > UndoStack.size()) savedDepth.reset();
    addActionToUndoStack(std::move(action));
    RedoStack.clear();
}

bool UndoManager::replayTop(std::vector<UndoableActionPtr>& from, std::vector<UndoableActionPtr>& to,
                            int64_t id, bool undo) {
    FlagScope scope(undoing);
    if (from.empty() || from.back()->EventID() != id) return false;
    UndoableActionPtr action = std::move(from.back());
    from.pop_back();
    to.push_back(action);
    if (undo)
        action->Undo();
    else
        action->Redo();
    return true;
}

void UndoManager::Undo() {
    if (!CanUndo()) return;
    Undo(UndoStack.back()->EventID());
}

void UndoManager::Undo(int64_t eventID) {
    if (!CanUndo()) return;
    for (;;) {
        const bool undone = replayTop(UndoStack, RedoStack, eventID, true);
        if (eventID == 0 || !CanUndo() || !undone) break;
    }
    refreshMenus();
}

void UndoManager::Redo() {
    if (!CanRedo()) return;
    Redo(RedoStack.back()->EventID());
}

void UndoManager::Redo(int64_t eventID) {
    if (!CanRedo()) return;
    for (;;) {
        const bool redone = replayTop(RedoStack, UndoStack, eventID, false);
        if (eventID == 0 || !CanRedo() || !redone) break;
    }
    refreshMenus();
}

void UndoManager::Reset() {
    UndoStack.clear();
    RedoStack.clear();
    savedDepth = 0;
    undoing = false;
    refreshMenus();
}

}  // namespace vornic::editor
