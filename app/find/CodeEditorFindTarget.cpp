// The editor control behind the find operations.
#include "app/find/CodeEditorFindTarget.h"

#include "editor/control/CodeEditor.h"
#include "editor/control/RepaintSuppression.h"

namespace vornic::app {

// Adapts one editor control to the find operations: a search, selection or edit request goes
// straight to the control, which does the work and holds the text. Two methods add something of
// their own: the repaint hold also keeps the control alive, and the focus provider looks up the
// control at each call and wraps it in a fresh adapter. The adapter shares ownership of the
// control and does not check it, so it must not be null.
CodeEditorFindTarget::CodeEditorFindTarget(std::shared_ptr<editor::CodeEditor> editor) : editor_(std::move(editor)) {}

int64_t CodeEditorFindTarget::Find(const std::string& term, bool ignoreCase, bool wrapAround, bool redraw,
                                   int64_t startOffset) {
    return editor_->Find(term, ignoreCase, wrapAround, redraw, startOffset);
}

int64_t CodeEditorFindTarget::SelStart() { return editor_->SelStart(); }

int64_t CodeEditorFindTarget::SelLength() { return editor_->SelLength(); }

int64_t CodeEditorFindTarget::CaretPos() { return editor_->CaretPos(); }

void CodeEditorFindTarget::SetSelText(const std::string& text) { editor_->setSelText(text); }

FindTarget::RepaintHold CodeEditorFindTarget::SuppressRepaint() {
    // The control's own suppression, with the control kept alive as long.
    struct Hold {
        explicit Hold(std::shared_ptr<editor::CodeEditor> e) : editor(std::move(e)), suppression(*editor) {}
        // Must stay declared before suppression: members are destroyed in reverse order, so the
        // suppression ends while the control it was built on still exists.
        std::shared_ptr<editor::CodeEditor> editor;
        editor::RepaintSuppression suppression;
    };
    return std::make_shared<Hold>(editor_);
}

void CodeEditorFindTarget::Redraw(bool force) { editor_->Redraw(force); }

void CodeEditorFindTarget::private_replace(int64_t offset, int64_t length, const std::string& text,
                                           int64_t undoGroup) {
    // As assigning SelText does: marked modified, the caret after the new
    // text, brackets checked.
    editor_->private_replace(offset, length, text, true, undoGroup, false, false);
}

bool CodeEditorFindTarget::ReadOnly() { return editor_->ReadOnly(); }

void CodeEditorFindTarget::RevealOffset(int64_t offset) { editor_->RevealCharPos(offset); }

std::u32string_view CodeEditorFindTarget::Text32() { return editor_->TextView32(); }

void CodeEditorFindTarget::Alert() { editor_->platform().beep(); }

FindWindow::TargetProvider CodeEditorFindTarget::FocusedField() {
    return []() -> std::shared_ptr<FindTarget> {
        std::shared_ptr<editor::CodeEditor> editor = editor::CodeEditor::CurrentFocusedField();
        // A null editor must stop here, since the adapter would dereference it on first use; the
        // find operations test for a null target instead.
        if (!editor) return nullptr;
        return std::make_shared<CodeEditorFindTarget>(std::move(editor));
    };
}

}  // namespace vornic::app
