/*
 * Writes each setter call as one text entry at the end of the log, so a test can compare plain
 * strings in call order. The platform's setters only log, while the scroll bar's also store the
 * new value. Page width and screen position are answered from fields that a test may set, without
 * a log entry.
 */
#include "editor/control/ControlFakes.h"

namespace vornic::editor {

namespace {
std::string onOff(bool on) { return on ? "on" : "off"; }
}  // namespace

void RecordingPlatform::setEraseBackground(bool on) { log->push_back("eraseBackground " + onOff(on)); }
void RecordingPlatform::setDoubleBuffer(bool on) { log->push_back("doubleBuffer " + onOff(on)); }
void RecordingPlatform::setMouseCursor(MouseCursor cursor) {
    log->push_back(cursor == MouseCursor::IBeam ? "cursor ibeam" : "cursor standard");
}
void RecordingPlatform::setAcceptFocus(bool on) { log->push_back("acceptFocus " + onOff(on)); }
void RecordingPlatform::setAcceptTabs(bool on) { log->push_back("acceptTabs " + onOff(on)); }
void RecordingPlatform::acceptTextDrop() { log->push_back("acceptText"); }
void RecordingPlatform::acceptRawDataDrop(std::string_view type) {
    log->push_back("acceptRaw " + std::string(type));
}
// Counted in pageRequests instead of logged, so asking for the width leaves the log's order of
// entries unchanged.
int64_t RecordingPlatform::defaultPageWidth() {
    ++pageRequests;
    return pageWidth;
}
void RecordingPlatform::beep() { log->push_back("beep"); }
void RecordingPlatform::screenPosition(double& x, double& y) const {
    x = screenX;
    y = screenY;
}

// The bar's name prefixes the entry, which keeps two bars apart in one log: setValue(12) on "v"
// appends "v.value 12".
void RecordingScrollBar::setValue(int64_t v) {
    value = v;
    log->push_back(name + ".value " + std::to_string(v));
}
// Stored without clamping, so a negative range stays visible to the test.
void RecordingScrollBar::setMaximum(int64_t m) {
    maximum = m;
    log->push_back(name + ".maximum " + std::to_string(m));
}
void RecordingScrollBar::setPageStep(int64_t s) {
    pageStep = s;
    log->push_back(name + ".pageStep " + std::to_string(s));
}
void RecordingScrollBar::setLineStep(int64_t s) {
    lineStep = s;
    log->push_back(name + ".lineStep " + std::to_string(s));
}
void RecordingScrollBar::setEnabled(bool on) {
    enabled = on;
    log->push_back(name + ".enabled " + onOff(on));
}

}  // namespace vornic::editor
