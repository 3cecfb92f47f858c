// Timer: the one timer interface of the editor (message queue, caret
// blinker, highlighter slices, the control). Two implementations: QtTimer
// in editor/qt over QTimer, and ManualTimer here, driven by hand in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vornic::editor {

enum class TimerMode {
    Off = 0,       // never fires
    Single = 1,    // fires once after the period, then is Off
    Multiple = 2,  // fires every period
};

// A timer fires only while its mode is not Off and it is enabled. Every
// change that starts it (a new mode other than Off, a new period while it
// runs, enabling it, reset) starts the period from that moment. A period of
// 0 ms fires at the event loop's next turn. The action runs on the main
// thread; a Single timer is already Off when its action runs, so the action
// may arm it again. An exception out of the action never leaves the timer:
// it goes to the editor's last-resort hook (EditorGlobals).
class Timer {
public:
    Timer();
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    TimerMode mode() const { return mode_; }
    // Setting the present mode changes nothing (an armed timer keeps its
    // due time); another mode starts or stops the timer.
    void setMode(TimerMode mode);

    int64_t period() const { return period_; }
    // Negative periods count as 0. Restarts a running timer.
    void setPeriod(int64_t milliseconds);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Starts the current period again from now, when the timer runs.
    void reset();

    // The Action event. Replaces any earlier action.
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    // True while the timer would fire: mode not Off and enabled.
    bool running() const { return mode_ != TimerMode::Off && enabled_; }

protected:
    // Tells the implementation to (re)start counting the period from now,
    // or to stop, after the state above changed.
    virtual void start() = 0;
    virtual void stop() = 0;

    // Called by the implementation when the period has elapsed. A Single
    // timer turns Off first; then the action runs with any exception
    // handed to the last-resort hook. Returns false when the timer was
    // destroyed by its own action, so the caller must not touch it.
    bool fire();

private:
    void update();

    TimerMode mode_ = TimerMode::Off;
    int64_t period_ = 0;
    bool enabled_ = true;
    std::function<void()> action_;
    std::shared_ptr<bool> alive_;
};

}  // namespace vornic::editor
