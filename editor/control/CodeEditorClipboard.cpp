// CodeEditor's Edit commands (Cut, Copy, Paste, Delete, Select All), the
// enabling of the Edit items while the editor has the focus, and its
// contextual menu. Inside the editor code 1 stands where the clipboard has
// the NUL character: copying turns 1 into 0, pasting 0 into 1. Each command
// re-checks its enabling rule first, since a shortcut can fire while the
// menu's enabled state is stale; so Cut without a selection keeps the
// clipboard as it is.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/CaseMapping.h"
#include "base/Utf8.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/InputSeams.h"

namespace vornic::editor {

namespace {

std::string replaceChar(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// Leading white space (the Unicode White_Space set) of a line.
std::string_view leftTrim(std::string_view line) {
    size_t pos = 0;
    while (pos < line.size()) {
        size_t next = pos;
        if (!CaseMapping::isWhiteSpace(utf8::decode(line, next))) break;
        pos = next;
    }
    return line.substr(pos);
}

}  // namespace

void CodeEditor::Copy() {
    if (SelLength() == 0) return;
    inputSeams().clipboard->setText(replaceChar(SelText(), '\x01', '\0'));
}

void CodeEditor::Paste() {
    Clipboard& clipboard = *inputSeams().clipboard;
    if (!clipboard.hasText()) return;
    std::string text = clipboard.text();
    // The editor draws visual indentation itself: pasted lines come in
    // without their own.
    if (IndentVisually()) text = LTrimLines(text);
    setSelText(replaceChar(std::move(text), '\0', '\x01'));
    InvalidateAllLines();
    Redraw(false);
}

std::string CodeEditor::LTrimLines(std::string_view text) {
    // Every line end (CR, LF, CR+LF) becomes LF, the platform's; the text
    // keeps its number of lines.
    std::string result;
    result.reserve(text.size());
    size_t start = 0;
    while (true) {
        size_t end = text.find_first_of("\r\n", start);
        result += leftTrim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        result += '\n';
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return result;
}

bool CodeEditor::EditCut_Action() {
    if (SelLength() > 0) {
        inputSeams().clipboard->setText(replaceChar(SelText(), '\x01', '\0'));
        setSelText("");
        Redraw(false);
    }
    return true;
}

bool CodeEditor::EditCopy_Action() {
    Copy();
    return true;
}

bool CodeEditor::EditPaste_Action() {
    Paste();
    return true;
}

bool CodeEditor::EditClear_Action() {
    if (SelLength() > 0) {
        setSelText("");
        Redraw(false);
    }
    return true;
}

bool CodeEditor::EditSelectAll_Action() {
    SelectAll();
    Redraw(false);
    return true;
}

void CodeEditor::Event_EnableMenuItems() {
    EditMenuItems& items = *inputSeams().editMenu;
    items.setEnabled("EditCopy", SelLength() > 0);
    items.setEnabled("EditClear", items.isEnabled("EditCopy"));
    items.setEnabled("EditCut", items.isEnabled("EditCopy"));
    if (TextLength() > 0) items.setEnabled("EditSelectAll", true);
    items.setEnabled("EditPaste", inputSeams().clipboard->hasText());
    if (Events.EnableMenuItems) Events.EnableMenuItems();
}

bool CodeEditor::Event_ConstructContextualMenu(MenuItem& base, int64_t x, int64_t y) {
    if (Events.ConstructContextualMenu && Events.ConstructContextualMenu(base, x, y)) return true;
    if (base.Count() > 0) base.AppendSeparator();
    base.AppendClone("EditCut");
    base.AppendClone("EditCopy");
    base.AppendClone("EditPaste");
    base.AppendClone("EditClear");
    base.AppendSeparator();
    base.AppendClone("EditSelectAll");
    return true;
}

bool CodeEditor::MenuCommand(std::string_view itemName) {
    if (itemName == "EditCut") return EditCut_Action();
    if (itemName == "EditCopy") return EditCopy_Action();
    if (itemName == "EditPaste") return EditPaste_Action();
    if (itemName == "EditClear") return EditClear_Action();
    if (itemName == "EditSelectAll") return EditSelectAll_Action();
    return false;
}

}  // namespace vornic::editor
