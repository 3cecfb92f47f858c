// CaretBlinker: the repeating timer that once a second asks its editor to
// repaint the caret (the editor flips its caret flag at each repaint, so
// ticks show and hide it in turn). It refers to its editor weakly: a tick
// for an editor that is gone does nothing.
#pragma once

#include <memory>

#include "editor/support/Timer.h"

namespace vornic::editor {

// What the blinker needs of its editor.
class CaretRedraw {
public:
    virtual ~CaretRedraw() = default;
    // Asks for a repaint of the caret's line when it is in view and
    // repainting is allowed; main thread.
    virtual void RedrawCaret() = 0;
};

class CaretBlinker {
public:
    static constexpr int64_t kPeriod = 1000;  // milliseconds

    // Ticks every kPeriod from construction on, without a further call. The
    // timer comes from EditorGlobals::makeTimer unless one is given.
    explicit CaretBlinker(std::weak_ptr<CaretRedraw> owner);
    CaretBlinker(std::weak_ptr<CaretRedraw> owner, std::unique_ptr<Timer> timer);

    // The editor switches the blinker (Multiple or Off) and resets it after
    // a key press or a scroll through its timer.
    Timer& timer() { return *timer_; }
    const Timer& timer() const { return *timer_; }

    // The editor, while it exists.
    std::shared_ptr<CaretRedraw> owner() const { return Reference.lock(); }

    // One tick: RedrawCaret on the editor, when there still is one.
    void Event_Action();

private:
    std::weak_ptr<CaretRedraw> Reference;
    std::unique_ptr<Timer> timer_;
};

}  // namespace vornic::editor
