// HostedCodeEditor: the document window's editor as the program has it:
// the editor control (CodeEditor) on its widget, and the info bar
// (EditorInfoBar) under it. It applies the layout's settings to the
// control in their order, hands the control's events to the window, and
// registers the control's own handlers of the five Edit items.
#pragma once

#include <memory>

#include <QPointer>

#include "app/shell/MenuHandlers.h"
#include "app/window/InfoBarHostedEditor.h"

namespace vornic::editor {
class CodeEditor;
class CodeEditorWidget;
}  // namespace vornic::editor

namespace vornic::app {

class HostedCodeEditor final : public InfoBarHostedEditor {
public:
    explicit HostedCodeEditor(QWidget* parent);
    ~HostedCodeEditor() override;

    // The control itself, for what the window's interface does not carry.
    editor::CodeEditor& control() { return *editor_; }

    QWidget* widget() override;
    void attach(EditorEvents events) override;
    void close() override;

    void setBorder(bool on) override;
    void setDirtyLinesColor(editor::Color color) override;
    void setDisplayRightMarginMarker(bool on) override;
    void setGutterSeparationLineColor(editor::Color color) override;
    void setRightMarginAtPixel(int64_t pixel) override;
    void SetScrollbars(QScrollBar* horizontal, QScrollBar* vertical) override;
    void setSyntaxDefinition(std::shared_ptr<editor::HighlightDefinition> definition) override;
    void setScrollPosition(int64_t firstLine) override;
    void setScrollPositionX(int64_t pixels) override;

    std::string Text() override;
    int64_t TextLength() override;
    void setText(const std::string& text) override;
    std::string SelText() override;
    void setSelText(const std::string& text) override;
    int64_t SelStart() override;
    int64_t SelLength() override;
    void setSelection(int64_t start, int64_t length) override;
    int64_t CaretLine() override;
    int64_t LineCount() override;
    int64_t LineNumAtCharPos(int64_t offset) override;
    void SelectLine(int64_t line, bool redraw) override;

    bool CanUndo() override;
    bool CanRedo() override;
    void Undo() override;
    void Redo() override;
    bool IsDirty() override;
    void ResetUndo() override;
    void ClearDirtyLines() override;
    void ReindentText() override;
    void Save(const std::filesystem::path& file) override;

    bool LineHasBookmark(int64_t line) override;
    void AddBookmark(int64_t line) override;
    void ClearBookmark(int64_t line) override;
    std::vector<int64_t> BookmarkList() override;

    int64_t SymbolCount() override;
    std::optional<editor::DocumentSymbol> CaretSymbol() override;
    std::vector<editor::DocumentSymbol> DocumentSymbols() override;

    void setEnabled(bool enabled) override;
    void setFocus() override;
    void Redraw(bool force) override;
    void Invalidate() override;
    void ClearLineIcons() override;
    void setLineIcon(int64_t line, const editor::IconHandle& icon) override;
    std::string HTMLListing() override;
    std::unique_ptr<editor::CodeEditorPrinter> CodeEditorPrinter(editor::Graphics& g) override;
    bool DisplayLineNumbers() override;

private:
    void applyLayoutSettings();

    editor::CodeEditorWidget* widget_;
    std::shared_ptr<editor::CodeEditor> editor_;
    // Where Qt moved the keyboard focus when a run disabled the focused
    // editor; the focus comes back when the editor is enabled again.
    bool focusLentByDisabling_ = false;
    QPointer<QWidget> focusMovedTo_;
    MenuHandlers editHandlers_;
};

}  // namespace vornic::app
