// The scroll model: the control keeps its own scroll position (first row,
// pixels scrolled left), clamps every request to what the text allows and
// drives the host's two scroll bars; the host feeds their value changes back
// into ScrollPosition and ScrollPositionX.
#include <algorithm>
#include <cstdlib>

#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/EditorHelpers.h"
#include "editor/support/Timer.h"

namespace vornic::editor {

void CodeEditor::SetScrollbars(std::shared_ptr<ScrollBar> horizontal, std::shared_ptr<ScrollBar> vertical) {
    horizontalSB = std::move(horizontal);
    verticalSB = std::move(vertical);
}

void CodeEditor::changeScrollValues(int64_t x, int64_t line) {
    // A closed control has no blinker any more; scrolling still works.
    if (caretBlinker) caretBlinker->timer().reset();
    bool repaintNeeded = false;
    bool handled = false;

    if (x != ScrollPositionX()) {
        const double limit = static_cast<double>(lastLongestLinePixels) - static_cast<double>(Width()) +
                             static_cast<double>(LineNumOffset()) + static_cast<double>(RightScrollMargin);
        const int64_t v = truncate(std::max(std::min(static_cast<double>(x), limit), 0.0));
        if (v != ScrollPositionX()) InvalidateAllLines();
        mScrollPositionX = v;
        if (horizontalSB)
            horizontalSB->setValue(v);
        else
            repaintNeeded = true;
        handled = true;
        raiseEvent(Events.HorizontalScrollValueChanged);
    }

    if (line != ScrollPosition()) {
        auto index = lines();
        const int64_t limit = EnableLineFoldings() ? index->Count() - index->invisibleLines() - MaxVisibleLines()
                                                   : index->Count() - MaxVisibleLines();
        const int64_t v = std::max<int64_t>(std::min(line, limit), 0);
        if (v != ScrollPosition()) InvalidateAllLines();
        mscrollPosition = v;
        if (verticalSB)
            verticalSB->setValue(v);
        else
            repaintNeeded = true;
        handled = true;
        raiseEvent(Events.VerticalScrollValueChanged);
    }

    if (handled) raiseEvent(Events.ScrollValuesChanged);
    if (repaintNeeded) Redraw(false);
}

void CodeEditor::CalculateMaxHorizontalSB() {
    if (!horizontalSB) return;
    const int64_t total = truncate(static_cast<double>(lastLongestLinePixels) +
                                   static_cast<double>(LineNumOffset()) + static_cast<double>(RightScrollMargin));
    int64_t maximum = total - Width();
    int64_t page = Width();
    if (maximum <= 0) maximum = page = 0;
    horizontalSB->setEnabled(maximum > 0);
    horizontalSB->setMaximum(maximum);
    horizontalSB->setPageStep(page);
    horizontalSB->setLineStep(8);
}

void CodeEditor::CalculateMaxVerticalSB() {
    if (!verticalSB) return;
    auto index = lines();
    // Not clamped: with folding on it is negative while fewer lines are
    // visible than fit; the bar's platform side decides what that means.
    const int64_t maximum = EnableLineFoldings() ? index->Count() - index->invisibleLines() - MaxVisibleLines()
                                                 : index->Count() - MaxVisibleLines();
    verticalSB->setMaximum(maximum);
    verticalSB->setPageStep(MaxVisibleLines() - 1);
}

void CodeEditor::LineCountChanged(int64_t /*count*/) {
    setLineNumOffset(0);
    if (Events.LineCountChanged) Events.LineCountChanged(lines()->Count());
    CalculateMaxVerticalSB();
    InvalidateAllLines();
}

void CodeEditor::MaxLineLengthChanged(int64_t lineIndex) {
    if (lineIndex < 0) return;
    TextLinePtr line = lines()->getLine(lineIndex);
    if (!line) return;
    // Typing on the longest line measures it only every second character.
    if (std::llabs(line->Length() - lastLongestLineLength) < 2) return;
    lastLongestLineLength = line->Length();
    const float w = line->TextWidth(*TextStorage(), tmpPicture()->graphics(), DisplayInvisibleCharacters(), -1);
    if (w == lastLongestLinePixels) return;
    lastLongestLinePixels = w;
    raiseEvent(Events.MaxLineLengthChanged, w);
    CalculateMaxHorizontalSB();
}

void CodeEditor::PageDown() {
    const double count = static_cast<double>(lines()->Count());
    const double next = static_cast<double>(ScrollPosition()) + static_cast<double>(MaxVisibleLines());
    setScrollPosition(truncate(std::min(count, next)));
}

void CodeEditor::PageUp() {
    const double previous = static_cast<double>(ScrollPosition()) - static_cast<double>(MaxVisibleLines());
    setScrollPosition(truncate(std::max(previous, 0.0)));
}

void CodeEditor::ScrollEnd() { setScrollPosition(lines()->Count()); }

void CodeEditor::ScrollHome() { setScrollPosition(0); }

int64_t CodeEditor::visibleAndHiddenLines() {
    const int64_t visible = MaxVisibleLines();
    return EnableLineFoldings() ? visible + lines()->invisibleLines() : visible;
}

}  // namespace vornic::editor
