// Editor support services under load: many highlighted ranges (a "highlight
// all matches" of a long document) and the line queries of one repaint.
#include <benchmark/benchmark.h>

#include <memory>

#include "editor/support/CharSelectionManager.h"

namespace {

using vornic::editor::CharSelection;
using vornic::editor::CharSelectionManager;
using vornic::editor::Color;

// 20,000 same-colour ranges that do not touch (5 characters every 10, two
// per line), then SelectionsForLine for 100 lines, as one repaint asks.
void BM_AddRangesAndPaintLines(benchmark::State& state) {
    const int64_t count = state.range(0);
    const Color colour(0xFFFF00);
    for (auto _ : state) {
        CharSelectionManager manager;
        for (int64_t i = 0; i < count; ++i)
            manager.AddSelection(std::make_shared<CharSelection>(i * 10, 5, i / 2, i / 2, colour));
        size_t found = 0;
        for (int64_t line = 0; line < 100; ++line) found += manager.SelectionsForLine(line * 97 % (count / 2)).size();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_AddRangesAndPaintLines)->Arg(20000)->Unit(benchmark::kMillisecond);

// Adding ranges that each cut a stored range of another colour in two.
void BM_AddSplittingRanges(benchmark::State& state) {
    const int64_t count = state.range(0);
    for (auto _ : state) {
        CharSelectionManager manager;
        for (int64_t i = 0; i < count; ++i)
            manager.AddSelection(std::make_shared<CharSelection>(i * 10, 9, i, i, Color(0xFF0000)));
        for (int64_t i = 0; i < count; ++i)
            manager.AddSelection(std::make_shared<CharSelection>(i * 10 + 3, 2, i, i, Color(0x0000FF)));
        benchmark::DoNotOptimize(manager.SelectionCount());
    }
}
BENCHMARK(BM_AddSplittingRanges)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
