// Stopping a run. Long loops call yieldPoint() where the original system
// yielded to other cooperative threads; here runs are real threads, so a
// yield is only a cheap check of the stop flag of the current run.
#pragma once

#include <atomic>

namespace vornic {

// Thrown by yieldPoint() when the user stops the run. It does not derive
// from std::exception so that no error handler of a command swallows it.
struct RunStopped {};

namespace detail {
// Constant-initialised and defined here, so reading it needs no TLS wrapper.
inline thread_local const std::atomic<bool>* tStopFlag = nullptr;
}

// Throws RunStopped when the stop flag of this thread's run is set.
inline void yieldPoint() {
    const std::atomic<bool>* flag = detail::tStopFlag;
    if (flag != nullptr && flag->load(std::memory_order_relaxed)) throw RunStopped{};
}

// Installs a stop flag for the current thread while it lives.
class StopFlagScope {
public:
    explicit StopFlagScope(const std::atomic<bool>& flag) : previous_(detail::tStopFlag) {
        detail::tStopFlag = &flag;
    }
    ~StopFlagScope() { detail::tStopFlag = previous_; }
    StopFlagScope(const StopFlagScope&) = delete;
    StopFlagScope& operator=(const StopFlagScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

}  // namespace vornic
