// How long a test may wait for what another thread, a child process or an
// event loop does. A test waits for the condition it needs and goes on the
// moment it holds; the ceiling here only turns a wait that would never end
// into a failure. It is minutes, not seconds: on a busy machine (the
// sanitizer build's tests beside a build) anything may take many times as
// long as on an idle one, and no test may depend on how long anything takes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace vornic::testsupport {

inline constexpr std::chrono::milliseconds kHangCeiling = std::chrono::minutes(5);
// The same for Qt's waits, which count in int milliseconds.
inline constexpr int kHangCeilingMs = static_cast<int>(kHangCeiling.count());

// True once done() holds; false when the ceiling passes first. For code
// without an event loop (tests/app/WaitFor.h turns Qt's loop meanwhile).
inline bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds ceiling = kHangCeiling) {
    const auto end = std::chrono::steady_clock::now() + ceiling;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // The pace of the polling; nothing waits for this time to pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs work on a thread of its own and waits for it to return; false when
// the ceiling passes first. The thread is then left to itself, so a call
// that blocks for good fails the test instead of stalling the whole run:
// work must own (or share) what it touches, since the test's frame may be
// gone by the time such a call comes back.
inline bool returnsInTime(std::function<void()> work, std::chrono::milliseconds ceiling = kHangCeiling) {
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto state = std::make_shared<Done>();
    std::thread([state, work = std::move(work)] {
        work();
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(state->mutex);
    return state->cv.wait_for(lock, ceiling, [&] { return state->done; });
}

}  // namespace vornic::testsupport
