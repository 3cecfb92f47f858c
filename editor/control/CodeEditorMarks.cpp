// Marks the host places on the text: bookmarks (line numbers that do not
// move with edits), gutter icons (carried by the lines' attribute records,
// so they move with their text and come back with an undo), and extra
// highlighted character ranges (kept disjoint by CharSelectionManager, the
// only place stored ranges change). These operations change the marks and
// mark lines for repainting; they never touch the text.
#include <algorithm>

#include "editor/control/CodeEditor.h"
#include "editor/lines/LineManager.h"
#include "editor/support/CharSelectionManager.h"

namespace vornic::editor {

void CodeEditor::AddBookmark(int64_t line) {
    BookmarkTable()->insert(line);
    InvalidateLine(line);
    Redraw(false);
}

void CodeEditor::ClearBookmark(int64_t line) {
    if (BookmarkTable()->erase(line) == 0) return;
    InvalidateLine(line);
    Redraw(false);
}

void CodeEditor::ClearBookmarks() {
    BookmarkTable()->clear();
    InvalidateAllLines();
    Redraw(false);
}

bool CodeEditor::LineHasBookmark(int64_t line) { return BookmarkTable()->count(line) != 0; }

std::vector<int64_t> CodeEditor::BookmarkList() {
    const std::shared_ptr<LineSet> table = BookmarkTable();
    return std::vector<int64_t>(table->begin(), table->end());  // the set is ascending
}

IconHandle CodeEditor::LineIcon(int64_t line) {
    TextLinePtr textLine = lines()->getLine(line);
    return textLine ? textLine->icon() : nullptr;
}

void CodeEditor::setLineIcon(int64_t line, IconHandle picture) {
    TextLinePtr textLine = lines()->getLine(line);
    if (!textLine) return;
    textLine->setIcon(std::move(picture));
    InvalidateLine(line);
    Redraw(false);
}

void CodeEditor::ClearLineIcons() {
    std::shared_ptr<LineManager> index = lines();
    for (int64_t i = 0; i < index->Count(); ++i) {
        TextLinePtr line = index->getLine(i);
        if (line->icon()) line->setIcon(nullptr);
    }
    InvalidateAllLines();
}

void CodeEditor::HighlightCharacterRange(int64_t offset, int64_t length, Color color, bool rounded) {
    const int64_t textLength = TextLength();
    // A negative offset or length names no characters: nothing is stored.
    if (offset < 0 || length <= 0 || offset >= textLength) return;
    if (offset + length >= textLength) length = textLength - offset;
    std::shared_ptr<LineManager> index = lines();
    auto range = std::make_shared<CharSelection>();
    range->setOffset(offset);
    range->setLength(length);
    range->StartLine = index->getLineNumberForOffset(offset, 0);
    range->EndLine = index->getLineNumberForOffset(offset + length, 0);
    range->SelectionColor = color;
    range->Rounded = rounded;
    range->LosesFocus = false;
    CharSelectionPtr stored = HighlightedRanges()->AddSelection(range);
    if (!stored) return;
    for (int64_t line = stored->StartLine; line <= stored->EndLine; ++line) InvalidateLine(line);
}

void CodeEditor::ClearHighlightedCharacterRanges() {
    std::shared_ptr<CharSelectionManager> ranges = HighlightedRanges();
    if (ranges->SelectionCount() == 0) return;
    ranges->Clear();
    InvalidateAllLines();
}

}  // namespace vornic::editor
