// Speed of the run loop: a script of a million set and echo lines, a while
// loop of a million passes, program calls and calls that each write an error
// line, run through LineHandler as the harness runs them. Figures are script
// lines (calls, error lines) per second.
#include <benchmark/benchmark.h>

#include <string>

#include "base/RaiseSite.h"
#include "interpreter/LineHandler.h"

namespace {

// set and echo lines in turn; every line different, as in a generated script.
std::string setEchoScript(int lines) {
    std::string s;
    s.reserve(static_cast<size_t>(lines) * 24);
    for (int i = 0; i < lines; i += 2) {
        s += "set x" + std::to_string(i % 1000) + " = " + std::to_string(i) + " + 1\n";
        s += "echo \"line \" . x" + std::to_string(i % 1000) + "\n";
    }
    return s;
}

void BM_SetAndEchoLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string script = setEchoScript(lines);
    for (auto _ : state) {
        vornic::LineHandler lh("HTML");
        lh.Run(script);
        benchmark::DoNotOptimize(lh.Result.size());
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetAndEchoLines)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same few lines again and again, as a loop body runs them.
void BM_WhileLoop(benchmark::State& state) {
    const int64_t passes = state.range(0);
    const std::string script = "set n = 0\nset total = 0\nwhile n < " + std::to_string(passes) +
                               "\nset n = n + 1\nset total = total + n\nend while\necho total";
    for (auto _ : state) {
        vornic::LineHandler lh("HTML");
        lh.Run(script);
        benchmark::DoNotOptimize(lh.Result.size());
    }
    // Each pass runs the while line, two set lines and the end line.
    const double lines = static_cast<double>(passes) * 4.0;
    state.counters["passes/s"] = benchmark::Counter(
        static_cast<double>(passes) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lines/s"] =
        benchmark::Counter(lines * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WhileLoop)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A program run from a loop: every call is a nested run of its own.
void BM_ProgramCalls(benchmark::State& state) {
    const int64_t calls = state.range(0);
    const std::string script = "program add(v)\nset total = total + v\necho total\nend program\n"
                               "set n = 0\nset total = 0\nwhile n < " + std::to_string(calls) +
                               "\nrun add(n)\nset n = n + 1\nend while";
    for (auto _ : state) {
        vornic::LineHandler lh("HTML");
        lh.Run(script);
        benchmark::DoNotOptimize(lh.Result.size());
    }
    state.counters["calls/s"] = benchmark::Counter(
        static_cast<double>(calls) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProgramCalls)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A script that writes an error line per call: each call's expression
// raises in the evaluator, and the call's catch turns it into the line. This
// is the ordinary error path, which must stay as cheap as a raise and a catch
// with raise sites recorded, as the application records them.
void BM_ErrorLines(benchmark::State& state) {
    vornic::RecordRaiseSites(true);
    const int64_t calls = state.range(0);
    const std::string script = "program bad(v)\nset x = v + nosuch(v)\nend program\n"
                               "set n = 0\nwhile n < " + std::to_string(calls) +
                               "\nrun bad(n)\nset n = n + 1\nend while";
    for (auto _ : state) {
        vornic::LineHandler lh("HTML");
        lh.Run(script);
        benchmark::DoNotOptimize(lh.Result.size());
    }
    vornic::RecordRaiseSites(false);
    state.counters["errors/s"] = benchmark::Counter(
        static_cast<double>(calls) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ErrorLines)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
