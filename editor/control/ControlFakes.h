// Recording fakes of the control's seams for tests: a platform and a
// scroll bar that log every call, in order, into one shared log (so a test
// sees the order of platform calls and host events together).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/control/ControlSeams.h"

namespace vornic::editor {

using CallLog = std::vector<std::string>;

class RecordingPlatform final : public ControlPlatform {
public:
    explicit RecordingPlatform(std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) : log(std::move(log)) {}

    void setEraseBackground(bool on) override;
    void setDoubleBuffer(bool on) override;
    void setMouseCursor(MouseCursor cursor) override;
    void setAcceptFocus(bool on) override;
    void setAcceptTabs(bool on) override;
    void acceptTextDrop() override;
    void acceptRawDataDrop(std::string_view type) override;
    Color systemHighlightColor() const override { return highlight; }
    int64_t defaultPageWidth() override;
    int64_t ticks() const override { return tickCount; }
    void beep() override;
    void screenPosition(double& x, double& y) const override;

    std::shared_ptr<CallLog> log;
    Color highlight = Color(0x3399FF);
    int64_t pageWidth = 540;   // what defaultPageWidth answers
    int64_t pageRequests = 0;  // how often it was asked
    int64_t tickCount = 0;
    double screenX = 0, screenY = 0;
};

class RecordingScrollBar final : public ScrollBar {
public:
    // name: how the bar appears in the log ("h" or "v").
    RecordingScrollBar(std::string name, std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : name(std::move(name)), log(std::move(log)) {}

    void setValue(int64_t v) override;
    void setMaximum(int64_t m) override;
    void setPageStep(int64_t s) override;
    void setLineStep(int64_t s) override;
    void setEnabled(bool on) override;

    std::string name;
    std::shared_ptr<CallLog> log;
    int64_t value = 0, maximum = 0, pageStep = 0, lineStep = 0;
    bool enabled = true;
};

}  // namespace vornic::editor
