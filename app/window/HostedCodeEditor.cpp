// The program's editor for the document window: the control on its widget
// with the layout's settings, the info bar, and the events to the window.
#include "app/window/HostedCodeEditor.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <system_error>

#include "app/shell/MenuDispatch.h"
#include "editor/control/CodeEditor.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/qt/QtGraphics.h"
#include "editor/support/PaTrie.h"
#include "editor/support/UndoManager.h"
#include "editor/widget/CodeEditorWidget.h"
#include "editor/widget/InfoBar.h"
#include "editor/widget/QtScrollBar.h"

namespace vornic::app {

// Builds the widget under the window's parent, takes the control out of it, and sets both up
// before anyone can attach to them. The editor_ initializer reads widget_, so widget_ must stay
// declared ahead of editor_ in the class, as members are initialized in declaration order. Layout
// settings come first, then the Edit handlers, then their registration. The undo manager's
// callback captures nothing and goes through the MenuDispatch singleton, so it doesn't depend on
// this object.
HostedCodeEditor::HostedCodeEditor(QWidget* parent)
    : InfoBarHostedEditor(parent), widget_(new editor::CodeEditorWidget(parent)), editor_(widget_->editor()) {
    applyLayoutSettings();
    // The control's own handlers of the Edit items act while it has the focus.
    editHandlers_.add("EditClear", [this] { return editor_->EditClear_Action(); });
    editHandlers_.add("EditCopy", [this] { return editor_->EditCopy_Action(); });
    editHandlers_.add("EditCut", [this] { return editor_->EditCut_Action(); });
    editHandlers_.add("EditPaste", [this] { return editor_->EditPaste_Action(); });
    editHandlers_.add("EditSelectAll", [this] { return editor_->EditSelectAll_Action(); });
    // The dispatcher is given a pointer to editHandlers_ and a callback that captures this, so
    // both count on the adapter staying at one address. The table is filled before it is handed
    // over.
    MenuDispatch::instance().registerControl(widget_, &editHandlers_, [this] { editor_->Event_EnableMenuItems(); });
    // An undo or redo changes what Undo and Redo offer.
    editor_->UndoMgr()->setMenuRefresh([] { MenuDispatch::instance().requestRefresh(); });
}

// Replaces the whole set of handlers with an empty one, which does no harm when close() has
// already done so. The widget isn't deleted here, because its Qt parent owns it.
HostedCodeEditor::~HostedCodeEditor() {
    // The widget (a child of the window's content) outlives this adapter:
    // what it raises while the window is taken apart (the focus leaving it)
    // must not reach the window's handlers any more.
    editor_->Events = editor::CodeEditorEvents();
}

// Gives a new control its fixed starting state. It runs from the constructor, before attach() can
// install the window's handlers, so nothing these setters raise reaches the window. It also
// empties the text and resets caret, selection and scroll position, so calling it on an editor in
// use would lose the document. The window can change a few of the values later through setters
// such as setBorder and setRightMarginAtPixel.
void HostedCodeEditor::applyLayoutSettings() {
    editor::CodeEditor& e = *editor_;
    e.AutoCloseBrackets = false;
    e.AutocompleteAppliesStandardCase = true;
    e.AutoIndentNewLines = true;
    e.setBackColor(editor::Color(0xFFFFFF));
    e.setBorder(false);
    e.setBorderColor(editor::Color(0x888888));
    e.BracketHighlightColor = editor::Color(0xFFFF00);
    e.setCaretColor(editor::Color(0x000000));
    e.setCaretPos(0);
    e.ClearHighlightedRangesOnTextChange = false;
    e.setDirtyLinesColor(editor::Color(0xFF9999));
    e.disableReset = false;
    e.setDisplayDirtyLines(true);
    e.setDisplayInvisibleCharacters(false);
    e.setDisplayLineNumbers(true);
    e.setDisplayRightMarginMarker(true);
    e.EnableAutocomplete = true;
    e.setEnableLineFoldings(false);
    e.enableLineFoldingSetting = false;
    e.setGutterBackgroundColor(editor::Color(0xEEEEEE));
    e.setGutterSeparationLineColor(editor::Color(0x888888));
    e.HighlightBlocksOnMouseOverGutter = false;
    e.HighlightMatchingBrackets = false;
    e.HighlightMatchingBracketsMode = 0;
    e.setIgnoreRepaint(false);
    e.IndentPixels = 16;
    e.setIndentVisually(true);
    e.setKeepEntireTextIndented(true);
    e.setLeftMarginOffset(4);
    e.setLineNumbersColor(editor::Color(0x888888));
    e.setLineNumbersTextFont("Monaco");
    e.setLineNumbersTextSize(10);
    e.setReadOnly(false);
    e.setRightMarginAtPixel(0);
    e.RightScrollMargin = 150;
    e.setScrollPosition(0);
    e.setScrollPositionX(0);
    e.setSelLength(0);
    e.setSelStart(0);
    e.setSelText("");
    e.setTabWidth(4);
    e.setText("");
    e.setTextColor(editor::Color(0x000000));
    e.setTextFont("Monaco");
    e.setTextHeight(0);
    e.setTextSelectionColor(editor::Color(0x000000));
    e.setTextSize(13);
    e.setThickInsertionPoint(true);
}

QWidget* HostedCodeEditor::widget() { return widget_; }

// Connects the window's handlers to the control and the info bar. Handlers whose types fit are
// moved across; those that need a conversion are wrapped in a lambda holding its own copy, since
// events is gone once this returns.
void HostedCodeEditor::attach(EditorEvents events) {
    editor::CodeEditorEvents& slots = editor_->Events;
    slots.Open = std::move(events.Open);
    // Only a handler that is present gets wrapped. A lambda around an empty std::function would
    // make the slot look filled, and calling it would throw std::bad_function_call. With no
    // handler the slot keeps what it held.
    if (auto ask = events.AutocompleteOptionsForPrefix) {
        slots.AutocompleteOptionsForPrefix = [ask](const std::string& prefix) {
            // The window returns its options by value while the control takes a shared pointer, so
            // each request makes a new object.
            return std::make_shared<editor::AutocompleteOptions>(ask(prefix));
        };
    }
    slots.ShouldTriggerAutocomplete = std::move(events.ShouldTriggerAutocomplete);
    slots.SelChanged = std::move(events.SelChanged);
    slots.HighlightingComplete = std::move(events.HighlightingComplete);
    slots.TextChanged = std::move(events.TextChanged);
    slots.UseBackgroundColorForLine = std::move(events.UseBackgroundColorForLine);
    // The control reports positions and sizes in 64 bits and the window's handler takes int, so
    // they are narrowed here; the line number keeps its full width.
    if (auto below = events.PaintBelowLine) {
        slots.PaintBelowLine = [below](int64_t line, editor::Graphics& g, int64_t x, int64_t y, int64_t w, int64_t h) {
            below(line, g, static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
        };
    }
    if (auto clicked = events.GutterClicked) {
        slots.GutterClicked = [clicked](int64_t line, int64_t x, int64_t y) {
            clicked(line, static_cast<int>(x), static_cast<int>(y));
        };
    }
    slots.AskRedraw = std::move(events.AskRedraw);
    // The symbol handlers belong to the info bar, not to the control's Events, so close() has to
    // clear them separately.
    info_->GetSymbols = std::move(events.GetSymbols);
    if (auto selected = events.SymbolSelected) {
        info_->SymbolSelected = [selected](const editor::DocumentSymbol& symbol) { selected(symbol); };
    }
    // Comes last, so that whatever the control raises on opening finds the handlers in place.
    editor_->Event_Open();
}

void HostedCodeEditor::close() {
    // Runs while the handlers are still attached, so anything the control raises on closing can
    // still reach the window; they are cut off straight after.
    editor_->Event_Close();
    // Nothing the control still raises (a focus lost while the window's
    // widgets go) may reach the window any more.
    editor_->Events = editor::CodeEditorEvents{};
    info_->GetSymbols = {};
    info_->SymbolSelected = {};
}

void HostedCodeEditor::setBorder(bool on) { editor_->setBorder(on); }
void HostedCodeEditor::setDirtyLinesColor(editor::Color color) { editor_->setDirtyLinesColor(color); }
void HostedCodeEditor::setDisplayRightMarginMarker(bool on) { editor_->setDisplayRightMarginMarker(on); }
void HostedCodeEditor::setGutterSeparationLineColor(editor::Color color) { editor_->setGutterSeparationLineColor(color); }
void HostedCodeEditor::setRightMarginAtPixel(int64_t pixel) { editor_->setRightMarginAtPixel(pixel); }

// Wraps each Qt scroll bar in a new adapter whose ownership is shared with the control. The
// adapters are built from plain pointers to the bars.
void HostedCodeEditor::SetScrollbars(QScrollBar* horizontal, QScrollBar* vertical) {
    editor_->SetScrollbars(std::make_shared<editor::QtScrollBar>(horizontal),
                           std::make_shared<editor::QtScrollBar>(vertical));
}

void HostedCodeEditor::setSyntaxDefinition(std::shared_ptr<editor::HighlightDefinition> definition) {
    editor_->setSyntaxDefinition(std::move(definition));
}

void HostedCodeEditor::setScrollPosition(int64_t firstLine) { editor_->setScrollPosition(firstLine); }
void HostedCodeEditor::setScrollPositionX(int64_t pixels) { editor_->setScrollPositionX(pixels); }

std::string HostedCodeEditor::Text() { return editor_->Text(); }
int64_t HostedCodeEditor::TextLength() { return editor_->TextLength(); }
void HostedCodeEditor::setText(const std::string& text) { editor_->setText(text); }
std::string HostedCodeEditor::SelText() { return editor_->SelText(); }
void HostedCodeEditor::setSelText(const std::string& text) { editor_->setSelText(text); }
int64_t HostedCodeEditor::SelStart() { return editor_->SelStart(); }
int64_t HostedCodeEditor::SelLength() { return editor_->SelLength(); }

// Start goes first, so the length is applied at the new start: setSelection(10, 5) covers offsets
// 10 to 14.
void HostedCodeEditor::setSelection(int64_t start, int64_t length) {
    editor_->setSelStart(start);
    editor_->setSelLength(length);
}

int64_t HostedCodeEditor::CaretLine() { return editor_->CaretLine(); }
int64_t HostedCodeEditor::LineCount() { return editor_->LineCount(); }
int64_t HostedCodeEditor::LineNumAtCharPos(int64_t offset) { return editor_->LineNumAtCharPos(offset); }
void HostedCodeEditor::SelectLine(int64_t line, bool redraw) { editor_->SelectLine(line, redraw); }

bool HostedCodeEditor::CanUndo() { return editor_->CanUndo(); }
bool HostedCodeEditor::CanRedo() { return editor_->CanRedo(); }
void HostedCodeEditor::Undo() { editor_->Undo(); }
void HostedCodeEditor::Redo() { editor_->Redo(); }
bool HostedCodeEditor::IsDirty() { return editor_->IsDirty(); }
void HostedCodeEditor::ResetUndo() { editor_->ResetUndo(); }
void HostedCodeEditor::ClearDirtyLines() { editor_->ClearDirtyLines(); }
void HostedCodeEditor::ReindentText() { editor_->ReindentText(); }

void HostedCodeEditor::Save(const std::filesystem::path& file) {
    // The control writes atomically and raises what failed.
    if (!editor_->Save(file, "Text", "UTF-8")) {
        // The control can fail by throwing or by returning false. Turning false into a
        // system_error leaves callers one kind of failure to catch, and a normal return means the
        // file was saved.
        throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    }
}

bool HostedCodeEditor::LineHasBookmark(int64_t line) { return editor_->LineHasBookmark(line); }
void HostedCodeEditor::AddBookmark(int64_t line) { editor_->AddBookmark(line); }
void HostedCodeEditor::ClearBookmark(int64_t line) { editor_->ClearBookmark(line); }
std::vector<int64_t> HostedCodeEditor::BookmarkList() { return editor_->BookmarkList(); }

int64_t HostedCodeEditor::SymbolCount() { return editor_->SymbolCount(); }
std::optional<editor::DocumentSymbol> HostedCodeEditor::CaretSymbol() { return editor_->CaretSymbol(); }
std::vector<editor::DocumentSymbol> HostedCodeEditor::DocumentSymbols() {
    // No symbol list from the control becomes an empty one, so callers can loop without a check
    // but can't tell the two cases apart.
    return editor_->DocumentSymbols().value_or(std::vector<editor::DocumentSymbol>{});
}

// Qt moves the focus off a widget that is disabled and does not bring it
// back; a run disables the editor from start to end, so without this the
// keys typed after a run would go to the result view. The focus returns only
// when it still sits where disabling put it: a place the user chose keeps it.
void HostedCodeEditor::setEnabled(bool enabled) {
    QWidget* window = widget_->window();
    if (!enabled) {
        // Must be read before the widget is disabled, because disabling moves the focus away. The
        // isEnabled test makes a second setEnabled(false) find focused false and leave the first
        // call's record alone.
        const bool focused = widget_->isEnabled() && window->focusWidget() == widget_;
        widget_->setEnabled(false);
        if (focused) {
            focusLentByDisabling_ = true;
            // Read after disabling, so it records where Qt put the focus, which may be nowhere.
            focusMovedTo_ = window->focusWidget();
        }
        return;
    }
    // Comes before the focus is handed back, since Qt ignores setFocus on a disabled widget.
    widget_->setEnabled(true);
    if (!focusLentByDisabling_) return;
    // Cleared at once, so one disabling returns the focus at most once and a repeated
    // setEnabled(true) leaves it alone.
    focusLentByDisabling_ = false;
    QWidget* now = window->focusWidget();
    // If disabling moved the focus to the result view and it is still there, or nothing has it,
    // the editor takes it back. If the user has since clicked into another field, now is that
    // field and the focus stays.
    if (now == nullptr || now == focusMovedTo_.data()) widget_->setFocus();
    focusMovedTo_ = nullptr;
}
void HostedCodeEditor::setFocus() { widget_->setFocus(); }
void HostedCodeEditor::Redraw(bool force) { editor_->Redraw(force); }
// Only schedules a Qt paint of the widget, without going through the control as Redraw does.
void HostedCodeEditor::Invalidate() { widget_->update(); }
void HostedCodeEditor::ClearLineIcons() { editor_->ClearLineIcons(); }
void HostedCodeEditor::setLineIcon(int64_t line, const editor::IconHandle& icon) { editor_->setLineIcon(line, icon); }

std::unique_ptr<editor::CodeEditorPrinter> HostedCodeEditor::CodeEditorPrinter(editor::Graphics& g) {
    return editor_->CodeEditorPrinter(g);
}

bool HostedCodeEditor::DisplayLineNumbers() { return editor_->DisplayLineNumbers(); }

std::string HostedCodeEditor::HTMLListing() {
    // A small picture serves only for its graphics context, in the
    // editor's font and size.
    QImage picture(16, 16, QImage::Format_ARGB32);
    // Declaration order matters here: locals are destroyed in reverse, so the printer goes before
    // the graphics it was made with, and the painter ends before its picture is destroyed. The
    // picture's pixels are never read, so it needs no fill.
    QPainter painter(&picture);
    editor::QtGraphics g(painter, 16, 16);
    auto printer = editor_->CodeEditorPrinter(g);
    return printer->DrawHTMLBlock(true);
}

}  // namespace vornic::app
