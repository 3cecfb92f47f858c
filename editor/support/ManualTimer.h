// ManualEventLoop and ManualTimer: a hand-cranked event loop for tests. Time
// and event-loop turns move only when the test says so, so timer-driven
// code (the message queue, the caret blinker, highlighter slices) is
// checked exactly, tick by tick.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/support/Timer.h"

namespace vornic::editor {

class ManualTimer;

class ManualEventLoop {
public:
    ManualEventLoop();
    ~ManualEventLoop();
    ManualEventLoop(const ManualEventLoop&) = delete;
    ManualEventLoop& operator=(const ManualEventLoop&) = delete;

    // A timer of this loop. It may outlive the loop (it then never fires).
    std::unique_ptr<Timer> makeTimer();
    // Makes EditorGlobals create this loop's timers (until reset).
    void install();

    // Milliseconds since the loop was made.
    int64_t now() const;

    // One event-loop turn at the present time: every timer due by now fires
    // once, earliest due first (ties in the order they were armed). Timers
    // armed during the turn, 0 ms ones included, wait for the next turn.
    // Returns the number of timers fired.
    int turn();

    // Moves the clock forward by milliseconds, running one turn at each
    // moment on the way at which a timer is due. A 0 ms timer that keeps
    // re-arming itself gets one turn each; past a million turns at one
    // moment it throws std::logic_error.
    void advance(int64_t milliseconds);

    // Turns at the present time until no timer is due; returns the count.
    // Throws std::logic_error past maxTurns (a timer that re-arms forever).
    int runUntilIdle(int maxTurns = 100000);

    // Number of armed timers (mode not Off, enabled).
    int armedCount() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vornic::editor
