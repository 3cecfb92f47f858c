// Template expansion over 100k rows of 8 columns: a header and footer per
// group of 100 rows, an each section with five placeholders, and one
// formatted column. Run: ./build/bench/formats_template_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/ColumnFormats.h"
#include "formats/Template.h"
#include "relation/Relation.h"

namespace vornic {
namespace {

// Times the expansion of one template over a prepared relation. The rows, the price format and the
// template text are set up once, and each iteration then builds the whole output string anew.
// Throughput is reported in rows, with the size of one output as an extra counter.
constexpr int64_t kRows = 100'000;

void BM_Template100k(benchmark::State& state) {
    Relation r = Relation::FromText("id,grp,name,city,qty,price,code,note", nullptr);
    std::vector<std::string> values(8);
    for (int64_t i = 0; i < kRows; ++i) {
        values = {std::to_string(i),
                  std::string("g").append(std::to_string(i / 100)),
                  std::string("name").append(std::to_string(i % 977)),
                  std::string("city").append(std::to_string(i % 101)),
                  std::to_string(i % 50),
                  std::to_string(i % 1000) + ".25",
                  std::string("C").append(std::to_string(i * 7 % 10007)),
                  "note"};
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    Format1(r, "price \"%.2f\"");
    const std::string text =
        "{{first}}<list>{{group grp}}<group name=\"{{grp}}\">{{each}}<row id=\"{{id}}\">{{name}} in {{city}}: "
        "{{qty}} at {{price}}</row>\n{{group grp}}</group>{{last}}</list>\n";
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = ToTemplate(r, text);
        // Every pass expands the same rows, so the last size stands for all of them.
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Template100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vornic

BENCHMARK_MAIN();
