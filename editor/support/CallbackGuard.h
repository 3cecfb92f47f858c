// The guard of the callbacks that the program hands Qt. Qt leaves it
// undefined what happens when an exception unwinds out of a slot, a
// timer's action or a queued call, so each of the application's callbacks
// runs inside guarded(): what it throws goes to the last-resort hook
// (EditorGlobals, which the application points at its "Oops??" dialog)
// and the event loop goes on. It lives beside the hook so that every part
// of the application reaches it; Qt's virtual event handlers are caught by
// the application's notify.
#pragma once

#include <concepts>
#include <exception>
#include <utility>

#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

// Runs body; whatever it throws goes to the last-resort hook.
template <typename Body>
void runGuarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        EditorGlobals::handleUncaughtException(std::current_exception());
    }
}

// A callback for Qt that runs its own inside runGuarded. It takes the
// leading arguments of a signal that its callback accepts: Qt finds how
// many by trying, so the call is constrained rather than failing inside.
template <typename Callback>
class Guarded {
public:
    explicit Guarded(Callback callback) : callback_(std::move(callback)) {}

    template <typename... Args>
    requires std::invocable<const Callback&, Args...>
    void operator()(Args&&... args) const noexcept {
        runGuarded([&] { callback_(std::forward<Args>(args)...); });
    }

private:
    Callback callback_;
};

template <typename Callback>
Guarded<Callback> guarded(Callback callback) {
    return Guarded<Callback>(std::move(callback));
}

}  // namespace vornic::editor
