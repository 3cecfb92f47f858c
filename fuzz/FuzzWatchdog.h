// Stopping fuzz inputs that run too long. Programs may legitimately loop
// (a goto back to an and/or label), so every input runs under a stop flag
// that one watchdog thread raises after half a second, as the Stop command
// would; the input then ends with RunStopped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "base/RunControl.h"

namespace vornic::fuzz {

// Installs the stop flag for one input while it lives.
class WatchedInput {
public:
    WatchedInput() : scope_(stopFlag()) {
        startWatchdog();
        stopFlag() = false;
        startedAt() = now();
    }
    ~WatchedInput() { startedAt() = 0; }
    WatchedInput(const WatchedInput&) = delete;
    WatchedInput& operator=(const WatchedInput&) = delete;

private:
    static int64_t now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
    static std::atomic<bool>& stopFlag() {
        static std::atomic<bool> flag{false};
        return flag;
    }
    // Ticks at which the running input started; 0 while none runs.
    static std::atomic<int64_t>& startedAt() {
        static std::atomic<int64_t> ticks{0};
        return ticks;
    }
    // One thread for the whole session.
    static void startWatchdog() {
        static const bool started = [] {
            std::thread([] {
                for (;;) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    const int64_t since = startedAt().load();
                    if (since != 0 && now() - since > 500'000'000) stopFlag() = true;
                }
            }).detach();
            return true;
        }();
        (void)started;
    }

    StopFlagScope scope_;
};

}  // namespace vornic::fuzz
