// The editor stand-in: a character text with one selection and snapshot
// undo; lines break at CR+LF, CR and LF alike.
#include "EditorDouble.h"

#include <QScrollBar>
#include <algorithm>
#include <stdexcept>

#include "base/AtomicFile.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/paint/Graphics.h"
#include "editor/widget/InfoBar.h"
#include "base/Utf8.h"

namespace vornic::app {

EditorDouble::EditorDouble(QWidget* parent) : InfoBarHostedEditor(parent), field_(new QWidget(parent)) {
    field_->setFocusPolicy(Qt::StrongFocus);
    field_->setAttribute(Qt::WA_InputMethodEnabled);
    // Keeps clicks and tabbing in the info bar from taking the keyboard focus away from field_.
    info_->setFocusPolicy(Qt::NoFocus);
}

EditorDouble::~EditorDouble() = default;

// The handlers are stored before Open is raised, so an Open handler that calls back into the
// editor, for example with setText, already gets its TextChanged and SelChanged.
void EditorDouble::attach(EditorEvents events) {
    events_ = std::move(events);
    if (events_.Open) events_.Open();
}

void EditorDouble::SetScrollbars(QScrollBar* horizontal, QScrollBar* vertical) {
    horizontalBar = horizontal;
    verticalBar = vertical;
}

void EditorDouble::setSyntaxDefinition(std::shared_ptr<editor::HighlightDefinition> definition) {
    syntaxDefinition = std::move(definition);
}

std::string EditorDouble::Text() { return utf8::fromUtf32(text_); }

void EditorDouble::setText(const std::string& text) {
    // A whole-text assignment starts a clean history.
    text_ = utf8::toUtf32(text);
    saved_ = text_;
    // The old selection may lie past the end of the new text. It is reset before any handler runs,
    // because SelText's substr throws when its start is beyond the text.
    selStart_ = 0;
    selLength_ = 0;
    undo_.clear();
    redo_.clear();
    // As the control's whole-text assignment: the new text is the saved state.
    saved_ = text_;
    if (events_.TextChanged) events_.TextChanged();
    selectionChanged();
}

// Offsets and lengths count UTF-32 characters, not UTF-8 bytes, so an accented letter stored as
// one code point counts as one although it takes two bytes in the result.
std::string EditorDouble::SelText() {
    return utf8::fromUtf32(std::u32string_view(text_).substr(static_cast<size_t>(selStart_),
                                                             static_cast<size_t>(selLength_)));
}

void EditorDouble::setSelText(const std::string& text) { replaceSelection(utf8::toUtf32(text)); }

void EditorDouble::type(const std::string& text) { replaceSelection(utf8::toUtf32(text)); }

// The one edit path behind setSelText and type. The snapshot is taken before the text changes, and
// redo is dropped because its states no longer follow from the new text. With "one two" and 4,3
// selected, "x" gives "one x" with the caret at 5. Each call is one undo step, even when it
// replaces nothing with nothing.
void EditorDouble::replaceSelection(std::u32string_view with) {
    undo_.push_back({text_, selStart_, selLength_});
    redo_.clear();
    text_.replace(static_cast<size_t>(selStart_), static_cast<size_t>(selLength_), with);
    selStart_ += static_cast<int64_t>(with.size());
    selLength_ = 0;
    if (events_.TextChanged) events_.TextChanged();
    selectionChanged();
}

void EditorDouble::setSelection(int64_t start, int64_t length) {
    const auto size = static_cast<int64_t>(text_.size());
    // The start is clamped first, so the length can be limited to what remains after it. In a text
    // of 10 characters, 8,5 becomes 8,2 and 12,3 becomes 10,0.
    selStart_ = std::clamp<int64_t>(start, 0, size);
    selLength_ = std::clamp<int64_t>(length, 0, size - selStart_);
    selectionChanged();
}

void EditorDouble::selectionChanged() {
    if (!events_.SelChanged) return;
    const std::vector<int64_t> starts = lineStarts();
    const int64_t line = LineNumAtCharPos(selStart_);
    events_.SelChanged(line + 1, selStart_ - starts[static_cast<size_t>(line)], selLength_);
}

std::vector<int64_t> EditorDouble::lineStarts() const {
    // Starting with 0 means that even an empty text has one line, so callers can index the result.
    // "a\r\nb\rc" gives 0, 3, 5, and a break at the very end adds an empty last line.
    std::vector<int64_t> starts{0};
    for (size_t i = 0; i < text_.size(); ++i) {
        // Steps onto the LF of a CR+LF pair so that the pair counts as one break.
        if (text_[i] == U'\r' && i + 1 < text_.size() && text_[i + 1] == U'\n') ++i;
        if (text_[i] == U'\r' || text_[i] == U'\n') starts.push_back(static_cast<int64_t>(i + 1));
    }
    return starts;
}

int64_t EditorDouble::LineCount() { return static_cast<int64_t>(lineStarts().size()); }

int64_t EditorDouble::LineNumAtCharPos(int64_t offset) {
    const std::vector<int64_t> starts = lineStarts();
    return static_cast<int64_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

void EditorDouble::SelectLine(int64_t line, bool redraw) {
    const std::vector<int64_t> starts = lineStarts();
    if (line < 0 || line >= static_cast<int64_t>(starts.size())) return;
    int64_t end = line + 1 < static_cast<int64_t>(starts.size()) ? starts[static_cast<size_t>(line + 1)]
                                                                 : static_cast<int64_t>(text_.size());
    // The line's end is not selected.
    while (end > starts[static_cast<size_t>(line)] &&
           (text_[static_cast<size_t>(end - 1)] == U'\n' || text_[static_cast<size_t>(end - 1)] == U'\r')) {
        --end;
    }
    setSelection(starts[static_cast<size_t>(line)], end - starts[static_cast<size_t>(line)]);
    if (redraw) Redraw(false);
}

// Leaves both stacks and saved_ alone. IsDirty compares texts, so undoing back to the saved text
// makes the editor unmodified again.
void EditorDouble::restore(const State& state) {
    text_ = state.text;
    selStart_ = state.selStart;
    selLength_ = state.selLength;
    if (events_.TextChanged) events_.TextChanged();
    selectionChanged();
}

void EditorDouble::Undo() {
    if (undo_.empty()) return;
    // Both stacks are settled before restore raises its events, so a handler asking CanUndo or
    // CanRedo sees the state after the step.
    redo_.push_back({text_, selStart_, selLength_});
    State s = std::move(undo_.back());
    undo_.pop_back();
    restore(s);
}

void EditorDouble::Redo() {
    if (redo_.empty()) return;
    undo_.push_back({text_, selStart_, selLength_});
    State s = std::move(redo_.back());
    redo_.pop_back();
    restore(s);
}

// Also makes the current text the saved state, so IsDirty turns false; no event is raised.
void EditorDouble::ResetUndo() {
    undo_.clear();
    redo_.clear();
    saved_ = text_;
}

void EditorDouble::Save(const std::filesystem::path& file) {
    WriteFileAtomically(file.string(), Text());
    // Reached only when the write did not throw, so a failed save leaves the text modified. The
    // undo history stays.
    saved_ = text_;
}

std::optional<editor::DocumentSymbol> EditorDouble::CaretSymbol() {
    std::optional<editor::DocumentSymbol> found;
    const int64_t caretLine = CaretLine();
    for (const auto& s : symbols) {
        // Compares lines, not offsets, so a caret before the symbol on the same line already finds
        // it. The last match wins, which makes the order of symbols matter: the nearest one is
        // found only if they are sorted by offset.
        if (LineNumAtCharPos(s.Offset) <= caretLine) found = s;
    }
    return found;
}

std::vector<editor::DocumentSymbol> EditorDouble::DocumentSymbols() { return symbols; }

// Only the field widget is disabled; the text methods do not check it and still change the text.
void EditorDouble::setEnabled(bool enabled) { field_->setEnabled(enabled); }

void EditorDouble::setFocus() {
    failIfAsked();
    field_->setFocus();
}

void EditorDouble::failIfAsked() const {
    if (!failure.empty()) throw std::runtime_error(failure);
}

void EditorDouble::Redraw(bool) {
    ++redraws;
    if (events_.AskRedraw) events_.AskRedraw();
}

void EditorDouble::setLineIcon(int64_t line, const editor::IconHandle& icon) {
    if (line >= 0 && line < LineCount()) icons[line] = icon;
}

std::string EditorDouble::HTMLListing() {
    // One paragraph per line with its number; enough to see where the
    // listing lands in an export.
    std::string out = "<div class=\"vorniccode\">";
    const std::vector<int64_t> starts = lineStarts();
    for (size_t i = 0; i < starts.size(); ++i) {
        out += "<p>" + std::to_string(i + 1) + " </p>";
    }
    return out + "</div>";
}

std::unique_ptr<editor::CodeEditorPrinter> EditorDouble::CodeEditorPrinter(editor::Graphics& g) {
    // The printer is built on references to these two members, so they must outlive it. Another
    // call replaces both, so finish with one printer before asking for the next.
    printBuffer_ = std::make_shared<editor::GapBuffer>();
    printBuffer_->setText(Text());
    printLines_ = std::make_shared<editor::LineManager>(printBuffer_, 4);
    printLines_->setText(printBuffer_->Length());
    g.setTextFont("Monaco");
    g.setTextSize(12);
    g.setBold(false);
    g.setItalic(false);
    g.setUnderline(false);
    return std::make_unique<editor::CodeEditorPrinter>(&g, *printBuffer_, *printLines_, editor::Color(), false, false);
}

void EditorDouble::repaintInfo() {
    ++infoRepaints;
    InfoBarHostedEditor::repaintInfo();
}

}  // namespace vornic::app
