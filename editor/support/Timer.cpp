// The state rules shared by every timer: mode, period, enabled flag, reset,
// and the one guarded place where an action runs.
#include "editor/support/Timer.h"

#include <exception>

#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

Timer::Timer() : alive_(std::make_shared<bool>(true)) {}

Timer::~Timer() { *alive_ = false; }

void Timer::update() {
    if (running())
        start();
    else
        stop();
}

void Timer::setMode(TimerMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    update();
}

void Timer::setPeriod(int64_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    if (milliseconds == period_) return;
    period_ = milliseconds;
    if (running()) start();
}

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    update();
}

void Timer::reset() {
    if (running()) start();
}

bool Timer::fire() {
    if (!running()) return true;
    if (mode_ == TimerMode::Single) {
        mode_ = TimerMode::Off;
        stop();
    }
    if (!action_) return true;
    // The action may destroy this timer (an editor closing in a tick): keep
    // the action and the liveness flag outside the object while it runs.
    std::shared_ptr<bool> alive = alive_;
    std::function<void()> action = action_;
    try {
        action();
    } catch (...) {
        EditorGlobals::handleUncaughtException(std::current_exception());
    }
    return *alive;
}

}  // namespace vornic::editor
