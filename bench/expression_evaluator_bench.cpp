// Throughput of the stack machine: one compiled row condition evaluated
// against a million rows, as select and extend do.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "expression/NameSource.h"
#include "expression/XPEvaluator.h"

namespace {

using namespace vornic;

// Measures how fast an evaluator runs one compiled condition over a million rows per iteration,
// and how fast it compiles that condition. The first benchmark keeps rows as plain arrays and
// moves a single view from row to row, so names are resolved through one shared header. The second
// gives the same condition dictionaries that carry their own names. Rows are built and the
// condition compiled before those two timed loops start.
constexpr size_t kRows = 1'000'000;

// A row as a relation keeps it: values in a vector, names in a shared header.
struct Header {
    // The transparent hash and equality let find take a string_view without building a std::string
    // for each name.
    std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> index;
};

class RowView : public NameSource {
public:
    RowView(const Header& header, const std::array<std::string, 3>* values)
        : header_(header), values_(values) {}
    void point(const std::array<std::string, 3>* values) { values_ = values; }
    const std::string* lookup(std::string_view name) const override {
        // An unknown name yields nullptr; a known one yields a pointer into the row last passed to
        // point. The index is used unchecked, so header entries must stay below 3.
        const auto it = header_.index.find(name);
        return it == header_.index.end() ? nullptr : &(*values_)[it->second];
    }

private:
    const Header& header_;
    const std::array<std::string, 3>* values_;
};

std::vector<std::array<std::string, 3>> makeRows() {
    static const char* regions[] = {"north", "south", "east", "west"};
    std::vector<std::array<std::string, 3>> rows;
    rows.reserve(kRows);
    for (size_t i = 0; i < kRows; ++i) {
        rows.push_back({std::to_string(i % 97) + ".5", std::to_string(i % 13), regions[i % 4]});
    }
    return rows;
}

void BM_RowCondition(benchmark::State& state) {
    // Static, so the million rows are built once even when the library calls this function several
    // times.
    static const auto rows = makeRows();
    Header header;
    header.index = {{"price", 0}, {"qty", 1}, {"region", 2}};
    XPEvaluator ev;
    ev.compile("price * qty > 100 and region = \"north\"");
    RowView view(header, &rows[0]);
    size_t trueCount = 0;
    for (auto _ : state) {
        for (const auto& row : rows) {
            view.point(&row);
            // Row 12 counts as true: 12.5 * 12 is 150 and its region is north.
            trueCount += ev.Evaluate(&view, nullptr) == "1";
        }
    }
    benchmark::DoNotOptimize(trueCount);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_RowCondition)->Unit(benchmark::kMillisecond);

void BM_RowConditionOverDictionaries(benchmark::State& state) {
    std::vector<TextDict> rows;
    for (int i = 0; i < 1024; ++i) {
        rows.push_back({{"price", std::to_string(i % 97) + ".5"},
                        {"qty", std::to_string(i % 13)},
                        {"region", i % 4 == 0 ? "north" : "south"}});
    }
    XPEvaluator ev;
    ev.compile("price * qty > 100 and region = \"north\"");
    size_t trueCount = 0;
    for (auto _ : state) {
        // The mask cycles through the dictionaries and works only while their number, 1024, is a
        // power of two.
        for (size_t i = 0; i < kRows; ++i) trueCount += ev.Evaluate(&rows[i & 1023], nullptr) == "1";
    }
    benchmark::DoNotOptimize(trueCount);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_RowConditionOverDictionaries)->Unit(benchmark::kMillisecond);

void BM_CompileTypicalCondition(benchmark::State& state) {
    XPEvaluator ev;
    for (auto _ : state) {
        ev.compile("price * qty > 100 and region = \"north\"");
        benchmark::DoNotOptimize(ev.rpn().data());
        ev = XPEvaluator();  // keeps the label counter from running out
    }
}
BENCHMARK(BM_CompileTypicalCondition);

}  // namespace

BENCHMARK_MAIN();
