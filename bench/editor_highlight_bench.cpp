// Speed of colouring with the built-in highlight definition: the line
// matcher and the symbol scan over a 100,000-line script of typical lines
// (about 3 MB, with comments, strings and numbers), and over one line of
// 1 MB; the reading of the built-in definition itself.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/TextPlaceholder.h"

namespace {

using namespace vornic::editor;

std::unique_ptr<HighlightDefinition> builtin() {
    auto d = std::make_unique<HighlightDefinition>();
    d->LoadFromXml(builtinHighlightDefinition());
    return d;
}

// Lines as the editor colours them: delimiter plus the appended CR.
std::vector<std::u32string> script() {
    const std::vector<std::u32string> shapes = {
        U"program report_%\r\r",
        U"\trelation sales%\r\r",
        U"\tselect amount > 100.5 and region = \"north east\" // the big ones %\r\r",
        U"\textend total% = qty * price + 0.25\r\r",
        U"\tif count > 42 then\r\r",
        U"\t\techo \"Rows: \" & count & \" found in %\"\r\r",
        U"' a line of output text for run %\r\r",
        U"\tjoin natural customers% // match on id\r\r",
        U"\tend if\r\r",
        U"\tproject id, name, amount%, &hFF, 3.5e-2\r\r",
        U"end program\r\r",
    };
    std::vector<std::u32string> lines;
    for (int i = 0; i < 100'000; ++i) {
        std::u32string line = shapes[static_cast<size_t>(i) % shapes.size()];
        const std::string n = std::to_string(i);
        const size_t mark = line.find(U'%');
        if (mark != std::u32string::npos) line.replace(mark, 1, std::u32string(n.begin(), n.end()));
        lines.push_back(std::move(line));
    }
    return lines;
}

void BM_ColourScript(benchmark::State& state) {
    auto d = builtin();
    const auto lines = script();
    size_t chars = 0;
    for (const auto& l : lines) chars += l.size();
    SegmentList segments;
    PlaceholderList placeholders;
    for (auto _ : state) {
        std::shared_ptr<HighlightContext> open;
        size_t symbols = 0;
        for (const auto& line : lines) {
            segments.clear();
            placeholders.clear();
            open = d->Highlight(line, segments, placeholders, open);
            if (d->ScanSymbols(std::u32string_view(line).substr(0, line.size() - 1))) ++symbols;
        }
        benchmark::DoNotOptimize(symbols);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chars));
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["chars"] = static_cast<double>(chars);
}
BENCHMARK(BM_ColourScript)->Unit(benchmark::kMillisecond);

// One line of 1 MB: with a comment early on (most of the line is one
// comment span, cut at its blanks), and without one (every token a match of
// the master pattern).
void BM_ColourOneMegabyteLine(benchmark::State& state) {
    auto d = builtin();
    std::u32string line;
    const std::u32string piece = state.range(0) != 0 ? U"select amount > 100.5 and \"a string\" // x "
                                                     : U"select amount > 100.5 and \"a string\", &hFF, 42; ";
    while (line.size() < 1'000'000) line += piece;
    line += U"\r\r";
    SegmentList segments;
    PlaceholderList placeholders;
    for (auto _ : state) {
        segments.clear();
        placeholders.clear();
        d->Highlight(line, segments, placeholders, nullptr);
        benchmark::DoNotOptimize(d->ScanSymbols(line));
    }
    state.counters["segments"] = static_cast<double>(segments.size());
}
BENCHMARK(BM_ColourOneMegabyteLine)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LoadBuiltinDefinition(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(builtin());
}
BENCHMARK(BM_LoadBuiltinDefinition)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
