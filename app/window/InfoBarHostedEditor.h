// InfoBarHostedEditor: the info bar side of a HostedEditor, over the
// editor's own bar (EditorInfoBar) made as a child of the window's content.
// The program's editor and the tests' stand-in share it, so the window's
// texts, symbol and duration reach the same bar in both.
#pragma once

#include "app/window/HostedEditor.h"

namespace vornic::editor {
class EditorInfoBar;
}

namespace vornic::app {

class InfoBarHostedEditor : public HostedEditor {
public:
    QWidget* infoWidget() override;
    void setTextSelectionInfo(const QString& text) override;
    QString TextSelectionInfo() override;
    void setCurrentSymbol(std::optional<editor::DocumentSymbol> symbol) override;
    std::optional<editor::DocumentSymbol> currentSymbol() override;
    void setLastDuration(int64_t milliseconds) override;
    void repaintInfo() override;

protected:
    explicit InfoBarHostedEditor(QWidget* parent);

    editor::EditorInfoBar* const info_;
};

}  // namespace vornic::app
