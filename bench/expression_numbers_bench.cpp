// Throughput of the text<->number conversions a row expression pays per row:
// reading quantities and prices, showing their products and the 1/0 of a
// comparison, and the fast numeric program over a row that reads by place
// (as extend runs "qty * price").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "expression/NameSource.h"
#include "expression/NumberFormat.h"
#include "expression/NumericProgram.h"
#include "expression/TextExtensions.h"
#include "expression/XPEvaluator.h"

namespace {

using namespace vornic;

constexpr size_t kValues = 1 << 16;

// Quantities 1..10 and prices with two decimals, as the workload's facts.
struct Facts {
    std::vector<std::string> qty, price;
    std::vector<double> product;
};

const Facts& facts() {
    static const Facts f = [] {
        Facts out;
        std::mt19937_64 gen(2024);
        std::uniform_int_distribution<int> q(1, 10);
        std::uniform_int_distribution<int> cents(100, 50000);
        for (size_t i = 0; i < kValues; ++i) {
            const int c = cents(gen);
            out.qty.push_back(std::to_string(q(gen)));
            out.price.push_back(std::to_string(c / 100) + "." + std::to_string(c % 100 / 10) + std::to_string(c % 10));
            out.product.push_back(TextExtensions::toNumber(out.qty.back()) * TextExtensions::toNumber(out.price.back()));
        }
        return out;
    }();
    return f;
}

void BM_ToNumberPrice(benchmark::State& state) {
    const Facts& f = facts();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextExtensions::toNumber(f.price[i]));
        i = (i + 1) & (kValues - 1);
    }
}
BENCHMARK(BM_ToNumberPrice);

void BM_CTextShownProduct(benchmark::State& state) {
    const Facts& f = facts();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NumberFormat::cTextShown(f.product[i]));
        i = (i + 1) & (kValues - 1);
    }
}
BENCHMARK(BM_CTextShownProduct);

void BM_CText12Whole(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NumberFormat::cText12(static_cast<double>(i & 1)));
        ++i;
    }
}
BENCHMARK(BM_CText12Whole);

// A row of three columns read by place, as a relation's row view is.
class PlacedRow final : public NameSource {
public:
    const std::string* lookup(std::string_view name) const override {
        const int64_t p = placeOf(name);
        return p >= 0 ? values[static_cast<size_t>(p)] : nullptr;
    }
    uint64_t layout() const override { return 1; }
    int64_t placeOf(std::string_view name) const override {
        if (name == "qty") return 0;
        if (name == "price") return 1;
        return kAbsent;
    }
    std::string_view textAt(int64_t place) const override { return *values[static_cast<size_t>(place)]; }
    const std::string* values[2] = {nullptr, nullptr};
};

// The program's text as a string (EvaluateValue) or as a view (EvaluateText,
// as the row-wise operators take it).
template <bool View>
void runProgram(benchmark::State& state, const char* expression) {
    const Facts& f = facts();
    XPEvaluator xp(nullptr);
    xp.compile(expression);
    PlacedRow row;
    size_t i = 0;
    for (auto _ : state) {
        row.values[0] = &f.qty[i];
        row.values[1] = &f.price[i];
        if constexpr (View) benchmark::DoNotOptimize(xp.EvaluateText(&row, nullptr).data());
        else benchmark::DoNotOptimize(xp.EvaluateValue(&row, nullptr).data());
        i = (i + 1) & (kValues - 1);
    }
}

void BM_ProgramProduct(benchmark::State& state) { runProgram<false>(state, "qty * price"); }
BENCHMARK(BM_ProgramProduct);

void BM_ProgramComparison(benchmark::State& state) { runProgram<false>(state, "qty > 2"); }
BENCHMARK(BM_ProgramComparison);

void BM_ProgramProductView(benchmark::State& state) { runProgram<true>(state, "qty * price"); }
BENCHMARK(BM_ProgramProductView);

void BM_ProgramComparisonView(benchmark::State& state) { runProgram<true>(state, "qty > 2"); }
BENCHMARK(BM_ProgramComparisonView);

}  // namespace

BENCHMARK_MAIN();
