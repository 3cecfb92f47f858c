// User functions on the stack machine: a loop of a million iterations in
// one call (every pass jumps back through the label index), a small
// function called once per row, and a custom aggregate over a million values.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "expression/Accumulator.h"
#include "expression/NameSource.h"
#include "expression/XPCompiledFunction.h"
#include "expression/XPEvaluator.h"

namespace {

using namespace vornic;

// Times script-defined functions in three shapes: one call that loops a million times, a million
// short calls, and an aggregate fed a million values. Functions are registered in a dictionary
// given to the evaluator, and the calling expression is compiled once, outside the timed loop. The
// loop and the aggregate compare their result with a known answer, so a wrong computation is
// reported as an error instead of a time.
constexpr int kMillion = 1'000'000;

// count(n): a while loop that runs n times.
std::shared_ptr<XPCompiledFunction> countingFunction() {
    const char* body =
        "function count(n)\n"
        "set i = 0\n"
        "while i < n\n"
        "set i = i + 1\n"
        "end while\n"
        "set result = i\n"
        "end function";
    return std::make_shared<XPCompiledFunction>("count", body, 0, false, nullptr);
}

void BM_LoopOfAMillionIterations(benchmark::State& state) {
    FunctionDict dict;
    dict.set("count", countingFunction());
    XPEvaluator ev(&dict);
    ev.compile("count(" + std::to_string(kMillion) + ")");
    for (auto _ : state) {
        const std::string result = ev.Evaluate();
        if (result != "1000000") state.SkipWithError(("wrong result " + result).c_str());
    }
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_LoopOfAMillionIterations)->Unit(benchmark::kMillisecond);

void BM_CallPerRow(benchmark::State& state) {
    FunctionDict dict;
    // With 4 as the second argument, x = 3 gives exactly 5 and fails the test, while x = 4 gives
    // about 5.66 and passes.
    dict.set("hyp", std::make_shared<XPCompiledFunction>(
                        "hyp", "function hyp(a, b)\nset result = sqrt(a * a + b * b)\nend function", 0, false,
                        nullptr));
    XPEvaluator ev(&dict);
    ev.compile("hyp(x, 4) > 5");
    TextDict row;
    for (auto _ : state) {
        for (int i = 0; i < kMillion; ++i) {
            // The same row is reused with x overwritten, so number formatting and the dictionary
            // update are part of the measured time.
            row.set("x", std::to_string(i % 10));
            benchmark::DoNotOptimize(ev.Evaluate(&row, nullptr));
        }
    }
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_CallPerRow)->Unit(benchmark::kMillisecond);

void BM_CustomAggregateOfAMillionValues(benchmark::State& state) {
    const std::vector<std::string> values = [] {
        std::vector<std::string> v;
        v.reserve(kMillion);
        for (int i = 0; i < kMillion; ++i) v.push_back(std::to_string(i % 7));
        return v;
    }();
    const Accumulator proto("total", "set result = result + elem", 0);
    for (auto _ : state) {
        // Each iteration adds to a fresh clone, so sums don't carry over from one iteration to the
        // next.
        Accumulator acc = proto.Clone();
        for (const std::string& v : values) acc.Add(v);
        const std::string result = acc.Reduce();
        // 142857 full cycles of 0 to 6 add 21 each, which makes 2999997; the one value left over
        // is 0.
        if (result != "2999997") state.SkipWithError(("wrong result " + result).c_str());
    }
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_CustomAggregateOfAMillionValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
