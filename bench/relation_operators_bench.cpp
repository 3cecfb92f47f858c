// The relation operators at a million rows of five columns: select keeping
// half, extend (with and without arithmetic), the workload's select and
// extend (quantities and prices), update, union and difference with 500k rows,
// intersection and difference at 1M and 4M rows, limit of the middle third,
// parse, and deserialize of 1M triples with 1k keys. Each
// figure is one operator call; building the input is not timed.
// Run: ./build/bench/relation_operators_bench
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "relation/Relation.h"

namespace vornic {
namespace {

constexpr int64_t kRows = 1'000'000;

// id, a number, a category of 10, a date text and a label of 1000.
Relation build(int64_t rows, int64_t offset = 0) {
    Relation r = Relation::FromText("id,n,cat,date,label", std::make_shared<TextDict>(TextDict{{"limitvalue", "500"}}));
    r.tuples.Reserve(static_cast<size_t>(rows));
    std::vector<std::string> values(5);
    for (int64_t i = offset; i < offset + rows; ++i) {
        values[0] = std::string("r").append(std::to_string(i));
        values[1] = std::to_string(i % 1000);
        values[2] = std::string("c").append(std::to_string(i % 10));
        values[3] = std::to_string(2000 + i % 25) + std::string("-").append(std::to_string(1 + i % 12)) +
                    std::string("-").append(std::to_string(1 + i % 28));
        values[4] = std::string("label").append(std::to_string(i * 7 % 1000));
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return r;
}

// The end-to-end workload's shape: a quantity of 1 to 10 and a price in
// cents, beside an id and a text.
Relation buildSales(int64_t rows) {
    Relation r = Relation::FromText("id,qty,price,note", std::make_shared<TextDict>());
    r.tuples.Reserve(static_cast<size_t>(rows));
    std::vector<std::string> values(4);
    for (int64_t i = 0; i < rows; ++i) {
        values[0] = std::to_string(i);
        values[1] = std::to_string(1 + i * 7 % 10);
        values[2] = std::to_string(1 + i * 7919 % 50000 / 100);
        values[2] += '.';
        values[2] += std::to_string(10 + i * 13 % 90);
        values[3] = std::string("note").append(std::to_string(i % 50));
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return r;
}

// Runs op on a fresh copy of base per iteration.
template <typename Op>
void timeOnCopyOf(benchmark::State& state, const Relation& base, Op op) {
    for (auto _ : state) {
        state.PauseTiming();
        Relation r = base.Clone();
        state.ResumeTiming();
        op(r);
        benchmark::DoNotOptimize(r.Cardinality());
        state.PauseTiming();
        r = Relation();  // freeing the rows is not part of the figure
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * base.Cardinality());
}

// Runs op on a fresh copy of the 1M-row relation per iteration.
template <typename Op>
void timeOnCopy(benchmark::State& state, Op op) {
    static const Relation base = build(kRows);
    timeOnCopyOf(state, base, op);
}

const Relation& sales() {
    static const Relation base = buildSales(kRows);
    return base;
}

void BM_SelectHalf(benchmark::State& state) {
    timeOnCopy(state, [](Relation& r) { r.Select1("n < limitvalue"); });
}
BENCHMARK(BM_SelectHalf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SelectByRownumber(benchmark::State& state) {
    timeOnCopy(state, [](Relation& r) { r.Select1("rownumber mod 2 = 0"); });
}
BENCHMARK(BM_SelectByRownumber)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Extend(benchmark::State& state) {
    timeOnCopy(state, [](Relation& r) { r.Extend(std::string_view("total = n * 2 + 1")); });
}
BENCHMARK(BM_Extend)->Unit(benchmark::kMillisecond)->Iterations(3);

// The workload's two row-wise steps: a numeric condition keeping 80% and a
// product of a whole number and a price.
void BM_SelectQtyAbove2(benchmark::State& state) {
    timeOnCopyOf(state, sales(), [](Relation& r) { r.Select1("qty > 2"); });
}
BENCHMARK(BM_SelectQtyAbove2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExtendQtyTimesPrice(benchmark::State& state) {
    timeOnCopyOf(state, sales(), [](Relation& r) { r.Extend(std::string_view("amount = qty * price")); });
}
BENCHMARK(BM_ExtendQtyTimesPrice)->Unit(benchmark::kMillisecond)->Iterations(3);

// Without arithmetic: what the operator costs beside number conversions.
void BM_ExtendText(benchmark::State& state) {
    timeOnCopy(state, [](Relation& r) { r.Extend(std::string_view("tag = cat . label")); });
}
BENCHMARK(BM_ExtendText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UpdateAll(benchmark::State& state) {
    timeOnCopy(state, [](Relation& r) { r.Update(std::string_view("label = label . \"x\"")); });
}
BENCHMARK(BM_UpdateAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// 500k other rows, half of them already present.
const Relation& otherHalf() {
    static const Relation other = build(kRows / 2, kRows * 3 / 4);
    return other;
}

void BM_Union(benchmark::State& state) {
    otherHalf();
    timeOnCopy(state, [](Relation& r) { r.Union(otherHalf()); });
}
BENCHMARK(BM_Union)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Difference(benchmark::State& state) {
    otherHalf();
    timeOnCopy(state, [](Relation& r) { r.Difference(otherHalf()); });
}
BENCHMARK(BM_Difference)->Unit(benchmark::kMillisecond)->Iterations(3);

// Intersection and difference at 1M and 4M rows (an index of 16 and 64 MiB,
// the larger one far past the caches): the time per row should not grow
// with the size. Arg 0: rows; Arg 1: 0 = intersection with the relation's
// own rows (as after a read served from the read cache), 1 = intersection
// with equal rows made anew, in a scattered order, 2 = difference with
// those (every row goes, with the sweeps of holes on the way).
const Relation& scaled(int64_t rows, bool scattered) {
    static std::map<std::pair<int64_t, bool>, Relation> made;
    auto it = made.find({rows, scattered});
    if (it != made.end()) return it->second;
    if (!scattered) return made.emplace(std::pair{rows, false}, build(rows)).first->second;
    Relation r = Relation::FromText("id,n,cat,date,label", nullptr);
    const Relation& base = scaled(rows, false);
    const std::vector<TupleRef> own(base.tuples.begin(), base.tuples.end());
    r.tuples.Reserve(own.size());
    std::vector<std::string> values(5);
    for (size_t i = 0; i < own.size(); ++i) {
        const TupleRef& row = own[i * 7919 % own.size()];
        for (size_t c = 0; c < values.size(); ++c) values[c] = row->ValueAt(c);
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return made.emplace(std::pair{rows, true}, std::move(r)).first->second;
}

void BM_SetOpsAtScale(benchmark::State& state) {
    const int64_t rows = state.range(0);
    const int64_t op = state.range(1);
    const Relation& other = op == 0 ? scaled(rows, false) : scaled(rows, true);
    timeOnCopyOf(state, scaled(rows, false), [&](Relation& r) {
        if (op == 2) r.Difference(other);
        else r.intersection(other);
    });
}
BENCHMARK(BM_SetOpsAtScale)
    ->ArgsProduct({{kRows, 4 * kRows}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_LimitMiddleThird(benchmark::State& state) {
    timeOnCopy(state, [](Relation& r) { r.Limit(kRows / 3 + 1, kRows / 3); });
}
BENCHMARK(BM_LimitMiddleThird)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Parse(benchmark::State& state) {
    timeOnCopy(state, [](Relation& r) { r.Parse(std::string_view(R"~(date "(\d+)-(\d+)-(\d+)" y,m,d)~")); });
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1M triples: 1000 identifiers with 1000 keys each, in a shuffled order.
void BM_Deserialize(benchmark::State& state) {
    static const Relation triples = [] {
        Relation r = Relation::FromText("id,key,value", nullptr);
        std::vector<std::string> values(3);
        for (int64_t i = 0; i < kRows; ++i) {
            const int64_t j = i * 7919 % kRows;
            values[0] = std::string("id").append(std::to_string(j / 1000));
            values[1] = std::string("key").append(std::to_string(j % 1000));
            values[2] = std::to_string(j);
            r.tuples.SetValue(Tuple::Make(r.header, values));
        }
        return r;
    }();
    for (auto _ : state) {
        state.PauseTiming();
        Relation r = triples.Clone();
        state.ResumeTiming();
        r.Deserialize();
        benchmark::DoNotOptimize(r.Cardinality());
        state.PauseTiming();
        r = Relation();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Deserialize)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vornic

BENCHMARK_MAIN();
