// CodeEditor's pointer and focus handling: press, drag, release, move,
// exit and wheel turned into caret placement, selection, click gestures
// (double and triple click counted on release by tick stamps), gutter
// clicks and drags, the text drag start, automatic scrolling while the
// pointer is dragged outside, the pointer shape and the gutter's block
// outline; and the focus events. Positions are pixels of the control.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/InputSeams.h"
#include "editor/control/RepaintSuppression.h"
#include "editor/highlight/TextPlaceholder.h"

namespace vornic::editor {

namespace {

constexpr int64_t kDragThreshold = 4;  // pixels before a press becomes a drag
constexpr int64_t kClickTolerance = 4;  // pixels between the releases of one gesture
constexpr int64_t kDefaultDoubleClickTicks = 30;
constexpr int64_t kDragScrollTicks = 5;  // vertical drag scrolling: at most once every 6 ticks

}  // namespace

// The fold-marker column: the rightmost FoldingOffset pixels of the gutter.
bool CodeEditor::inFoldColumn(int64_t x) {
    return EnableLineFoldings() && x < LineNumOffset() && x >= LineNumOffset() - FoldingOffset();
}

bool CodeEditor::Event_MouseDown(int64_t x, int64_t y) {
    CurrentEventID = 0;
    Dragging = false;
    if (!hasFocus) inputSeams().pointer->requestFocus();
    DragTextOnDrag = false;
    if (Events.MouseDown && Events.MouseDown(x, y)) return true;
    // A contextual click goes on to the platform, which builds the
    // contextual menu.
    if (inputSeams().pointer->isContextualClick()) return false;

    RepaintSuppression suppression(*this);
    const int64_t pos = CharPosAtXY(x, y);
    if (inputSeams().keyboard->ShiftKey()) {
        // The selection runs from the caret, which stays, to the pointer.
        changeSelection(std::min(pos, CaretPos()), std::abs(pos - CaretPos()), false);
    } else if (x < LineNumOffset()) {
        selectedLine = lines()->getLineNumberForOffset(pos, 0);
        if (inFoldColumn(x)) {
            ToggleLineFold(selectedLine);
            CreateMouseOverBlockHighlight(selectedLine);
        } else {
            SelectLine(selectedLine, false);
            if (Events.GutterClicked) Events.GutterClicked(selectedLine, x, y);
        }
    } else if (SelLength() > 0 && SelStart() <= pos && pos <= SelStart() + SelLength()) {
        // A press inside the selection may start a text drag.
        DragTextOnDrag = true;
    } else {
        selectedLine = -1;
        changeSelection(pos, 0, false);
    }
    updateDesiredColumn(-1);
    lastMouseDownX = x;
    lastMouseDownY = y;
    suppression.release();
    Redraw(false);
    return true;
}

void CodeEditor::Event_MouseDrag(int64_t x, int64_t y) {
    if (std::abs(lastMouseDownX - x) < kDragThreshold && std::abs(lastMouseDownY - y) < kDragThreshold) return;
    Dragging = true;
    if (DragTextOnDrag) {
        // A drag run is under way: further drag events (the platform's
        // repeat included) start no second one.
        if (!DragTextSelection) HandleTextDrag(x, y);
        return;
    }
    RepaintSuppression suppression(*this);
    HandleDragOnGutter(x, y);
    HandleVerticalMouseDrag(x, y);
    HandleHorizontalMouseDrag(x, y);
    suppression.release();
    Redraw(false);
}

void CodeEditor::HandleDragOnGutter(int64_t x, int64_t y) {
    const int64_t pos = CharPosAtXY(x, y);
    auto index = lines();
    if (selectedLine >= 0 && x < LineNumOffset()) {
        // Whole lines from the pressed line to the pointer's, the last
        // without its line end.
        const int64_t line = index->getLineNumberForOffset(pos, 0);
        TextLinePtr first = index->getLine(std::min(selectedLine, line));
        TextLinePtr last = index->getLine(std::max(selectedLine, line));
        if (!first || !last) return;
        changeSelection(first->Offset(), last->Offset() + last->Length() - last->delimiterLength - first->Offset(),
                        false);
    } else {
        // CaretPos is the anchor: it stays at the press point.
        changeSelection(std::min(pos, CaretPos()), std::abs(pos - CaretPos()), false);
    }
}

void CodeEditor::HandleVerticalMouseDrag(int64_t /*x*/, int64_t y) {
    if (y >= 0 && y <= Height()) return;
    const double rowHeight = TextHeight();
    if (rowHeight <= 0) return;
    // Whole rows outside, truncated toward zero (negative above).
    const int64_t rows = static_cast<int64_t>((y < 0 ? y : y - Height()) / rowHeight);
    const int64_t now = platform().ticks();
    if (now > lastDragTicks + kDragScrollTicks) {
        changeScrollValues(ScrollPositionX(), ScrollPosition() + rows);
        lastDragTicks = now;
    }
}

void CodeEditor::HandleHorizontalMouseDrag(int64_t x, int64_t /*y*/) {
    if (x < LineNumOffset()) {
        changeScrollValues(ScrollPositionX() + (x - LineNumOffset()), ScrollPosition());
    } else if (x > Width()) {
        changeScrollValues(ScrollPositionX() + (x - Width()), ScrollPosition());
    }
}

void CodeEditor::Event_MouseUp(int64_t x, int64_t y) {
    Dragging = false;
    if (x > LineNumOffset()) {
        if (checkTripleClick(x, y)) return;
        if (checkDoubleClick(x, y)) return;
        if (Events.MouseUp) Events.MouseUp(x, y);
        isDoubleClick = false;
    }
    if (DragTextOnDrag) {
        DragTextOnDrag = false;
        // A click inside the selection that started no drag places the caret.
        if (!DragTextSelection) changeSelection(CharPosAtXY(x, y), 0, false);
        endTextDrag();
        Redraw(false);
    }
}

bool CodeEditor::checkTripleClick(int64_t x, int64_t y) {
    if (!isDoubleClick) return false;
    const int64_t interval = inputSeams().pointer->doubleClickTime();
    const int64_t now = platform().ticks();
    bool result = false;
    if (now - lastTripleClickTicks <= interval && std::abs(x - lastMouseUpX) <= kClickTolerance &&
        std::abs(y - lastMouseUpY) <= kClickTolerance) {
        handleTripleClick();
        result = true;
    }
    lastTripleClickTicks = now;
    lastMouseUpX = x;
    lastMouseUpY = y;
    isDoubleClick = false;
    return result;
}

bool CodeEditor::checkDoubleClick(int64_t x, int64_t y) {
    int64_t interval = inputSeams().pointer->doubleClickTime();
    if (interval < 1) interval = kDefaultDoubleClickTicks;
    const int64_t now = platform().ticks();
    bool result = false;
    if (now - lastClickTicks <= interval) {
        if (std::abs(x - lastMouseUpX) <= kClickTolerance && std::abs(y - lastMouseUpY) <= kClickTolerance) {
            isDoubleClick = true;
            lastTripleClickTicks = now;
            handleDoubleClick();
            result = true;
        } else {
            isDoubleClick = false;
        }
    }
    lastClickTicks = now;
    lastMouseUpX = x;
    lastMouseUpY = y;
    return result;
}

void CodeEditor::handleDoubleClick() {
    auto storage = TextStorage();
    const int64_t caret = CaretPos();
    const int64_t length = TextLength();
    auto charAt = [&](int64_t offset) {
        return offset >= 0 && offset < length ? storage->getCharAt(offset) : std::string();
    };
    // The character that decides: the one at the caret, or the one before
    // it when the caret stands on white space.
    int64_t at = caret;
    std::string ch = charAt(caret);
    if (IsWhitespace(ch)) {
        at = std::max<int64_t>(caret - 1, 0);
        ch = charAt(at);
    }

    int64_t offset = caret;
    int64_t count = 0;
    bool decided = false;
    TextLinePtr line = lines()->getLine(CaretLine());
    if (line && line->PlaceholderForOffset(caret + 1)) {
        // changeSelection widens the caret to the whole placeholder.
        offset = caret + 1;
        decided = true;
    } else if (IsBlockChar(ch)) {
        // The text between the bracket and its partner. A bracket without
        // a partner selects as other punctuation does (below).
        std::string found;
        if (ch == "(" || ch == "[" || ch == "{") {
            const int64_t partner = NextBlockChar(ch, caret, found);
            if (partner >= 0) {
                offset = caret + 1;
                count = partner - caret - 1;
                decided = true;
            }
        } else {
            const int64_t partner = PreviousBlockChar(ch, caret, found);
            if (partner >= 0) {
                offset = partner + 1;
                count = caret - offset;
                decided = true;
            }
        }
    }
    if (!decided) {
        // The run that holds the deciding character. The scans start from
        // it, the backward ones one further on so that they look at the
        // character just before it too: a click on "c" of "ab-cd" selects
        // "cd", and a click after "ab" in "ab cd" selects "ab".
        if (IsWhitespace(ch)) {
            offset = previousNonWhitespace(at + 1);
            count = nextNonWhitespace(at, -1) - offset;
        } else if (IsAlpha(ch)) {
            offset = previousNonAlpha(at + 1);
            count = nextNonAlpha(at) - offset;
        } else {
            offset = previousAlpha(at + 1);
            count = nextAlpha(at) - offset;
        }
    }
    changeSelection(offset, count, true);
    Redraw(false);
}

void CodeEditor::handleTripleClick() { SelectLine(CaretLine(), true); }

void CodeEditor::clearBlockOutline() {
    if (!MouseOverBlock) return;
    MouseOverBlock.reset();
    Redraw(false);
}

void CodeEditor::Event_MouseMove(int64_t x, int64_t y) {
    if (Events.MouseMove) Events.MouseMove(x, y);
    if (x > LineNumOffset()) {
        if (cursorIsIbeam) return;
        platform().setMouseCursor(MouseCursor::IBeam);
        cursorIsIbeam = true;
        clearBlockOutline();
        return;
    }
    platform().setMouseCursor(MouseCursor::Standard);
    cursorIsIbeam = false;
    if (EnableLineFoldings() && HighlightBlocksOnMouseOverGutter && x >= LineNumOffset() - FoldingOffset()) {
        CreateMouseOverBlockHighlight(lines()->getLineNumberForOffset(CharPosAtXY(x, y), 0));
    } else {
        clearBlockOutline();
    }
}

void CodeEditor::Event_MouseExit() {
    clearBlockOutline();
    if (Events.MouseExit) Events.MouseExit();
}

bool CodeEditor::Event_MouseWheel(int64_t /*x*/, int64_t /*y*/, int64_t deltaX, int64_t deltaY) {
    MouseOverBlock.reset();
    changeScrollValues(ScrollPositionX() + 5 * deltaX, ScrollPosition() + deltaY);
    return false;
}

void CodeEditor::Event_GotFocus() {
    hasFocus = true;
    if (Events.GotFocus) Events.GotFocus();
    enableBlinker(SelLength() == 0);
    Redraw(false);
    setCurrentFocusedField(shared_from_this());
}

void CodeEditor::Event_LostFocus() { loseFocus(); }

void CodeEditor::loseFocus() {
    CurrentEventID = 0;
    hasFocus = false;
    if (Events.LostFocus) Events.LostFocus();
    enableBlinker(false);
    Redraw(false);
}

}  // namespace vornic::editor
