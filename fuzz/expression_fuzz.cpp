// Fuzz target: tokenize, compile and evaluate arbitrary expression text,
// each input under the watchdog of FuzzWatchdog.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzWatchdog.h"
#include "expression/Errors.h"
#include "expression/XPEvaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vornic;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TextDict row = {{"a", "55"}, {"d", "asdf"}, {"p", "a"}};
    const TextDict globals = {{"g", "1e400"}};
    const fuzz::WatchedInput watched;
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
