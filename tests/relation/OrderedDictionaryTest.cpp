// The row store: order, replacement, removal by row and by position, bounds,
// cloning, the walking iterator, and a randomised run against a plain list
// that drives the holes, the counting tree and the sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <span>

#include "base/RunControl.h"
#include "expression/Errors.h"
#include "relation/OrderedDictionary.h"
#include "relation/RowFreer.h"
#include "relation/RelationError.h"
#include "relation/RowIndex.h"

namespace vornic {
namespace {

class RowStore : public ::testing::Test {
protected:
    TupleRef row(std::string_view v) const { return Tuple::Make(header_, {v}); }
    std::vector<std::string> keys(const OrderedDictionary& d) const {
        std::vector<std::string> out;
        for (int64_t i = 0; i < d.Count(); ++i) out.emplace_back(d.Value(i)->ValueAt(0));
        return out;
    }
    using Keys = std::vector<std::string>;

    HeaderRef header_ = Header::Make({"k"});
};

TEST_F(RowStore, NewRowsGoToTheEndAnEqualRowKeepsItsPlace) {
    OrderedDictionary d;
    for (const char* k : {"k1", "k2", "k3"}) d.SetValue(row(k));
    const TupleRef again = row("k2");
    d.SetValue(again);
    EXPECT_EQ(d.Count(), 3);
    EXPECT_EQ(keys(d), (Keys{"k1", "k2", "k3"}));
    EXPECT_EQ(d.Value(1).get(), again.get());  // the stored row is the new one
    EXPECT_EQ(d.Key(1), again->Hash());
    EXPECT_EQ(d.Value(*row("k3")), d.Value(2));
}

TEST_F(RowStore, RowsThatJoinToTheSameTextStayTwoRows) {
    const HeaderRef h = Header::Make({"a", "b"});
    OrderedDictionary d;
    d.SetValue(Tuple::Make(h, {"ab", "c"}));
    d.SetValue(Tuple::Make(h, {"a", "bc"}));
    EXPECT_EQ(d.Count(), 2);
}

TEST_F(RowStore, RemovingMovesLaterRowsUp) {
    for (bool byRow : {true, false}) {
        OrderedDictionary d;
        for (const char* k : {"k1", "k2", "k3"}) d.SetValue(row(k));
        if (byRow) EXPECT_TRUE(d.Discard(*Tuple::Make(Header::Make({"k"}), {"k1"})));
        else d.Remove(int64_t{0});
        EXPECT_EQ(keys(d), (Keys{"k2", "k3"}));
        d.SetValue(row("k1"));
        EXPECT_EQ(keys(d), (Keys{"k2", "k3", "k1"}));
    }
}

TEST_F(RowStore, BadPositionsAndMissingRowsRaiseAndChangeNothing) {
    OrderedDictionary d;
    EXPECT_THROW(d.Value(0), OutOfBoundsError);
    d.SetValue(row("a"));
    d.SetValue(row("b"));
    for (int64_t p : {int64_t{-1}, int64_t{2}}) {
        EXPECT_THROW(d.Value(p), OutOfBoundsError) << p;
        EXPECT_THROW(d.Remove(p), OutOfBoundsError) << p;
    }
    for (const auto& [first, end] : {std::pair<int64_t, int64_t>{-1, 1}, {2, 1}, {0, 3}}) {
        EXPECT_THROW(d.KeepRun(first, end), OutOfBoundsError) << first << ' ' << end;
    }
    EXPECT_THROW(d.Remove(*row("zz")), RowNotFoundError);
    EXPECT_FALSE(d.Discard(*row("zz")));
    EXPECT_THROW(d.Value(*row("zz")), RowNotFoundError);
    EXPECT_EQ(d.Lookup(*row("zz")), nullptr);
    EXPECT_FALSE(d.HasHash(*row("zz")));
    EXPECT_TRUE(d.HasHash(*row("b")));
    EXPECT_EQ(keys(d), (Keys{"a", "b"}));
}

TEST_F(RowStore, CloneSharesRowsButNotTheStore) {
    OrderedDictionary d;
    for (const char* k : {"a", "b", "c", "d"}) d.SetValue(row(k));
    d.Remove(int64_t{1});  // a hole, so the clone has to reindex
    d.OrderPairs = {"k Z"};
    OrderedDictionary c = d.Clone();
    EXPECT_TRUE(c.OrderPairs.empty());
    ASSERT_EQ(keys(c), (Keys{"a", "c", "d"}));
    for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(c.Value(i).get(), d.Value(i).get());
    c.Remove(*row("a"));
    c.SetValue(row("e"));
    EXPECT_TRUE(c.HasHash(*row("d")));
    EXPECT_EQ(keys(d), (Keys{"a", "c", "d"}));
}

TEST_F(RowStore, RemoveAllKeepsTheSortSpecification) {
    OrderedDictionary d;
    d.SetValue(row("a"));
    d.SetValue(row("b"));
    d.Remove(int64_t{0});
    d.OrderPairs = {"k"};
    d.RemoveAll();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_EQ(d.OrderPairs, (Keys{"k"}));
    d.SetValue(row("b"));
    EXPECT_EQ(keys(d), (Keys{"b"}));
}

TEST_F(RowStore, IteratorRemovesWhileWalking) {
    OrderedDictionary d;
    OrderedDictionaryEntry empty = d.GetIterator();
    EXPECT_FALSE(empty.MoveNext());
    EXPECT_THROW(empty.IntrinsicValue(), OutOfBoundsError);

    for (const char* k : {"k0", "k1", "k2"}) d.SetValue(row(k));
    OrderedDictionaryEntry it = d.GetIterator();
    ASSERT_TRUE(it.MoveNext());
    EXPECT_EQ(it.IntrinsicValue()->ValueAt(0), "k0");
    it.Remove();
    EXPECT_EQ(it.cursor(), -1);
    EXPECT_THROW(it.IntrinsicValue(), OutOfBoundsError);  // before position 0
    ASSERT_TRUE(it.MoveNext());
    EXPECT_EQ(it.IntrinsicValue()->ValueAt(0), "k1");
    ASSERT_TRUE(it.MoveNext());
    EXPECT_EQ(it.IntrinsicValue()->ValueAt(0), "k2");
    EXPECT_FALSE(it.MoveNext());
    EXPECT_FALSE(it.MoveNext());
    d.SetValue(row("k3"));  // appended rows are still visited
    ASSERT_TRUE(it.MoveNext());
    EXPECT_EQ(it.Key(), row("k3")->Hash());
}

TEST_F(RowStore, WalkRemovingEveryRowVisitsEachOnce) {
    OrderedDictionary d;
    for (int i = 0; i < 1000; ++i) d.SetValue(row(std::to_string(i)));
    int visited = 0;
    for (OrderedDictionaryEntry it = d.GetIterator(); it.MoveNext();) {
        EXPECT_EQ(it.IntrinsicValue()->ValueAt(0), std::to_string(visited));
        ++visited;
        it.Remove();
    }
    EXPECT_EQ(visited, 1000);
    EXPECT_EQ(d.Count(), 0);
}

// Every operation checked against a plain vector of values, with enough
// removals between positional reads to exercise holes, the counting tree
// (built, extended by appends, decremented) and the sweeps.
TEST_F(RowStore, RandomOperationsMatchAPlainList) {
    std::mt19937 rng(12345);
    OrderedDictionary d;
    std::vector<std::string> model;
    auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int step = 0; step < 60000; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        if (op <= 3 || model.empty()) {
            const std::string v = std::to_string(pick(3000));
            d.SetValue(row(v));
            if (std::find(model.begin(), model.end(), v) == model.end()) model.push_back(v);
        } else if (op <= 5) {
            const size_t p = pick(model.size());
            d.Remove(static_cast<int64_t>(p));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(p));
        } else if (op == 6) {
            const size_t p = pick(model.size());
            d.Remove(*row(model[p]));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(p));
        } else {
            const size_t p = pick(model.size());
            ASSERT_EQ(d.Value(static_cast<int64_t>(p))->ValueAt(0), model[p]) << "step " << step;
        }
        ASSERT_EQ(d.Count(), static_cast<int64_t>(model.size()));
    }
    EXPECT_EQ(keys(d), model);
    std::vector<std::string> walked;
    for (const TupleRef& t : d) walked.emplace_back(t->ValueAt(0));
    EXPECT_EQ(walked, model);
    for (const std::string& v : model) ASSERT_TRUE(d.HasHash(*row(v))) << v;
}

TEST_F(RowStore, RemovingFromTheBackByPositionLeavesEarlierPositionsAlone) {
    // The walk of select: the rows below the current position never move.
    OrderedDictionary d;
    for (int i = 0; i < 10000; ++i) d.SetValue(row(std::to_string(i)));
    for (int64_t n = d.Count() - 1; n >= 0; --n) {
        ASSERT_EQ(d.Value(n)->ValueAt(0), std::to_string(n));
        if (n % 3 != 0) d.Remove(n);
    }
    ASSERT_EQ(d.Count(), 3334);
    for (int64_t i = 0; i < d.Count(); ++i) ASSERT_EQ(d.Value(i)->ValueAt(0), std::to_string(i * 3));
}

// Rows appended unprobed, removed by flags, cloned and sorted leave parts of
// the store unindexed; lookups, probing stores and removals by row must
// still find every row, and an equal row stored again must keep its place.
TEST_F(RowStore, UnindexedRowsAreFoundByEveryLookup) {
    std::mt19937 rng(777);
    OrderedDictionary d;
    std::vector<std::string> model;
    int fresh = 0;
    auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int step = 0; step < 20000; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 99)(rng);
        if (op < 40 || model.empty()) {
            const std::string v = std::string("n").append(std::to_string(fresh++));
            d.AppendDistinct(row(v));
            model.push_back(v);
        } else if (op < 60) {
            const std::string v = model[pick(model.size())];  // stored: keeps its place
            d.SetValue(row(v));
        } else if (op < 70) {
            const size_t p = pick(model.size());
            d.Remove(*row(model[p]));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(p));
        } else if (op < 75) {
            const size_t p = pick(model.size());
            d.Remove(static_cast<int64_t>(p));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(p));
        } else if (op < 77) {
            std::vector<bool> drop(model.size());
            std::vector<std::string> kept;
            for (size_t i = 0; i < drop.size(); ++i) {
                drop[i] = pick(3) == 0;
                if (!drop[i]) kept.push_back(model[i]);
            }
            d.RemoveFlagged(drop);
            model = kept;
        } else if (op < 78) {
            d = d.Clone();
        } else {
            const std::string& v = model[pick(model.size())];
            ASSERT_TRUE(d.HasHash(*row(v))) << "step " << step;
            ASSERT_FALSE(d.HasHash(*row("absent"))) << "step " << step;
        }
        ASSERT_EQ(d.Count(), static_cast<int64_t>(model.size())) << "step " << step;
    }
    EXPECT_EQ(keys(d), model);
    d.OrderPairs = {"k Z"};
    d.Order();
    std::sort(model.begin(), model.end(), std::greater<>());
    EXPECT_EQ(keys(d), model);
    for (const std::string& v : model) ASSERT_EQ(d.Value(*row(v))->ValueAt(0), v);
}

TEST_F(RowStore, RemoveFlaggedKeepsTheOthersInOrder) {
    OrderedDictionary d;
    for (const char* k : {"a", "b", "c", "d", "e"}) d.SetValue(row(k));
    d.Remove(1);  // a hole before the flags are applied
    d.RemoveFlagged({true, false, false, true});
    EXPECT_EQ(keys(d), (Keys{"c", "d"}));
    EXPECT_FALSE(d.HasHash(*row("a")));
    EXPECT_TRUE(d.HasHash(*row("d")));
    d.RemoveFlagged({false, false});
    EXPECT_EQ(keys(d), (Keys{"c", "d"}));
}

// A batch stores as SetValue one by one does: duplicates inside the batch
// and of earlier rows keep the first one's place and take the later row,
// rows appended unprobed before it are found, and a store large enough for
// a mapped (huge-page) index finds and removes its rows as a small one.
TEST_F(RowStore, BatchesStoreAsOneByOne) {
    // Batches of 256 rows or fewer probe in their order; from 4096 rows on
    // a batch is filed in the order of its probes' places in the index.
    struct Case {
        size_t rows;
        size_t batchSize;
    };
    for (const auto [rows, batchSize] : {Case{700, 256}, Case{200000, 256}, Case{200000, 5000}, Case{200000, 70000}}) {
        SCOPED_TRACE(::testing::Message() << rows << " rows in batches of " << batchSize);
        OrderedDictionary batched;
        OrderedDictionary single;
        for (size_t i = 0; i < 50; ++i) {
            batched.AppendDistinct(row(std::string("a").append(std::to_string(i))));
            single.AppendDistinct(row(std::string("a").append(std::to_string(i))));
        }
        std::vector<TupleRef> batch;
        std::vector<uint64_t> hashes;
        bool giveHashes = false;
        const auto flush = [&] {
            // Every other batch comes with its rows' hashes, as the file
            // readers give them.
            hashes.clear();
            if (giveHashes) {
                for (const TupleRef& r : batch) hashes.push_back(r->Hash());
            }
            giveHashes = !giveHashes;
            batched.SetValues(batch, hashes);
            batch.clear();
        };
        for (size_t i = 0; i < rows; ++i) {
            // Repeats inside a batch (i % 7 == 0), of earlier batches and of
            // the unprobed rows.
            const size_t k = i % 7 == 0 ? i / 2 : i;
            const std::string key = i % 11 == 0 ? std::string("a").append(std::to_string(i % 50)) : std::to_string(k);
            TupleRef r = row(key);
            single.SetValue(r);
            batch.push_back(std::move(r));
            if (batch.size() == batchSize || (batchSize < 4096 && i % 997 == 0)) flush();
            if (i == rows / 2) {
                // A hole, and the counting tree made by a position past it,
                // which the following batches must extend.
                flush();
                batched.Remove(int64_t{10});
                single.Remove(int64_t{10});
                ASSERT_EQ(batched.Value(batched.Count() - 1).get(), single.Value(single.Count() - 1).get());
            }
        }
        flush();
        ASSERT_EQ(keys(batched), keys(single));
        for (int64_t p = 0; p < single.Count(); ++p) {
            // Both hold the same row object: the last one given of its value.
            ASSERT_EQ(batched.Value(p).get(), single.Value(p).get()) << p;
            ASSERT_EQ(batched.Lookup(*row(std::string(single.Value(p)->ValueAt(0)))), single.Value(p).get());
        }
        EXPECT_TRUE(batched.Discard(*row("3")));
        EXPECT_FALSE(batched.HasHash(*row("3")));
        EXPECT_TRUE(batched.HasHash(*row(std::to_string(rows - 1))));
        EXPECT_EQ(batched.Count(), single.Count() - 1);
    }
}

// A large index is faulted in with yields between slices, so a stop lands
// while it is made; the store is left as it was and takes rows afterwards.
TEST_F(RowStore, AStopLandsWhileALargeIndexIsMade) {
    OrderedDictionary d;
    d.Reserve(size_t{1} << 20);  // an index of 16 MiB
    std::atomic<bool> stop{true};
    {
        StopFlagScope scope(stop);
        EXPECT_THROW(d.SetValue(row("a")), RunStopped);
    }
    EXPECT_EQ(d.Count(), 0);
    d.SetValue(row("a"));
    d.SetValue(row("a"));
    EXPECT_EQ(d.Count(), 1);
    EXPECT_TRUE(d.HasHash(*row("a")));
}

// Removals that sweep the holes out keep the index, its entries given the
// rows' new slots (a large index is shrunk where it lies): every row left
// is found at its place, every row removed is not, and an equal row stored
// again keeps its place. Checked against removal one by one into a store
// whose index is made afresh, with rows appended unprobed behind the
// indexed ones, and for a store large enough for a mapped index.
TEST_F(RowStore, SweepsKeepEveryRowFound) {
    struct Case {
        size_t rows;
        size_t unprobed;  // rows appended without the probe after the index is made
    };
    for (const auto [rows, unprobed] : {Case{300, 0}, Case{300, 100}, Case{20000, 0}, Case{700000, 50}}) {
        SCOPED_TRACE(::testing::Message() << rows << " rows, " << unprobed << " unprobed");
        OrderedDictionary d;
        std::vector<TupleRef> all;
        for (size_t i = 0; i < rows + unprobed; ++i) all.push_back(row(std::to_string(i)));
        std::vector<TupleRef> filed(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(rows));
        d.SetValues(filed);  // takes the rows
        for (size_t i = rows; i < rows + unprobed; ++i) d.AppendDistinct(all[i]);
        // Three in four go, from the back, the unprobed rows among them: a
        // sweep past half and another past three quarters.
        std::vector<TupleRef> gone;
        std::vector<std::string> model;
        for (size_t i = 0; i < all.size(); ++i) {
            if (i % 4 != 1) gone.push_back(all[i]);
            else model.push_back(std::to_string(i));
        }
        EXPECT_EQ(d.DiscardEach(gone), gone.size());
        ASSERT_EQ(keys(d), model);
        for (size_t i = 0; i < all.size(); ++i) {
            const Tuple* found = d.Lookup(*row(std::to_string(i)));
            ASSERT_EQ(found, i % 4 == 1 ? all[i].get() : nullptr) << i;
        }
        EXPECT_EQ(d.DiscardEach(gone), 0u);
        d.SetValue(row(model.front()));
        d.SetValue(row("new"));
        model.push_back("new");
        EXPECT_EQ(keys(d), model);
        EXPECT_TRUE(d.Discard(*row(model[model.size() / 2])));
        EXPECT_FALSE(d.HasHash(*row(model[model.size() / 2])));
    }
}

// The index shrunk where it lies, with long runs of entries that wrap from
// the table's end round to its start and cross the middle (their tags
// chosen so): each entry is found under its new slot.
TEST_F(RowStore, AnIndexShrunkInPlaceFindsEveryEntry) {
    constexpr size_t kLive = 300000;  // in 1M entries, shrunk to 512K (4 MiB)
    RowIndex index;
    index.reserve(kLive * 2);
    std::vector<TupleRef> slots(kLive * 2);  // a row in every odd slot
    std::vector<uint64_t> hashes(kLive);
    std::mt19937_64 rng(99);
    for (size_t k = 0; k < kLive; ++k) {
        slots[2 * k + 1] = row(std::to_string(k));
        // Some probes start near the end of the table (their runs wrap
        // round to its start) or near the end of its first half (where the
        // shrunk table ends); the others anywhere.
        const uint64_t tag = k % 100 == 0   ? (uint64_t{1} << 20) - 1 - rng() % 4000
                             : k % 100 == 1 ? (uint64_t{1} << 19) - 1 - rng() % 4000
                                            : rng();
        hashes[k] = tag << 32 | (rng() & UINT32_MAX);
        index.insert(static_cast<uint32_t>(2 * k + 1), hashes[k]);
    }
    RowIndex::SlotShift shift;
    ASSERT_EQ(shift.count(slots, 0), kLive);
    index.renumber(shift);
    std::vector<TupleRef> swept;
    for (TupleRef& r : slots) {
        if (r) swept.push_back(r);
    }
    ASSERT_EQ(index.size(), kLive);
    for (size_t k = 0; k < kLive; ++k) ASSERT_EQ(index.find(*swept[k], hashes[k], swept), k) << k;
    EXPECT_EQ(index.find(*row("absent"), ~uint64_t{0}, swept), RowIndex::npos);
}

// A stop while a sweep moves a large index's entries leaves the store
// whole, without an index: the rows swept, every row left found once the
// index is made again.
TEST_F(RowStore, AStopWhileASweepMovesTheIndexLeavesTheStoreWhole) {
    constexpr size_t kRows = 1200000;  // an index of 16 MiB, shrunk to 8 MiB by the sweep
    OrderedDictionary d;
    std::vector<TupleRef> all;
    for (size_t i = 0; i < kRows; ++i) all.push_back(row(std::to_string(i)));
    std::vector<TupleRef> filed = all;
    d.SetValues(filed);  // takes the rows
    std::atomic<bool> stop{true};
    {
        StopFlagScope scope(stop);
        // Nothing yields before the sweep, at the removal that leaves
        // fewer rows than holes.
        EXPECT_THROW(d.DiscardEach(std::span(all).first(kRows * 3 / 4)), RunStopped);
    }
    const auto left = static_cast<size_t>(d.Count());
    ASSERT_LT(left, kRows / 2 + 1);
    // DiscardEach walks its keys from the last: the rows at the front stay.
    for (size_t i = 0; i < kRows; ++i) {
        const bool kept = i < kRows * 3 / 4 - (kRows - left) || i >= kRows * 3 / 4;
        ASSERT_EQ(d.Lookup(*row(std::to_string(i))), kept ? all[i].get() : nullptr) << i;
    }
    EXPECT_EQ(d.Value(int64_t{0}).get(), all[0].get());
    EXPECT_EQ(d.Value(d.Count() - 1).get(), all.back().get());
}

// A large row list grows in slices with a stop check between: a stop
// leaves it as it was, and it grows afterwards.
TEST_F(RowStore, AStopWhileALargeListGrowsLeavesItAsItWas) {
    OrderedDictionary d;
    Keys model;
    for (int i = 0; i < 300000; ++i) {
        model.push_back(std::to_string(i));
        d.AppendDistinct(row(model.back()));
    }
    std::atomic<bool> stop{true};
    {
        StopFlagScope scope(stop);
        EXPECT_THROW(d.Reserve(1000000), RunStopped);
    }
    ASSERT_EQ(keys(d), model);
    d.Reserve(1000000);
    d.SetValue(row("new"));
    model.push_back("new");
    ASSERT_EQ(keys(d), model);
    for (const std::string& k : model) ASSERT_TRUE(d.HasHash(*row(k))) << k;
}

// Dropping a large store must not hold up a run or its stop: its rows go
// to the freer's thread, whether the store is dropped normally, while an
// exception unwinds, emptied by RemoveAll or thinned by RemoveFlagged; a
// small store frees its rows on the spot.
TEST_F(RowStore, LargeStoresHandTheirRowsToTheFreer) {
    struct Stop {};
    const auto filled = [&](size_t rows) {
        OrderedDictionary d;
        for (size_t i = 0; i < rows; ++i) d.AppendDistinct(row(std::to_string(i)));
        return d;
    };
    TupleRef dropped, unwound, emptied, small;
    {
        OrderedDictionary d = filled(100000);
        dropped = d.Value(0);
    }
    try {
        OrderedDictionary d = filled(100000);
        unwound = d.Value(99999);
        throw Stop{};
    } catch (const Stop&) {
    }
    OrderedDictionary kept = filled(100000);
    emptied = kept.Value(5);
    kept.RemoveAll();
    EXPECT_EQ(kept.Count(), 0);
    {
        OrderedDictionary d = filled(10);
        small = d.Value(0);
    }
    EXPECT_EQ(small->useCount(), 1u) << "a small store frees at once";
    // Many rows removed at once go the same way; the others keep their order.
    OrderedDictionary selected = filled(100000);
    TupleRef removed = selected.Value(1);
    std::vector<bool> drop(100000);
    for (size_t i = 1; i < drop.size(); i += 2) drop[i] = true;
    selected.RemoveFlagged(drop);
    ASSERT_EQ(selected.Count(), 50000);
    EXPECT_EQ(selected.Value(1)->ValueAt(0), "2");
    EXPECT_EQ(selected.Lookup(*row("1")), nullptr);
    RowFreer::Drain();
    for (const TupleRef* r : {&dropped, &unwound, &emptied, &removed}) EXPECT_EQ((*r)->useCount(), 1u);
    // The emptied store takes rows again.
    kept.AppendDistinct(row("x"));
    EXPECT_EQ(kept.Count(), 1);
}

}  // namespace
}  // namespace vornic
