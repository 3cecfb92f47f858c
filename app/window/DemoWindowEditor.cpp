// Editor hosting: the layout's settings of the editor control, the
// configuration the window gives it when it opens (settings, the built-in
// highlight definition, the autocomplete words), its answers to the
// editor's events, the info bar texts, the redraw timer that turns repaint
// requests into one refresh, and the focus timer.
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>
#include <set>

#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/paint/Graphics.h"
#include "editor/support/CallbackGuard.h"
#include "editor/widget/InfoBar.h"
#include "editor/widget/QtScrollBar.h"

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

// The caret line's two colours: TestField_UseBackgroundColorForLine hands out the first as the
// line's background, and TestField_PaintBelowLine draws its rules in the second.
constexpr editor::Color kCaretLineColor{0xFFFEE4};
constexpr editor::Color kCaretLineRuleColor{0xCCCCCC};

// Cuts blanks, tabs and line ends off both ends without copying: the result is a view into the
// caller's text and is valid only as long as that text is. A piece made only of blanks, such as
// the list's final line feed, gives an empty view.
std::string_view trimmed(std::string_view word) {
    constexpr std::string_view blanks = " \t\r\n";
    const size_t first = word.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return word.substr(first, word.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// Five of these values (border, dirty line colour, right margin marker, gutter separation line
// colour, right margin) are set again by TestField_Open. Whichever call comes later wins, so a
// change to one of them has to be made in both places.
void DemoWindow::applyEditorLayoutSettings() {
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

// The handlers go in first and the editor's Open is raised last, because TestField_Open runs from
// within that final call. The editor, the info bar and both scroll bars must exist by then. The
// handlers hold a plain pointer to the window, so they must not be called once it is gone.
void DemoWindow::wireEditor() {
    editor::CodeEditorEvents& e = editor_->Events;
    e.Open = [this] { TestField_Open(); };
    e.AutocompleteOptionsForPrefix = [this](const std::string& prefix) {
        return std::make_shared<editor::AutocompleteOptions>(TestField_AutocompleteOptionsForPrefix(prefix));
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
    e.PaintBelowLine = [this](int64_t line, editor::Graphics& g, int64_t x, int64_t y, int64_t width, int64_t height) {
        TestField_PaintBelowLine(line, g, static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                                 static_cast<int>(height));
    };
    e.GutterClicked = [this](int64_t line, int64_t x, int64_t y) {
        TestField_GutterClicked(line, static_cast<int>(x), static_cast<int>(y));
    };
    e.AskRedraw = [this] { TestField_AskRedraw(); };
    // The info bar's two events (declared by the bar; it raises neither).
    fieldInfo_->GetSymbols = [this] { return fieldInfo_GetSymbols(); };
    // The bar passes a plain symbol, which becomes a filled optional here; the empty case in
    // fieldInfo_SymbolSelected can only come from a direct call.
    fieldInfo_->SymbolSelected = [this](const editor::DocumentSymbol& symbol) { fieldInfo_SymbolSelected(symbol); };
    // The control's Open raises Open to the window.
    editor_->Event_Open();
}

// Runs as the answer to the editor's Open event, on top of the layout's settings. The dirty line
// marks are cleared near the end, after the setup calls, so that a new window starts without
// marks.
void DemoWindow::TestField_Open() {
    editor_->setBorder(false);
    editor_->setDirtyLinesColor(editor::Color(0xFF0000));
    editor_->setDisplayRightMarginMarker(false);
    editor_->setGutterSeparationLineColor(editor::Color(0xC0C0C0));
    // Takes the widget's width at the moment of opening. Page Setup later replaces it with the
    // width of the printable area.
    editor_->setRightMarginAtPixel(TestField_->width());
    // Horizontal bar first, as the control takes them.
    editor_->SetScrollbars(std::make_shared<editor::QtScrollBar>(horizontalSB_),
                           std::make_shared<editor::QtScrollBar>(verticalSB_));
    // The definition reaches the editor only when its XML loads; otherwise the editor keeps the
    // syntax definition it had.
    auto definition = std::make_shared<editor::HighlightDefinition>();
    if (definition->LoadFromXml(std::string(editor::builtinHighlightDefinition()))) {
        editor_->setSyntaxDefinition(std::move(definition));
    }
    MyAutocomplete = std::make_unique<editor::PaTrie>();
    // Holds views into kKeywordList, which lives as long as the program, so no word is copied to
    // spot duplicates.
    std::set<std::string_view> added;
    size_t start = 0;
    // Walks from blank to blank. After the blank behind "write" only the line feed is left: no
    // further blank is found, end becomes the list's size, the piece trims to nothing, and start
    // moves to size + 1, which ends the loop. Without the npos case, end + 1 would wrap to 0 and
    // the walk would start over.
    while (start <= kKeywordList.size()) {
        size_t end = kKeywordList.find(' ', start);
        if (end == std::string_view::npos) end = kKeywordList.size();
        const std::string_view word = trimmed(kKeywordList.substr(start, end - start));
        if (added.insert(word).second) MyAutocomplete->addKey(word);  // the empty word adds nothing
        start = end + 1;
    }
    editor_->ClearDirtyLines();
    TestField_->setFocus();
}

// With no word tree yet, the answer carries the prefix alone and no options.
editor::AutocompleteOptions DemoWindow::TestField_AutocompleteOptionsForPrefix(const std::string& prefix) {
    editor::AutocompleteOptions options;
    options.Prefix = prefix;
    if (MyAutocomplete) options.Options = MyAutocomplete->wordsForPrefix(prefix, options.LongestCommonPrefix);
    return options;
}

// The modifier state is queried from the system at this moment rather than taken from the last
// event Qt delivered.
bool DemoWindow::TestField_ShouldTriggerAutocomplete(const std::string& key, bool hasOptions) {
    // Tab with options, the Alt (Option) key up.
    return key == "\t" && hasOptions && !(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
}

void DemoWindow::TestField_SelChanged(int64_t line, int64_t column, int64_t length) {
    QString text = QString("%1:%2").arg(line).arg(column);
    if (length > 0) text += QString(" (%1)").arg(length);
    fieldInfo_->setTextSelectionInfo(text.toStdString());
    // The symbol is looked up only when the caret reaches another line, not for moves within one.
    // lastLine must therefore be updated after this test, or the test would never succeed.
    if (line != lastLine && editor_->SymbolCount() > 0) fieldInfo_->setCurrentSymbol(editor_->CaretSymbol());
    lastLine = line;
    // The whole widget is repainted, since the line the caret left has to lose its background and
    // rules while the new one gains them.
    TestField_->update();
    MenuDispatch::instance().requestRefresh();
}

// Clears the bar when the text has no symbols left. TestField_SelChanged skips the bar in that
// case, so the last symbol would otherwise stay on show.
void DemoWindow::TestField_HighlightingComplete() {
    if (editor_->SymbolCount() == 0) fieldInfo_->setCurrentSymbol(std::nullopt);
}

void DemoWindow::TestField_TextChanged() {
    // The flag follows the editor's own dirty state instead of being set on each change, so it is
    // also taken off when a change leaves the editor not dirty.
    SetWindowModified(editor_->IsDirty());
    MenuDispatch::instance().requestRefresh();
}

// Answers true for every line, but changes the colour only for the caret's; the others keep the
// colour the editor passed in.
bool DemoWindow::TestField_UseBackgroundColorForLine(int64_t line, editor::Color& color) {
    if (line == editor_->CaretLine()) color = kCaretLineColor;
    return true;
}

// For a caret line at y 100 with height 16, the rules fall on rows 115 and 100.
void DemoWindow::TestField_PaintBelowLine(int64_t line, editor::Graphics& g, int x, int y, int width, int height) {
    if (line != editor_->CaretLine()) return;
    g.setForeColor(kCaretLineRuleColor);
    // Two one-pixel rules across the band: its last row, then its first.
    g.FillRect(x, y + height - 1, width, 1);
    g.FillRect(x, y, width, 1);
}

// Only x below 10 counts as the bookmark edge. The clicked line is not used: toggleBookmark works
// on the line the caret is on.
void DemoWindow::TestField_GutterClicked(int64_t, int x, int) {
    if (x < 10) toggleBookmark();
}

// When the editor has no symbol list to give, the bar gets an empty one.
std::vector<editor::DocumentSymbol> DemoWindow::fieldInfo_GetSymbols() {
    return editor_->DocumentSymbols().value_or(std::vector<editor::DocumentSymbol>{});
}

void DemoWindow::fieldInfo_SymbolSelected(const std::optional<editor::DocumentSymbol>& symbol) {
    if (!symbol) return;
    // A symbol carries a character offset, which is turned into a line number against the text as
    // it is now.
    editor_->SelectLine(editor_->LineNumAtCharPos(symbol->Offset), true);
}

void DemoWindow::TestField_AskRedraw() {
    // The first request arms the timer; the ones until it fires ride along
    // (the first deadline is kept, so steady typing still repaints). Safe
    // from any thread: only the atomic flag is touched here, the timer is
    // started on the window's thread.
    if (redrawArmed_.exchange(true)) return;
    // A QTimer has to be started from its own thread, so the start is posted to the window's event
    // loop. Qt drops the posted call if the window is destroyed first.
    QMetaObject::invokeMethod(this, editor::guarded([this] { Redrawtimer_->start(); }), Qt::QueuedConnection);
}

void DemoWindow::Redrawtimer_Action() {
    // Disarmed before the repaint is asked for, so a request arriving from here on starts a new
    // round instead of being swallowed.
    redrawArmed_ = false;
    ++redrawCount_;
    TestField_->update();
}

// Gives the editor the focus once per start of the timer, which stops itself here; left running,
// it would keep pulling the focus back from other controls.
void DemoWindow::keepFocusInTextfieldTimer_Action() {
    TestField_->setFocus();
    keepFocusInTextfieldTimer_->stop();
}

}  // namespace vornic::app
