// Benchmarks of printing a script whose one line spans many pages, through
// the page loop of File > Print on the recording graphics: an A4 sheet in
// points with half-inch margins and line numbers. The line is either words
// and blanks (a long data row) or one word without a blank (a long literal,
// cut row by row). Each page lays out only its own rows, so the time grows
// in step with the line: 320,000 characters take about twice 160,000.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor/buffer/GapBuffer.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/paint/RecordingGraphics.h"

namespace vornic::editor {
namespace {

constexpr double kSheetWidth = 595, kSheetHeight = 842, kMargin = 36;

// A line of about length characters: numbered words of a data row, or one
// word of letters.
std::string longLine(int64_t length, bool words) {
    std::string line;
    line.reserve(static_cast<size_t>(length) + 16);
    for (int64_t i = 0; static_cast<int64_t>(line.size()) < length; ++i) {
        if (words)
            line += std::to_string(i * 7) + ", ";
        else
            line += static_cast<char>('a' + i % 26);
    }
    line.resize(static_cast<size_t>(length));
    return line + "\n";
}

void printOneLine(benchmark::State& state, bool words) {
    auto buffer = std::make_shared<GapBuffer>();
    buffer->setText(longLine(state.range(0), words));
    LineManager lines(buffer, 4);
    lines.setText(buffer->Length());
    int64_t pages = 0;
    for (auto _ : state) {
        RecordingGraphics g(kSheetWidth, kSheetHeight);
        g.setTextFont("Andale Mono");
        CodeEditorPrinter printer(&g, *buffer, lines, Color(), false, false);
        // A page's calls are dropped at the next, as a printer sends them.
        pages =
            printer.PrintPages(static_cast<int64_t>(kMargin), static_cast<int64_t>(kMargin),
                               static_cast<int64_t>(kSheetWidth - 2 * kMargin),
                               static_cast<int64_t>(kSheetHeight - 2 * kMargin), true, true, [&] { g.calls.clear(); });
        benchmark::DoNotOptimize(g.calls.data());
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PrintOneLongLineOfWords(benchmark::State& state) { printOneLine(state, true); }
BENCHMARK(BM_PrintOneLongLineOfWords)->Arg(160000)->Arg(320000)->Unit(benchmark::kMillisecond);

void BM_PrintOneLongWord(benchmark::State& state) { printOneLine(state, false); }
BENCHMARK(BM_PrintOneLongWord)->Arg(160000)->Arg(320000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vornic::editor

BENCHMARK_MAIN();
