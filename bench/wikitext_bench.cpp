// Speed of the wikitext converter on the run output it mostly sees: a
// printed table of 100,000 rows (about 10 MB, the layout the relation table
// writer produces), and prose lines with emphasis, links and page links.
#include <benchmark/benchmark.h>

#include <string>

#include "wikitext/WikitextModule.h"

namespace {

using vornic::WikitextModule::Wiki2HTML;

constexpr int kRows = 100'000;

// A printed relation: a heading, then "|-" and one cell line per row; the
// two numeric columns carry a format, so their cells hold attributes.
std::string printedTable() {
    const char* const cities[] = {"Z\u00fcrich", "Basel", "Gen\u00e8ve", "Lugano", "Bern"};
    std::string text = "{| class=\"datatable\" \n|-\n! id !! customer !! city !! date !! amount !! qty !! note\n";
    for (int i = 0; i < kRows; ++i) {
        const std::string n = std::to_string(i);
        text += "|-\n| ";
        text += n;
        text += " || Customer " + n;
        text += " || ";
        text += cities[i % 5];
        text += " || 2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10);
        text += " || align=\"right\"  | " + std::to_string(i % 9973) + "." + std::to_string(10 + i % 90);
        text += " || align=\"right\"  | " + std::to_string(i % 37);
        text += " || paid\n";
    }
    text += "|}\n";
    return text;
}

std::string proseLines() {
    std::string text;
    for (int i = 0; i < kRows; ++i) {
        const std::string n = std::to_string(i);
        text += "Step " + n + " read ''orders.csv'' and wrote '''" + n + "''' rows, see http://example.org/r/" + n +
                " and [[Report " + std::to_string(i % 100) + "]]\n";
        if (i % 10 == 0) text += "== Section " + n + " ==\n* item\n{{error}}" + n + " Error : Stack empty\n";
    }
    return text;
}

void convert(benchmark::State& state, const std::string& text) {
    size_t outputSize = 0;
    for (auto _ : state) {
        std::string html = Wiki2HTML(text, true);
        outputSize = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["input_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["output_MB"] = static_cast<double>(outputSize) / 1e6;
}

void BM_PrintedTable(benchmark::State& state) {
    static const std::string text = printedTable();
    convert(state, text);
}
BENCHMARK(BM_PrintedTable)->Unit(benchmark::kMillisecond);

void BM_ProseLines(benchmark::State& state) {
    static const std::string text = proseLines();
    convert(state, text);
}
BENCHMARK(BM_ProseLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
