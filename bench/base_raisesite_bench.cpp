// What a raise costs with raise sites: a raise and its catch with the
// recording off, on inside an error-line scope (a run's script errors), and
// on outside it (the raise site kept); and the naming of a kept raise site's
// frames, which only the last-resort report pays.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "base/Errors.h"
#include "base/RaiseSite.h"

namespace {

// A few frames between the raise and the catch, as in the evaluator.
[[gnu::noinline]] void raiseAt(int depth) {
    if (depth == 0) throw vornic::ScriptError("raised", 1);
    raiseAt(depth - 1);
    benchmark::ClobberMemory();
}

enum Mode { kOff, kInScope, kKept };

void BM_RaiseAndCatch(benchmark::State& state) {
    const auto mode = static_cast<Mode>(state.range(0));
    vornic::RecordRaiseSites(mode != kOff);
    for (auto _ : state) {
        try {
            if (mode == kInScope) {
                const vornic::ErrorLineScope scope;
                raiseAt(8);
            } else {
                raiseAt(8);
            }
        } catch (const vornic::ScriptError& e) {
            benchmark::DoNotOptimize(e.number());
        }
    }
    vornic::RecordRaiseSites(false);
    state.SetLabel(mode == kOff ? "recording off" : mode == kInScope ? "in an error-line scope" : "raise site kept");
}
BENCHMARK(BM_RaiseAndCatch)->Arg(kOff)->Arg(kInScope)->Arg(kKept);

void BM_NameTheFrames(benchmark::State& state) {
    vornic::RecordRaiseSites(true);
    size_t frames = 0;
    for (auto _ : state) {
        try {
            raiseAt(8);
        } catch (const vornic::ScriptError& e) {
            frames = vornic::RaiseSiteOf(e).size();
        }
    }
    vornic::RecordRaiseSites(false);
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_NameTheFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
