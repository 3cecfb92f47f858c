// The editor control as the find operations see it (FindTarget), and the
// provider that hands them the control that last had the keyboard focus.
#pragma once

#include <memory>

#include "app/find/FindTarget.h"
#include "app/find/FindWindow.h"

namespace vornic::editor {
class CodeEditor;
}

namespace vornic::app {

class CodeEditorFindTarget final : public FindTarget {
public:
    explicit CodeEditorFindTarget(std::shared_ptr<editor::CodeEditor> editor);

    int64_t Find(const std::string& term, bool ignoreCase, bool wrapAround, bool redraw,
                 int64_t startOffset) override;
    int64_t SelStart() override;
    int64_t SelLength() override;
    int64_t CaretPos() override;
    void SetSelText(const std::string& text) override;
    RepaintHold SuppressRepaint() override;
    void Redraw(bool force) override;
    void private_replace(int64_t offset, int64_t length, const std::string& text, int64_t undoGroup) override;
    bool ReadOnly() override;
    void RevealOffset(int64_t offset) override;
    std::u32string_view Text32() override;
    void Alert() override;

    // CodeEditor::CurrentFocusedField, as the find operations take it.
    static FindWindow::TargetProvider FocusedField();

private:
    std::shared_ptr<editor::CodeEditor> editor_;
};

}  // namespace vornic::app
