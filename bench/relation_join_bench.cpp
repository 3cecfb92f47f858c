// Joins and grouped projection at scale: natural, left, semi and right joins
// of 1M rows with 100k rows on one key column (a natural one also with the
// keys scattered), one bucket of 100k rows
// probed 10k times, a condition join of 1000 x 1000 pairs, and projections
// of 1M rows into 1k groups (count, sum, avg; inline; rollup) and into 1M
// groups; the end-to-end workload's join and projection at its 10M size,
// apart and in one pass.
// Building the inputs is not timed.
// Run: ./build/bench/relation_join_bench
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "relation/Relation.h"

namespace vornic {
namespace {

// A prefix and a number as one text.
std::string tag(const char* prefix, int64_t n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

// id, k (the key, cycling over keys values, or scattered over them when
// scattered), amount, note.
Relation facts(int64_t rows, int64_t keys, bool scattered = false) {
    Relation r = Relation::FromText("id,k,amount,note", nullptr);
    r.tuples.Reserve(static_cast<size_t>(rows));
    std::vector<std::string> values(4);
    for (int64_t i = 0; i < rows; ++i) {
        values[0] = tag("r", i);
        values[1] = tag("k", scattered ? static_cast<int64_t>((static_cast<uint64_t>(i) * 2654435761u) % keys) : i % keys);
        values[2] = std::to_string(i * 37 % 1000);
        values[2] += '.';
        values[2] += std::to_string(i % 10);
        values[3] = tag("note", i % 7);
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return r;
}

// k (the key, each once), name, city.
Relation dimension(int64_t rows) {
    Relation r = Relation::FromText("k,name,city", nullptr);
    r.tuples.Reserve(static_cast<size_t>(rows));
    std::vector<std::string> values(3);
    for (int64_t i = 0; i < rows; ++i) {
        values[0] = tag("k", i);
        values[1] = tag("name", i);
        values[2] = tag("city", i % 100);
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return r;
}

template <typename Op>
void timeOnCopy(benchmark::State& state, const Relation& base, Op op) {
    for (auto _ : state) {
        state.PauseTiming();
        Relation r = base.Clone();
        state.ResumeTiming();
        op(r);
        benchmark::DoNotOptimize(r.Cardinality());
        state.counters["rows out"] = static_cast<double>(r.Cardinality());
        state.PauseTiming();
        r = Relation();  // freeing the rows is not part of the figure
        state.ResumeTiming();
    }
}

const Relation& millionFacts() {
    static const Relation r = facts(1'000'000, 100'000);
    return r;
}
const Relation& hundredThousandKeys() {
    static const Relation r = dimension(100'000);
    return r;
}

void BM_NaturalJoin1Mx100k(benchmark::State& state) {
    const Relation& other = hundredThousandKeys();
    timeOnCopy(state, millionFacts(), [&](Relation& r) { r.Join(other, "natural"); });
}
BENCHMARK(BM_NaturalJoin1Mx100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The keys in no order, as a fact table's foreign keys are: each probe
// meets its bucket and its match at a random place in memory.
void BM_NaturalJoinScatteredKeys1Mx100k(benchmark::State& state) {
    static const Relation left = facts(1'000'000, 100'000, true);
    const Relation& other = hundredThousandKeys();
    timeOnCopy(state, left, [&](Relation& r) { r.Join(other, "natural"); });
}
BENCHMARK(BM_NaturalJoinScatteredKeys1Mx100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LeftJoin1Mx100k(benchmark::State& state) {
    const Relation& other = hundredThousandKeys();
    timeOnCopy(state, millionFacts(), [&](Relation& r) { r.Join(other, "left"); });
}
BENCHMARK(BM_LeftJoin1Mx100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LeftSemiJoin1Mx100k(benchmark::State& state) {
    const Relation& other = hundredThousandKeys();
    timeOnCopy(state, millionFacts(), [&](Relation& r) { r.Join(other, "leftsemi"); });
}
BENCHMARK(BM_LeftSemiJoin1Mx100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The dimension side joined with the facts: each of 100k probes meets a
// bucket of 10 rows, and the output has 1M rows.
void BM_RightJoin100kx1M(benchmark::State& state) {
    const Relation& other = hundredThousandKeys();
    timeOnCopy(state, millionFacts(), [&](Relation& r) { r.Join(other, "right"); });
}
BENCHMARK(BM_RightJoin100kx1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten thousand rows probing one bucket of 100k rows: a probe looks at its
// bucket where it lies, never copying it, so the cost does not grow with
// the bucket's size.
void BM_SemiJoinOneHotBucket(benchmark::State& state) {
    static const Relation left = facts(10'000, 1);
    static const Relation bucket = [] {
        Relation r = Relation::FromText("k,x", nullptr);
        for (int i = 0; i < 100'000; ++i) r.tuples.SetValue(Tuple::Make(r.header, {"k0", std::to_string(i)}));
        return r;
    }();
    timeOnCopy(state, left, [&](Relation& r) { r.Join(bucket, "leftsemi"); });
}
BENCHMARK(BM_SemiJoinOneHotBucket)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConditionJoin1000x1000(benchmark::State& state) {
    static const Relation left = facts(1000, 1000);
    static const Relation right = dimension(1000);
    timeOnCopy(state, left, [&](Relation& r) { r.Join(right, "k_1 == k_2"); });
}
BENCHMARK(BM_ConditionJoin1000x1000)->Unit(benchmark::kMillisecond)->Iterations(3);

const Relation& millionInThousandGroups() {
    static const Relation r = facts(1'000'000, 1000);
    return r;
}

void BM_Project1MInto1kGroups(benchmark::State& state) {
    timeOnCopy(state, millionInThousandGroups(),
               [](Relation& r) { r.Project("k, amount count, amount sum, amount avg"); });
}
BENCHMARK(BM_Project1MInto1kGroups)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every row its own group: the group table and the accumulators grow to a
// million entries.
void BM_Project1MIntoOwnGroups(benchmark::State& state) {
    timeOnCopy(state, millionInThousandGroups(), [](Relation& r) { r.Project("id, amount sum"); });
}
BENCHMARK(BM_Project1MIntoOwnGroups)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectInline1MInto1kGroups(benchmark::State& state) {
    timeOnCopy(state, millionInThousandGroups(), [](Relation& r) { r.Project("inline k, amount sum"); });
}
BENCHMARK(BM_ProjectInline1MInto1kGroups)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectRollup1M(benchmark::State& state) {
    timeOnCopy(state, millionInThousandGroups(), [](Relation& r) { r.Project("rollup note, k, amount sum"); });
}
BENCHMARK(BM_ProjectRollup1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The end-to-end workload's join and projection at its 10M size: 6M fact
// rows extended by an amount (rows derived from the read rows), their
// customers scattered over 1M customer rows of a unique key, joined, then
// grouped by a column of the customer and one of the fact.
Relation workloadFacts(int64_t rows, int64_t customers) {
    Relation r = Relation::FromText("id,customer,region,qty,price,note", nullptr);
    r.tuples.Reserve(static_cast<size_t>(rows));
    static const char* const regions[] = {"north", "south", "east", "west", "hills", "coast"};
    std::vector<std::string> values(6);
    for (int64_t i = 0; i < rows; ++i) {
        const auto scattered = static_cast<int64_t>((static_cast<uint64_t>(i) * 2654435761u) % customers);
        values[0] = std::to_string(i + 1);
        values[1] = tag("C", 1'000'000 + scattered);
        values[2] = regions[i % 6];
        values[3] = std::to_string(3 + i % 8);
        values[4] = std::to_string(i * 37 % 1000) + "." + std::to_string(i % 100);
        values[5] = tag("note ", i % 50);
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    r.Extend("amount = qty * price");
    return r;
}

Relation workloadCustomers(int64_t rows) {
    Relation r = Relation::FromText("customer,name,segment", nullptr);
    r.tuples.Reserve(static_cast<size_t>(rows));
    static const char* const segments[] = {"online", "wholesale", "retail", "partner"};
    std::vector<std::string> values(3);
    for (int64_t i = 0; i < rows; ++i) {
        values[0] = tag("C", 1'000'000 + i);
        values[1] = tag("name ", i * 7919 % 1'000'003);
        values[2] = segments[i % 4];
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return r;
}

const Relation& workloadCustomers() {
    static const Relation r = workloadCustomers(1'000'000);
    return r;
}

const Relation& workloadExtended() {
    static const Relation r = workloadFacts(6'000'000, 1'000'000);
    return r;
}

void BM_WorkloadJoin6Mx1M(benchmark::State& state) {
    timeOnCopy(state, workloadExtended(), [](Relation& r) { r.Join(workloadCustomers(), "natural"); });
}
BENCHMARK(BM_WorkloadJoin6Mx1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WorkloadProject6M(benchmark::State& state) {
    static const Relation joined = [] {
        Relation r = workloadExtended().Clone();
        r.Join(workloadCustomers(), "natural");
        return r;
    }();
    timeOnCopy(state, joined, [](Relation& r) { r.Project("segment, region, amount count, amount sum, amount avg"); });
}
BENCHMARK(BM_WorkloadProject6M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two in one pass, as a script runs them: the joined rows are never
// made. Against BM_WorkloadJoin6Mx1M plus BM_WorkloadProject6M.
void BM_WorkloadJoinProjected6Mx1M(benchmark::State& state) {
    timeOnCopy(state, workloadExtended(), [](Relation& r) {
        if (!r.JoinProjected(workloadCustomers(), "natural", "segment, region, amount count, amount sum, amount avg")) {
            throw std::logic_error("not projected in one pass");
        }
    });
}
BENCHMARK(BM_WorkloadJoinProjected6Mx1M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vornic

BENCHMARK_MAIN();
