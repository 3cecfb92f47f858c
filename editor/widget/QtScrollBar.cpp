/*
 * Passes the control's 64-bit scroll settings to a Qt bar, whose properties are int, narrowing
 * each number by saturation.
 */
#include "editor/widget/QtScrollBar.h"

#include <algorithm>
#include <climits>

namespace vornic::editor {

namespace {
// A bare cast could wrap: 3000000000 becomes 2147483647 here, not a negative number.
int clampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }
}  // namespace

QtScrollBar::QtScrollBar(QScrollBar* bar) : mBar(bar) {
    if (mBar) mBar->setMinimum(0);
}

// QScrollBar bounds the value to its current range, so a larger maximum must be set first.
void QtScrollBar::setValue(int64_t value) {
    if (mBar) mBar->setValue(clampToInt(value));
}

void QtScrollBar::setMaximum(int64_t maximum) {
    if (mBar) mBar->setMaximum(clampToInt(std::max<int64_t>(0, maximum)));
}

void QtScrollBar::setPageStep(int64_t step) {
    if (mBar) mBar->setPageStep(clampToInt(step));
}

void QtScrollBar::setLineStep(int64_t step) {
    if (mBar) mBar->setSingleStep(clampToInt(step));
}

void QtScrollBar::setEnabled(bool enabled) {
    if (mBar) mBar->setEnabled(enabled);
}

}  // namespace vornic::editor
