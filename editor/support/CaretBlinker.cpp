// The caret blinker's set-up and tick.
#include "editor/support/CaretBlinker.h"

#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

CaretBlinker::CaretBlinker(std::weak_ptr<CaretRedraw> owner)
    : CaretBlinker(std::move(owner), EditorGlobals::makeTimer()) {}

CaretBlinker::CaretBlinker(std::weak_ptr<CaretRedraw> owner, std::unique_ptr<Timer> timer)
    : Reference(std::move(owner)), timer_(std::move(timer)) {
    timer_->setAction([this] { Event_Action(); });
    timer_->setPeriod(kPeriod);
    timer_->setMode(TimerMode::Multiple);
    // Switched on last, so that the action, period and mode are in place before a tick can come.
    timer_->setEnabled(true);
}

void CaretBlinker::Event_Action() {
    // The locked pointer keeps the editor alive until RedrawCaret returns, even if its other
    // owners let go meanwhile.
    if (std::shared_ptr<CaretRedraw> editor = owner()) editor->RedrawCaret();
}

}  // namespace vornic::editor
