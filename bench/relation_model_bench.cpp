// The relation model at a million rows: insertion rate and memory of 1M rows
// of 8 short columns, sorting, removal patterns of select / difference /
// delete, cloning, the row memory of extend and join, filing rows one by
// one or in batches, hashing rows, and page memory reused against fresh.
// Run: ./build/bench/relation_model_bench
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <string>
#include <vector>

#include "relation/PageMemory.h"
#include "relation/Relation.h"
#include "relation/RowFreer.h"
#include "relation/RowLoader.h"
#include "relation/TuplePool.h"

namespace vornic {
namespace {

constexpr int64_t kRows = 1'000'000;
constexpr size_t kColumns = 8;

// Short values: a distinct id, a number and six texts drawn from pools of 1000.
struct Data {
    std::vector<std::string> ids;
    std::vector<std::vector<std::string>> pools;
    Data() {
        ids.reserve(kRows);
        for (int64_t i = 0; i < kRows; ++i) ids.push_back(std::string("r").append(std::to_string(i)));
        pools.resize(kColumns);
        for (int v = 0; v < 1000; ++v) pools[1].push_back(std::to_string(v * 37 % 1000) + ".5");
        for (size_t c = 2; c < kColumns; ++c) {
            for (int v = 0; v < 1000; ++v)
                pools[c].push_back(std::string("c").append(std::to_string(c)) +
                                   std::string("_").append(std::to_string(v)));
        }
    }
    void fill(int64_t i, std::vector<std::string_view>& values) const {
        values[0] = ids[static_cast<size_t>(i)];
        for (size_t c = 1; c < kColumns; ++c) values[c] = pools[c][static_cast<size_t>(i * 7 + c * 13) % 1000];
    }
};

const Data& data() {
    static const Data d;
    return d;
}

// Bytes in use on the heap plus bytes of rows handed out by the row pool
// (whose blocks are counted as the pool takes them, not here).
size_t memoryInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + TuplePool::usage().inUse;
}

Relation build(int64_t rows) {
    Relation r = Relation::FromText("id,a,b,c,d,e,f,g", nullptr);
    std::vector<std::string_view> values(kColumns);
    for (int64_t i = 0; i < rows; ++i) {
        data().fill(i, values);
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return r;
}

void BM_Insert1M(benchmark::State& state) {
    data();
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = memoryInUse();
        Relation r = build(kRows);
        bytes = memoryInUse() - before;
        benchmark::DoNotOptimize(r.Cardinality());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["bytes_per_row"] = static_cast<double>(bytes) / kRows;
    state.counters["pool_MB"] = static_cast<double>(TuplePool::usage().reserved) / 1e6;
}
BENCHMARK(BM_Insert1M)->Unit(benchmark::kMillisecond)->Iterations(4);

// Filing 1M built rows into a store reserved for them, one SetValue each
// (Arg 0) or in batches of 256 through SetValues (Arg 1), as the CSV reader
// files them: the duplicate probe alone, the rows made beforehand.
void BM_FileRows1M(benchmark::State& state) {
    const HeaderRef header = Header::Make({"id", "a", "b", "c", "d", "e", "f", "g"});
    std::vector<TupleRef> rows;
    rows.reserve(kRows);
    std::vector<std::string_view> values(kColumns);
    for (int64_t i = 0; i < kRows; ++i) {
        data().fill(i, values);
        rows.push_back(Tuple::Make(header, values));
    }
    for (auto _ : state) {
        OrderedDictionary store;
        store.Reserve(kRows);
        if (state.range(0) == 0) {
            for (const TupleRef& row : rows) store.SetValue(row);
        } else {
            std::vector<TupleRef> batch;
            for (size_t i = 0; i < rows.size(); i += 256) {
                batch.assign(rows.begin() + static_cast<std::ptrdiff_t>(i),
                             rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), i + 256)));
                store.SetValues(batch);
            }
        }
        benchmark::DoNotOptimize(store.Count());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FileRows1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rows BM_FileSwept4M and BM_Load4M file, made with their hashes:
// kFiled rows, all distinct, or with one in a thousand after the first
// million repeating a row of those.
constexpr size_t kFiled = 4'000'000;
void makeFiledRows(bool repeats, const HeaderRef& header, std::vector<TupleRef>& rows, std::vector<uint64_t>& hashes) {
    std::vector<std::string_view> values(kColumns);
    std::string id;
    rows.clear();
    hashes.clear();
    for (size_t i = 0; i < kFiled; ++i) {
        const bool repeat = repeats && i >= kRows && i % 1000 == 0;
        const size_t source = repeat ? i % kRows : i;
        data().fill(static_cast<int64_t>(source % kRows), values);
        id = std::to_string(source);
        values[0] = id;
        uint64_t hash;
        rows.push_back(Tuple::Make(header, values, hash));
        hashes.push_back(hash);
    }
}

// Filing 4M rows in the file readers' way: batches of a quarter of a
// million with the rows' hashes, into a store reserved for them, so that
// the index (64 MiB) is far larger than the caches. The rows are made
// beforehand. Arg 0: all distinct; Arg 1: one in a thousand after the
// first million repeats a row of those (every batch then closes holes).
void BM_FileSwept4M(benchmark::State& state) {
    constexpr size_t kBatch = size_t{1} << 18;
    const HeaderRef header = Header::Make({"id", "a", "b", "c", "d", "e", "f", "g"});
    std::vector<TupleRef> rows;
    std::vector<uint64_t> hashes;
    for (auto _ : state) {
        state.PauseTiming();
        makeFiledRows(state.range(0) == 1, header, rows, hashes);
        OrderedDictionary store;
        store.Reserve(kFiled);
        state.ResumeTiming();
        for (size_t i = 0; i < kFiled; i += kBatch) {
            const size_t end = std::min(kFiled, i + kBatch);
            store.SetValues(std::span(rows).subspan(i, end - i), std::span(hashes).subspan(i, end - i));
        }
        benchmark::DoNotOptimize(store.Count());
        state.PauseTiming();
        store.RemoveAll();
        RowFreer::Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFiled));
}
BENCHMARK(BM_FileSwept4M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows loaded as the CSV reader loads them (RowLoader): each added
// to the store's end as it comes, the repeats looked for at the end, group
// by group, no index made. First Arg as above; second Arg 1: the search
// for repeats alone is timed.
void BM_Load4M(benchmark::State& state) {
    const HeaderRef header = Header::Make({"id", "a", "b", "c", "d", "e", "f", "g"});
    std::vector<TupleRef> rows;
    std::vector<uint64_t> hashes;
    for (auto _ : state) {
        state.PauseTiming();
        makeFiledRows(state.range(0) == 1, header, rows, hashes);
        OrderedDictionary store;
        store.Reserve(kFiled);
        state.ResumeTiming();
        {
            if (state.range(1)) state.PauseTiming();
            RowLoader loader(store, kFiled);
            for (size_t i = 0; i < kFiled; ++i) loader.add(std::move(rows[i]), hashes[i]);
            if (state.range(1)) state.ResumeTiming();
            loader.finish();
        }
        benchmark::DoNotOptimize(store.Count());
        state.PauseTiming();
        store.RemoveAll();
        RowFreer::Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFiled));
}
BENCHMARK(BM_Load4M)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->Iterations(5);

// One item on distinct values: settled by the keys almost everywhere.
void BM_OrderDistinctText(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Relation r = build(kRows);
        state.ResumeTiming();
        r.Order(std::string_view("id Z"));
        benchmark::DoNotOptimize(r.tuples.Value(0));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OrderDistinctText)->Unit(benchmark::kMillisecond)->Iterations(2);

// Two items over 1000 groups: a million ties go to the second item.
void BM_OrderGroupsThenId(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Relation r = build(kRows);
        state.ResumeTiming();
        r.Order(std::string_view(state.range(0) == 0 ? "b a, id Z" : "a 9, id"));
        benchmark::DoNotOptimize(r.tuples.Value(0));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OrderGroupsThenId)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// One item whose texts share a 40-byte start and differ after it, folded:
// the run of all rows ties twice and goes on from byte 40.
void BM_OrderLongSharedStart(benchmark::State& state) {
    const std::string start = "https://example.org/a/long/shared/path/";
    for (auto _ : state) {
        state.PauseTiming();
        Relation r = Relation::FromText("u", nullptr);
        for (int64_t i = 0; i < kRows; ++i) {
            r.tuples.SetValue(Tuple::Make(r.header, {start + std::to_string(i * 7919 % kRows)}));
        }
        state.ResumeTiming();
        r.Order(std::string_view("u a"));
        benchmark::DoNotOptimize(r.tuples.Value(0));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OrderLongSharedStart)->Unit(benchmark::kMillisecond)->Iterations(2);

// Select's walk: from the last position down, removing every other row.
void BM_RemoveHalfFromTheBack(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Relation r = build(kRows);
        state.ResumeTiming();
        for (int64_t n = r.Cardinality() - 1; n >= 0; --n) {
            benchmark::DoNotOptimize(r.tuples.Value(n).get());
            if (n % 2 == 1) r.tuples.Remove(n);
        }
        benchmark::DoNotOptimize(r.tuples.Value(r.Cardinality() - 1).get());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RemoveHalfFromTheBack)->Unit(benchmark::kMillisecond)->Iterations(2);

// Difference: removing the rows equal to those of another relation.
void BM_RemoveHalfByRow(benchmark::State& state) {
    const Relation other = build(kRows / 2);
    for (auto _ : state) {
        state.PauseTiming();
        Relation r = build(kRows);
        state.ResumeTiming();
        for (const TupleRef& t : other.tuples) {
            r.tuples.Discard(*t);
        }
        benchmark::DoNotOptimize(r.tuples.Value(0).get());
    }
    state.SetItemsProcessed(state.iterations() * kRows / 2);
}
BENCHMARK(BM_RemoveHalfByRow)->Unit(benchmark::kMillisecond)->Iterations(2);

// Delete's walk: the iterator from the front, removing every other row.
void BM_IteratorRemovesHalf(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Relation r = build(kRows);
        state.ResumeTiming();
        bool drop = false;
        for (OrderedDictionaryEntry it = r.tuples.GetIterator(); it.MoveNext();) {
            if ((drop = !drop)) it.Remove();
        }
        benchmark::DoNotOptimize(r.Cardinality());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_IteratorRemovesHalf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Clone(benchmark::State& state) {
    const Relation r = build(kRows);
    for (auto _ : state) {
        Relation c = r.Clone();
        benchmark::DoNotOptimize(c.Cardinality());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond)->Iterations(3);

// The read cache's pattern: a relation read is cloned for the cache, a
// select keeps four rows in five of it, and the selected relation is
// dropped while the cache keeps its clone. The freer's thread is waited
// for, so the rows it walks count too; making the relation read is not
// timed.
void BM_CachedReadSelectDrop(benchmark::State& state) {
    std::vector<bool> drop(static_cast<size_t>(kRows));
    for (size_t i = 0; i < drop.size(); i += 5) drop[i] = true;
    for (auto _ : state) {
        state.PauseTiming();
        Relation read = build(kRows);
        RowFreer::Drain();
        state.ResumeTiming();
        Relation cached = read.Clone();
        read.tuples.RemoveFlagged(drop);
        benchmark::DoNotOptimize(read.Cardinality());
        read = Relation();
        RowFreer::Drain();
        state.PauseTiming();
        cached = Relation();
        RowFreer::Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CachedReadSelectDrop)->Unit(benchmark::kMillisecond)->Iterations(5);

// A statement's new memory in turn with the last one's: 64 MiB written
// through, then given back, as a list or index is made and dropped. Arg 0
// maps it fresh each time and unmaps it (every page faulted in and zeroed
// again); arg 1 takes it from PageMemory, which keeps it and hands the same
// pages out again.
void BM_PageMemoryReuse(benchmark::State& state) {
    constexpr size_t kBytes = size_t{64} << 20;
    const bool kept = state.range(0) != 0;
    for (auto _ : state) {
        char* p = nullptr;
        if (kept) {
            p = static_cast<char*>(PageMemory::MapUncleared(kBytes));
        } else {
            void* m = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (m == MAP_FAILED) state.SkipWithError("no memory");
            p = static_cast<char*>(m);
        }
        for (size_t at = 0; at < kBytes; at += 4096) p[at] = static_cast<char>(at >> 12);
        benchmark::DoNotOptimize(p);
        if (kept) PageMemory::Unmap(p, kBytes);
        else munmap(p, kBytes);
    }
    PageMemory::Trim();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_PageMemoryReuse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// Building rows alone: 1M plain rows of 8 columns, then 1M rows widening
// them by one value, as a read and an extend make them (no store, no
// probe). Dropping them is not timed.
void BM_BuildRows(benchmark::State& state) {
    const HeaderRef plainHeader = Header::Make({"id", "a", "b", "c", "d", "e", "f", "g"});
    const HeaderRef widerHeader = plainHeader->With("amount");
    std::vector<std::string_view> values(kColumns);
    std::vector<TupleRef> rows(kRows);
    std::vector<TupleRef> wider(kRows);
    for (auto _ : state) {
        for (int64_t i = 0; i < kRows; ++i) {
            data().fill(i, values);
            rows[static_cast<size_t>(i)] = Tuple::Make(plainHeader, values);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string_view own = rows[i]->ValueAt(1);
            wider[i] = Tuple::Widen(widerHeader, rows[i], std::span(&own, 1));
        }
        state.PauseTiming();
        for (TupleRef& r : wider) r.reset();
        for (TupleRef& r : rows) r.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows * 2);
}
BENCHMARK(BM_BuildRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The identity hash of 1M rows built beforehand, as a store works it out
// for each row it files: plain rows (arg 0) and rows widening them by one
// value (arg 1).
void BM_HashRows(benchmark::State& state) {
    const HeaderRef plainHeader = Header::Make({"id", "a", "b", "c", "d", "e", "f", "g"});
    const HeaderRef widerHeader = plainHeader->With("amount");
    std::vector<std::string_view> values(kColumns);
    std::vector<TupleRef> rows(kRows);
    for (int64_t i = 0; i < kRows; ++i) {
        data().fill(i, values);
        rows[static_cast<size_t>(i)] = Tuple::Make(plainHeader, values);
        if (state.range(0) == 1) {
            const std::string_view own = rows[static_cast<size_t>(i)]->ValueAt(1);
            rows[static_cast<size_t>(i)] = Tuple::Widen(widerHeader, rows[static_cast<size_t>(i)], std::span(&own, 1));
        }
    }
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const TupleRef& row : rows) sum += row->Hash();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_HashRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The workload's shape: rows kept elsewhere (here the base relation, in a
// run the read cache), extended by one column, then widened by a natural
// join adding two. Reports the row memory each stage adds per row.
void BM_ExtendThenJoinRowMemory(benchmark::State& state) {
    const Relation base = build(kRows);
    Relation other = Relation::FromText("a,name,segment", nullptr);
    for (const std::string& a : data().pools[1]) {
        const std::string name = std::string("name ").append(a);
        other.tuples.SetValue(Tuple::Make(other.header, {std::string_view(a), std::string_view(name), "retail"}));
    }
    size_t extendBytes = 0;
    size_t joinBytes = 0;
    for (auto _ : state) {
        Relation r = base.Clone();
        const size_t start = TuplePool::usage().inUse;
        r.Extend(std::string_view("amount = a * 2"));
        extendBytes = TuplePool::usage().inUse - start;
        r.JoinHash(other, "natural");
        joinBytes = TuplePool::usage().inUse - start - extendBytes;
        benchmark::DoNotOptimize(r.Cardinality());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["extend_bytes_per_row"] = static_cast<double>(extendBytes) / kRows;
    state.counters["join_bytes_per_row"] = static_cast<double>(joinBytes) / kRows;
}
BENCHMARK(BM_ExtendThenJoinRowMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vornic

BENCHMARK_MAIN();
