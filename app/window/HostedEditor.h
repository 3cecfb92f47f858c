// HostedEditor: what the document window uses of its code editor
// (TestField) and of the info bar under it (fieldInfo), and the events the
// editor raises to the window. The window holds its editor only through
// this; the program's version sits over the editor control and its widget,
// the tests' over a plain text model. Main thread only, except that
// AskRedraw may be raised on any thread.
#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/highlight/SymbolsDefinition.h"
#include "editor/support/Color.h"
#include "editor/support/PaTrie.h"
#include "editor/support/TextLineAttributes.h"

class QScrollBar;
class QWidget;

namespace vornic::editor {
class CodeEditorPrinter;
class Graphics;
class HighlightDefinition;
}  // namespace vornic::editor

namespace vornic::app {

// The editor's events that reach a handler of the window. Attached after
// the editor's settings, so nothing raised while it was set up arrives.
struct EditorEvents {
    std::function<void()> Open;
    std::function<editor::AutocompleteOptions(const std::string& prefix)> AutocompleteOptionsForPrefix;
    std::function<bool(const std::string& key, bool hasOptions)> ShouldTriggerAutocomplete;
    // line counted from 1, column from 0, selection length.
    std::function<void(int64_t line, int64_t column, int64_t length)> SelChanged;
    std::function<void()> HighlightingComplete;
    std::function<void()> TextChanged;
    std::function<bool(int64_t line, editor::Color& color)> UseBackgroundColorForLine;
    std::function<void(int64_t line, editor::Graphics& g, int x, int y, int width, int height)> PaintBelowLine;
    std::function<void(int64_t line, int x, int y)> GutterClicked;
    // Any thread.
    std::function<void()> AskRedraw;
    // The info bar's two events (declared by the bar; it raises neither).
    std::function<std::vector<editor::DocumentSymbol>()> GetSymbols;
    std::function<void(const std::optional<editor::DocumentSymbol>& symbol)> SymbolSelected;
};

class HostedEditor {
public:
    virtual ~HostedEditor() = default;

    // The two controls, made as children of the window's content area.
    virtual QWidget* widget() = 0;      // TestField
    virtual QWidget* infoWidget() = 0;  // fieldInfo

    // Attaches the window's handlers, then runs the editor's Open (which
    // raises Open to the window).
    virtual void attach(EditorEvents events) = 0;
    // The window closes: the editor stops its highlighter and leaves the
    // message bus.
    virtual void close() = 0;

    // ---- Settings the window gives its editor when it opens ----
    virtual void setBorder(bool on) = 0;
    virtual void setDirtyLinesColor(editor::Color color) = 0;
    virtual void setDisplayRightMarginMarker(bool on) = 0;
    virtual void setGutterSeparationLineColor(editor::Color color) = 0;
    virtual void setRightMarginAtPixel(int64_t pixel) = 0;
    // Horizontal bar first, as the editor takes them.
    virtual void SetScrollbars(QScrollBar* horizontal, QScrollBar* vertical) = 0;
    virtual void setSyntaxDefinition(std::shared_ptr<editor::HighlightDefinition> definition) = 0;
    virtual void setScrollPosition(int64_t firstLine) = 0;
    virtual void setScrollPositionX(int64_t pixels) = 0;

    // ---- Text and selection (UTF-8 at this edge) ----
    virtual std::string Text() = 0;
    // In characters, without building the text.
    virtual int64_t TextLength() = 0;
    virtual void setText(const std::string& text) = 0;
    virtual std::string SelText() = 0;
    // Replaces the selection as one undo step; the caret ends after it.
    virtual void setSelText(const std::string& text) = 0;
    virtual int64_t SelStart() = 0;
    virtual int64_t SelLength() = 0;
    virtual void setSelection(int64_t start, int64_t length) = 0;
    virtual int64_t CaretLine() = 0;
    virtual int64_t LineCount() = 0;
    virtual int64_t LineNumAtCharPos(int64_t offset) = 0;
    virtual void SelectLine(int64_t line, bool redraw) = 0;

    // ---- Undo and the saved state ----
    virtual bool CanUndo() = 0;
    virtual bool CanRedo() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual bool IsDirty() = 0;
    virtual void ResetUndo() = 0;
    virtual void ClearDirtyLines() = 0;
    virtual void ReindentText() = 0;
    // Writes the whole text as UTF-8 (atomically: a failure leaves the old
    // file) and marks the text clean. Raises std::system_error on failure.
    virtual void Save(const std::filesystem::path& file) = 0;

    // ---- Bookmarks ----
    virtual bool LineHasBookmark(int64_t line) = 0;
    virtual void AddBookmark(int64_t line) = 0;
    virtual void ClearBookmark(int64_t line) = 0;
    virtual std::vector<int64_t> BookmarkList() = 0;

    // ---- Document symbols ----
    virtual int64_t SymbolCount() = 0;
    virtual std::optional<editor::DocumentSymbol> CaretSymbol() = 0;
    virtual std::vector<editor::DocumentSymbol> DocumentSymbols() = 0;

    // ---- Display ----
    virtual void setEnabled(bool enabled) = 0;
    virtual void setFocus() = 0;
    virtual void Redraw(bool force) = 0;
    // The whole control repaints (background erased).
    virtual void Invalidate() = 0;
    virtual void ClearLineIcons() = 0;
    virtual void setLineIcon(int64_t line, const editor::IconHandle& icon) = 0;
    // The whole text as an HTML listing with line numbers (the printer's
    // DrawHTMLBlock, in the editor's font).
    virtual std::string HTMLListing() = 0;
    // The printer factory: a printer over the editor's lines, colours and
    // settings, with the editor's font, size and plain style put on g.
    virtual std::unique_ptr<editor::CodeEditorPrinter> CodeEditorPrinter(editor::Graphics& g) = 0;
    virtual bool DisplayLineNumbers() = 0;

    // ---- The info bar ----
    virtual void setTextSelectionInfo(const QString& text) = 0;
    virtual QString TextSelectionInfo() = 0;
    virtual void setCurrentSymbol(std::optional<editor::DocumentSymbol> symbol) = 0;
    virtual std::optional<editor::DocumentSymbol> currentSymbol() = 0;
    // The last run's milliseconds; the bar repaints only when asked.
    virtual void setLastDuration(int64_t milliseconds) = 0;
    virtual void repaintInfo() = 0;
};

// Makes the editor and its info bar as children of parent. The program's
// factory is the editor control's; tests may put another in its place.
using HostedEditorFactory = std::function<std::unique_ptr<HostedEditor>(QWidget* parent)>;

}  // namespace vornic::app
