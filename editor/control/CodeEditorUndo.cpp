// The undo front: Undo and Redo turn the replay of one edit group into one
// update of the control (the host hears one SelChanged and one
// TextChanged, one redraw is asked for; a read-only control beeps and
// keeps its history as it is), and the modified state: IsDirty
// from the undo history's saved-state marker, the modified-line marks of
// the gutter, and the resets a host makes after opening and saving.
#include "editor/control/CodeEditor.h"
#include "editor/highlight/LinesLock.h"
#include "editor/lines/LineManager.h"
#include "editor/support/UndoManager.h"

namespace vornic::editor {

namespace {

// Raises the control's repaint suppression for a scope and lowers it on
// every way out, so a replay that throws cannot leave the control blind.
class RepaintSuppression {
public:
    explicit RepaintSuppression(CodeEditor& editor) : editor_(editor) { editor_.setIgnoreRepaint(true); }
    ~RepaintSuppression() {
        if (!lifted_) editor_.setIgnoreRepaint(false);
    }
    void lift() {
        lifted_ = true;
        editor_.setIgnoreRepaint(false);
    }
    RepaintSuppression(const RepaintSuppression&) = delete;
    RepaintSuppression& operator=(const RepaintSuppression&) = delete;

private:
    CodeEditor& editor_;
    bool lifted_ = false;
};

}  // namespace

void CodeEditor::replayUndoGroup(bool redo) {
    // A read-only control refuses the replay as it refuses any edit, before
    // the manager moves the group to the other stack: a record moved but
    // never replayed would undo or redo the wrong text later.
    if (ReadOnly() && (redo ? UndoMgr()->CanRedo() : UndoMgr()->CanUndo())) {
        platform().beep();
        return;
    }
    std::shared_ptr<LineManager> index = lines();
    LinesLock guard(*index);
    RepaintSuppression suppression(*this);
    if (redo)
        UndoMgr()->Redo();
    else
        UndoMgr()->Undo();

    // The records moved the selection without telling the host; it hears
    // of the whole group once.
    if (TextLinePtr line = index->getLine(CaretLine()); line && Events.SelChanged)
        Events.SelChanged(CaretLine() + 1, SelStart() - line->Offset(), SelLength());
    HandleTextChanged();
    if (!UndoMgr()->IsDirty()) ClearDirtyLines();
    suppression.lift();
    Redraw(false);
}

void CodeEditor::Undo() { replayUndoGroup(false); }

void CodeEditor::Redo() { replayUndoGroup(true); }

bool CodeEditor::CanUndo() { return UndoMgr()->CanUndo(); }

bool CodeEditor::CanRedo() { return UndoMgr()->CanRedo(); }

bool CodeEditor::IsDirty() { return UndoMgr()->IsDirty(); }

bool CodeEditor::IsUndoing() { return UndoMgr()->IsUndoing(); }

int64_t CodeEditor::CurrentUndoEventID() { return CurrentEventID; }

void CodeEditor::DisableUndoHandling() { UndoMgr()->setEnabled(false); }

void CodeEditor::ResetUndo() {
    UndoMgr()->Reset();
    ClearDirtyLines();
}

void CodeEditor::ResetUndoDirtyFlag() { UndoMgr()->ResetDirtyFlag(); }

void CodeEditor::ClearDirtyLines() {
    lines()->clearDirtyLines();
    InvalidateAllLines();
    Redraw(false);
}

}  // namespace vornic::editor
