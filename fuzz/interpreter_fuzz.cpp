// Fuzz target: any text run as a script. The interpreter must never crash
// or hang (a watchdog stops long inputs, as the Stop command would), and its
// output must stay well formed: every piece it writes ends in a line feed,
// and each recorded error has an error line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzWatchdog.h"
#include "interpreter/LineHandler.h"

namespace {

size_t countOf(std::string_view text, std::string_view needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    // No folder: the input reaches no file.
    vornic::LineHandler lh("HTML");
    {
        vornic::fuzz::WatchedInput watched;
        try {
            lh.Run(script);
        } catch (const vornic::RunStopped&) {
        }
    }
    if (!lh.Result.empty() && lh.Result.back() != '\n') std::abort();
    if (lh.errors.size() > countOf(lh.Result, "{{error}}")) std::abort();
    return 0;
}
