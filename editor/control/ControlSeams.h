// ControlSeams: what the editor control asks of its platform and its host,
// as small interfaces. The Qt versions live in editor/widget (over a QWidget,
// QScrollBar, QGuiApplication's palette, QPageLayout); the recording fakes in
// ControlFakes.h let tests see every call without a window.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/support/Color.h"

namespace vornic::editor {

// The mouse cursor shown over the control.
enum class MouseCursor { Standard, IBeam };

// One rectangle of a paint event, in the control's pixels.
struct PaintArea {
    int64_t x = 0, y = 0, width = 0, height = 0;
};

// A scroll bar that the control drives: the host owns it, attaches it with
// SetScrollbars, and turns its value changes into assignments of
// ScrollPosition or ScrollPositionX. The control only writes it.
class ScrollBar {
public:
    virtual ~ScrollBar() = default;
    virtual void setValue(int64_t value) = 0;
    // May be negative (the vertical range with folding on); the platform
    // side decides what a negative range means for its bar.
    virtual void setMaximum(int64_t maximum) = 0;
    virtual void setPageStep(int64_t step) = 0;
    virtual void setLineStep(int64_t step) = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// The custom-drawn control's platform side: the settings that opening makes
// on it, and the platform services the control reads.
class ControlPlatform {
public:
    virtual ~ControlPlatform() = default;

    // Settings made when the control opens.
    virtual void setEraseBackground(bool on) = 0;
    virtual void setDoubleBuffer(bool on) = 0;
    virtual void setMouseCursor(MouseCursor cursor) = 0;
    virtual void setAcceptFocus(bool on) = 0;
    virtual void setAcceptTabs(bool on) = 0;
    virtual void acceptTextDrop() = 0;
    virtual void acceptRawDataDrop(std::string_view type) = 0;

    // The system's colour for selected text.
    virtual Color systemHighlightColor() const = 0;
    // The printable width of the default page, in pixels (72 per inch);
    // positive. The control asks while its own value is 0.
    virtual int64_t defaultPageWidth() = 0;
    // The tick counter: sixtieths of a second since some fixed moment.
    virtual int64_t ticks() const = 0;
    // The system alert sound (a refused edit).
    virtual void beep() = 0;
    // The control's top-left corner on the screen.
    virtual void screenPosition(double& x, double& y) const = 0;
};

// The steady clock in ticks (sixtieths of a second): the clock of every
// platform that has no other.
int64_t steadyClockTicks();

// The platform of a control that has no window: opening settings are
// remembered nowhere, ticks come from the steady clock, the page is a
// portrait A4 page with 72 units per inch less margins of 36 on each side,
// and the alert is silent.
class HeadlessPlatform : public ControlPlatform {
public:
    void setEraseBackground(bool) override {}
    void setDoubleBuffer(bool) override {}
    void setMouseCursor(MouseCursor) override {}
    void setAcceptFocus(bool) override {}
    void setAcceptTabs(bool) override {}
    void acceptTextDrop() override {}
    void acceptRawDataDrop(std::string_view) override {}
    Color systemHighlightColor() const override { return Color(0x3399FF); }
    int64_t defaultPageWidth() override { return 595 - 72; }
    int64_t ticks() const override { return steadyClockTicks(); }
    void beep() override {}
    void screenPosition(double& x, double& y) const override { x = 0, y = 0; }
};

}  // namespace vornic::editor
