// Fuzz target: tokenize, compile and evaluate arbitrary expression text.
// A program may legitimately loop (a call of goto jumping back to an and/or
// label), so each run is stopped by a watchdog, as the Stop command would.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "expression/Errors.h"
#include "expression/RunControl.h"
#include "expression/XPEvaluator.h"

namespace {

class Watchdog {
public:
    explicit Watchdog(std::atomic<bool>& flag) : flag_(flag), thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(500), [this] { return done_; })) flag_ = true;
    }
    std::atomic<bool>& flag_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vornic;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TextDict row = {{"a", "55"}, {"d", "asdf"}, {"p", "a"}};
    const TextDict globals = {{"g", "1e400"}};
    std::atomic<bool> stop{false};
    StopFlagScope scope(stop);
    Watchdog watchdog(stop);
    try {
        XPEvaluator ev;
        ev.compile(text);
        ev.expectedreturn = static_cast<int64_t>(size % 4);
        (void)ev.Evaluate(&row, &globals);
    } catch (const ScriptError&) {
    } catch (const RunStopped&) {
    }
    return 0;
}
