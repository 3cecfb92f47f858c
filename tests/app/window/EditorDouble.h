// EditorDouble: a thin stand-in for the editor control behind
// HostedEditor: the text as characters with a selection, undo by
// snapshots, the saved-state marker, bookmarks and line icons, and an info
// bar (the real one). It paints nothing of the text. Window
// tests use it where the real control's painting and keys do not matter;
// it raises SelChanged and TextChanged as the control does.
#pragma once

#include <QWidget>
#include <map>
#include <set>
#include <string>

#include "app/window/InfoBarHostedEditor.h"

namespace vornic::editor {
class GapBuffer;
class LineManager;
}  // namespace vornic::editor

namespace vornic::app {

class EditorDouble final : public InfoBarHostedEditor {
public:
    explicit EditorDouble(QWidget* parent);
    ~EditorDouble() override;

    QWidget* widget() override { return field_; }
    void attach(EditorEvents events) override;
    void close() override {
        closed = true;
        events_ = {};
    }

    void setBorder(bool on) override { border = on; }
    void setDirtyLinesColor(editor::Color color) override { dirtyLinesColor = color; }
    void setDisplayRightMarginMarker(bool on) override { rightMarginMarker = on; }
    void setGutterSeparationLineColor(editor::Color color) override { gutterSeparationLineColor = color; }
    void setRightMarginAtPixel(int64_t pixel) override { rightMarginAtPixel = pixel; }
    void SetScrollbars(QScrollBar* horizontal, QScrollBar* vertical) override;
    void setSyntaxDefinition(std::shared_ptr<editor::HighlightDefinition> definition) override;
    void setScrollPosition(int64_t firstLine) override {
        failIfAsked();
        scrollPosition = firstLine;
    }
    void setScrollPositionX(int64_t pixels) override { scrollPositionX = pixels; }

    std::string Text() override;
    int64_t TextLength() override { return static_cast<int64_t>(text_.size()); }
    void setText(const std::string& text) override;
    std::string SelText() override;
    void setSelText(const std::string& text) override;
    int64_t SelStart() override { return selStart_; }
    int64_t SelLength() override { return selLength_; }
    void setSelection(int64_t start, int64_t length) override;
    int64_t CaretLine() override { return LineNumAtCharPos(selStart_); }
    int64_t LineCount() override;
    int64_t LineNumAtCharPos(int64_t offset) override;
    void SelectLine(int64_t line, bool redraw) override;

    bool CanUndo() override { return !undo_.empty(); }
    bool CanRedo() override { return !redo_.empty(); }
    void Undo() override;
    void Redo() override;
    bool IsDirty() override { return text_ != saved_; }
    void ResetUndo() override;
    void ClearDirtyLines() override { ++clearDirtyLinesCalls; }
    void ReindentText() override { ++reindentCalls; }
    void Save(const std::filesystem::path& file) override;

    bool LineHasBookmark(int64_t line) override { return bookmarks_.count(line) > 0; }
    void AddBookmark(int64_t line) override { bookmarks_.insert(line); }
    void ClearBookmark(int64_t line) override { bookmarks_.erase(line); }
    std::vector<int64_t> BookmarkList() override { return {bookmarks_.begin(), bookmarks_.end()}; }

    int64_t SymbolCount() override { return static_cast<int64_t>(symbols.size()); }
    std::optional<editor::DocumentSymbol> CaretSymbol() override;
    std::vector<editor::DocumentSymbol> DocumentSymbols() override;

    void setEnabled(bool enabled) override;
    void setFocus() override;
    void Redraw(bool force) override;
    void Invalidate() override {
        failIfAsked();
        ++invalidations;
    }
    void ClearLineIcons() override { icons.clear(); }
    void setLineIcon(int64_t line, const editor::IconHandle& icon) override;
    std::string HTMLListing() override;
    // A printer over a text buffer and line index made from the text (kept
    // until the next call), in "Monaco" 12.
    std::unique_ptr<editor::CodeEditorPrinter> CodeEditorPrinter(editor::Graphics& g) override;
    bool DisplayLineNumbers() override { return displayLineNumbers; }
    bool displayLineNumbers = true;

    // Counts the repaints it is asked for, then asks the bar.
    void repaintInfo() override;

    // What the window gave it, for tests to read.
    bool border = true;
    editor::Color dirtyLinesColor{0xFF9999};
    bool rightMarginMarker = true;
    editor::Color gutterSeparationLineColor{0x888888};
    int64_t rightMarginAtPixel = 0;
    QScrollBar* horizontalBar = nullptr;
    QScrollBar* verticalBar = nullptr;
    std::shared_ptr<editor::HighlightDefinition> syntaxDefinition;
    int64_t scrollPosition = 0;
    int64_t scrollPositionX = 0;
    int clearDirtyLinesCalls = 0;
    int reindentCalls = 0;
    int invalidations = 0;
    int redraws = 0;
    int infoRepaints = 0;
    bool closed = false;
    // When not empty: setFocus, Invalidate and setScrollPosition raise a
    // std::runtime_error with this text, as a failing editor would.
    std::string failure;
    std::map<int64_t, editor::IconHandle> icons;
    // The symbols the test says the highlighter found: offset and symbol.
    std::vector<editor::DocumentSymbol> symbols;
    const EditorEvents& events() const { return events_; }

    // Types text at the caret as one edit (the control's key road).
    void type(const std::string& text);

private:
    void failIfAsked() const;
    std::shared_ptr<editor::GapBuffer> printBuffer_;
    std::shared_ptr<editor::LineManager> printLines_;
    struct State {
        std::u32string text;
        int64_t selStart;
        int64_t selLength;
    };
    void replaceSelection(std::u32string_view with);
    void restore(const State& state);
    void selectionChanged();
    // The offset where line starts (line from 0), by every kind of break.
    std::vector<int64_t> lineStarts() const;

    QWidget* field_;
    EditorEvents events_;
    std::u32string text_;
    std::u32string saved_;
    int64_t selStart_ = 0;
    int64_t selLength_ = 0;
    std::vector<State> undo_;
    std::vector<State> redo_;
    std::set<int64_t> bookmarks_;
};

}  // namespace vornic::app
