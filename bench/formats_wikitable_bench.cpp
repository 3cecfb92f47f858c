// Printing a relation as a wikitext data table: 100k rows of 8 columns,
// plain, and with two formatted columns (a printf pattern per cell) and a
// label. Run: ./build/bench/formats_wikitable_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/ColumnFormats.h"
#include "formats/WikiTable.h"
#include "relation/Relation.h"

namespace vornic {
namespace {

// Times repeated ToHTML calls on one relation that is built, and for argument 1 formatted, before
// the loop starts, so that setup stays out of the measured time.
constexpr int64_t kRows = 100'000;

Relation build() {
    Relation r = Relation::FromText("id,name,city,qty,price,code,note,flag", nullptr);
    // Reused for each row: every pass overwrites all eight slots, in the order of the header's
    // columns.
    std::vector<std::string> values(8);
    for (int64_t i = 0; i < kRows; ++i) {
        values[0] = std::to_string(i);
        values[1] = std::string("name").append(std::to_string(i % 977));
        values[2] = std::string("city").append(std::to_string(i % 101));
        values[3] = std::to_string(i % 50);
        values[4] = std::to_string(i % 1000) + ".25";
        // Multiplies before taking the remainder, so row 1430 gives 10010 % 10007 and the code
        // "C3"; codes repeat after 10007 rows.
        values[5] = std::string("C").append(std::to_string(i * 7 % 10007));
        values[6] = "some note text";
        values[7] = i % 2 == 0 ? "yes" : "no";
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return r;
}

void BM_WikiTable100k(benchmark::State& state) {
    Relation r = build();
    if (state.range(0) == 1) {
        Format1(r, "price \"%.2f\",qty \"%5d\"");
        r.labels.set("price", "Unit price");
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // The string is freed at the end of each pass, so the timing includes that too.
        const std::string text = ToHTML(r, "");
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // Size of the last table alone in millions of bytes, neither a sum over passes nor a rate.
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WikiTable100k)->Arg(0)->Arg(1)->ArgNames({"formatted"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vornic

BENCHMARK_MAIN();
