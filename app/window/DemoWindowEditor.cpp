// Editor hosting: the configuration the window gives its editor when it
// opens (settings, the built-in highlight definition, the autocomplete
// words), its answers to the editor's events, the info bar texts, the
// redraw timer that turns repaint requests into one refresh, and the focus
// timer.
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>
#include <set>

#include "app/shell/MenuDispatch.h"
#include "app/window/DemoWindow.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/paint/Graphics.h"
#include "editor/support/CallbackGuard.h"

namespace vornic::app {
namespace {

// The autocomplete words, in the order they are added: 77 words, each
// followed by a blank, and a final line feed.
constexpr std::string_view kKeywordList =
    "abs all analyze avg beep copy columns compile cos cross deserialize difference duplicate encoding end "
    "exists exp extend format function if import include inline insert intersection join label latin1 left ln "
    "log limit macroman max median min natural order parameter pad parse path print program project random "
    "read regexreplace relation rename replace right rollup run select leftsemi rightsemi rownumber serialize "
    "sign sin stack stddev stop substr swap template transaction trim outer unique update utf8 where while "
    "write \n";

constexpr editor::Color kCaretLineColor{0xFFFEE4};
constexpr editor::Color kCaretLineRuleColor{0xCCCCCC};

std::string_view trimmed(std::string_view word) {
    constexpr std::string_view blanks = " \t\r\n";
    const size_t first = word.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return word.substr(first, word.find_last_not_of(blanks) - first + 1);
}

}  // namespace

void DemoWindow::wireEditor() {
    EditorEvents e;
    e.Open = [this] { TestField_Open(); };
    e.AutocompleteOptionsForPrefix = [this](const std::string& prefix) {
        return TestField_AutocompleteOptionsForPrefix(prefix);
    };
    e.ShouldTriggerAutocomplete = [this](const std::string& key, bool hasOptions) {
        return TestField_ShouldTriggerAutocomplete(key, hasOptions);
    };
    e.SelChanged = [this](int64_t line, int64_t column, int64_t length) { TestField_SelChanged(line, column, length); };
    e.HighlightingComplete = [this] { TestField_HighlightingComplete(); };
    e.TextChanged = [this] { TestField_TextChanged(); };
    e.UseBackgroundColorForLine = [this](int64_t line, editor::Color& color) {
        return TestField_UseBackgroundColorForLine(line, color);
    };
    e.PaintBelowLine = [this](int64_t line, editor::Graphics& g, int x, int y, int width, int height) {
        TestField_PaintBelowLine(line, g, x, y, width, height);
    };
    e.GutterClicked = [this](int64_t line, int x, int y) { TestField_GutterClicked(line, x, y); };
    e.AskRedraw = [this] { TestField_AskRedraw(); };
    e.GetSymbols = [this] { return fieldInfo_GetSymbols(); };
    e.SymbolSelected = [this](const std::optional<editor::DocumentSymbol>& symbol) { fieldInfo_SymbolSelected(symbol); };
    editor_->attach(std::move(e));
}

void DemoWindow::TestField_Open() {
    editor_->setBorder(false);
    editor_->setDirtyLinesColor(editor::Color(0xFF0000));
    editor_->setDisplayRightMarginMarker(false);
    editor_->setGutterSeparationLineColor(editor::Color(0xC0C0C0));
    editor_->setRightMarginAtPixel(TestField_->width());
    editor_->SetScrollbars(horizontalSB_, verticalSB_);
    auto definition = std::make_shared<editor::HighlightDefinition>();
    if (definition->LoadFromXml(std::string(editor::builtinHighlightDefinition()))) {
        editor_->setSyntaxDefinition(std::move(definition));
    }
    MyAutocomplete = std::make_unique<editor::PaTrie>();
    std::set<std::string_view> added;
    size_t start = 0;
    while (start <= kKeywordList.size()) {
        size_t end = kKeywordList.find(' ', start);
        if (end == std::string_view::npos) end = kKeywordList.size();
        const std::string_view word = trimmed(kKeywordList.substr(start, end - start));
        if (added.insert(word).second) MyAutocomplete->addKey(word);  // the empty word adds nothing
        start = end + 1;
    }
    editor_->ClearDirtyLines();
    editor_->setFocus();
}

editor::AutocompleteOptions DemoWindow::TestField_AutocompleteOptionsForPrefix(const std::string& prefix) {
    editor::AutocompleteOptions options;
    options.Prefix = prefix;
    if (MyAutocomplete) options.Options = MyAutocomplete->wordsForPrefix(prefix, options.LongestCommonPrefix);
    return options;
}

bool DemoWindow::TestField_ShouldTriggerAutocomplete(const std::string& key, bool hasOptions) {
    // Tab with options, the Alt (Option) key up.
    return key == "\t" && hasOptions && !(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
}

void DemoWindow::TestField_SelChanged(int64_t line, int64_t column, int64_t length) {
    QString text = QString("%1:%2").arg(line).arg(column);
    if (length > 0) text += QString(" (%1)").arg(length);
    editor_->setTextSelectionInfo(text);
    if (line != lastLine && editor_->SymbolCount() > 0) editor_->setCurrentSymbol(editor_->CaretSymbol());
    lastLine = line;
    editor_->Invalidate();
    MenuDispatch::instance().requestRefresh();
}

void DemoWindow::TestField_HighlightingComplete() {
    if (editor_->SymbolCount() == 0) editor_->setCurrentSymbol(std::nullopt);
}

void DemoWindow::TestField_TextChanged() {
    SetWindowModified(editor_->IsDirty());
    MenuDispatch::instance().requestRefresh();
}

bool DemoWindow::TestField_UseBackgroundColorForLine(int64_t line, editor::Color& color) {
    if (line == editor_->CaretLine()) color = kCaretLineColor;
    return true;
}

void DemoWindow::TestField_PaintBelowLine(int64_t line, editor::Graphics& g, int x, int y, int width, int height) {
    if (line != editor_->CaretLine()) return;
    g.setForeColor(kCaretLineRuleColor);
    // Two one-pixel rules across the band: its last row, then its first.
    g.FillRect(x, y + height - 1, width, 1);
    g.FillRect(x, y, width, 1);
}

void DemoWindow::TestField_GutterClicked(int64_t, int x, int) {
    if (x < 10) toggleBookmark();
}

std::vector<editor::DocumentSymbol> DemoWindow::fieldInfo_GetSymbols() { return editor_->DocumentSymbols(); }

void DemoWindow::fieldInfo_SymbolSelected(const std::optional<editor::DocumentSymbol>& symbol) {
    if (!symbol) return;
    editor_->SelectLine(editor_->LineNumAtCharPos(symbol->Offset), true);
}

void DemoWindow::TestField_AskRedraw() {
    // The first request arms the timer; the ones until it fires ride along
    // (the first deadline is kept, so steady typing still repaints). Safe
    // from any thread: only the atomic flag is touched here, the timer is
    // started on the window's thread.
    if (redrawArmed_.exchange(true)) return;
    QMetaObject::invokeMethod(this, editor::guarded([this] { Redrawtimer_->start(); }), Qt::QueuedConnection);
}

void DemoWindow::Redrawtimer_Action() {
    redrawArmed_ = false;
    ++redrawCount_;
    editor_->Invalidate();
}

void DemoWindow::keepFocusInTextfieldTimer_Action() {
    editor_->setFocus();
    keepFocusInTextfieldTimer_->stop();
}

}  // namespace vornic::app
