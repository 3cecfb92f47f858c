// Fuzz target: tokenize, compile and evaluate arbitrary expression text.
// A program may legitimately loop (a call of goto jumping back to an and/or
// label), so a watchdog stops any input that runs too long, as the Stop
// command would.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "expression/Errors.h"
#include "expression/RunControl.h"
#include "expression/XPEvaluator.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> gStop{false};
std::atomic<int64_t> gStartedAt{0};  // ticks of the running input, 0 when idle

// One thread for the whole session: it raises the stop flag of an input
// that has run for more than half a second.
void startWatchdog() {
    static std::thread watchdog([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int64_t started = gStartedAt.load();
            const int64_t now = Clock::now().time_since_epoch().count();
            if (started != 0 && now - started > 500'000'000) gStop = true;
        }
    });
    watchdog.detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vornic;
    static const bool started = (startWatchdog(), true);
    (void)started;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TextDict row = {{"a", "55"}, {"d", "asdf"}, {"p", "a"}};
    const TextDict globals = {{"g", "1e400"}};
    gStop = false;
    gStartedAt = Clock::now().time_since_epoch().count();
    StopFlagScope scope(gStop);
    try {
        XPEvaluator ev;
        ev.compile(text);
        ev.expectedreturn = static_cast<int64_t>(size % 4);
        (void)ev.Evaluate(&row, &globals);
    } catch (const ScriptError&) {
    } catch (const RunStopped&) {
    }
    gStartedAt = 0;
    return 0;
}
