// Stores that share their row list with their clones: every change to one
// sharer, from every kind of starting list (plain, with holes and a counting
// tree, unindexed, borrowing from a list still shared or from one held by
// nobody else, large enough for the freer), leaves the other exactly as it
// was and gives what the same change gives a store of its own; so does
// every change to a store that holds its list alone. Row counts
// come out right afterwards (no row kept or released once too often); a
// stop while a large shared list is copied or thinned leaves both sharers
// as they were; and sharers dropped and changed on different threads at
// once keep the counts right (built with -fsanitize=thread this checks the
// handover).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "base/RunControl.h"
#include "relation/OrderedDictionary.h"
#include "relation/RowFreer.h"
#include "relation/RowList.h"

namespace vornic {
namespace {

// A store's keys in order: views into its rows, which the census below
// keeps alive as long as it lives (every row a store holds is made by it).
// Views, not copies: the large cases take the keys of 20,000 rows many
// times over.
using KeyViews = std::vector<std::string_view>;

// Makes rows over one header and keeps a handle on each, so that the test
// can count, once every store is gone, that no reference was lost or
// released twice. (A row released once too often may be freed and its
// memory given to a later row, which then counts right: the sanitizer build
// catches that one as a use after free.)
class RowCensus {
public:
    TupleRef row(const std::string& v) {
        TupleRef r = Tuple::Make(header_, {std::string_view(v)});
        made_.push_back(r);
        return r;
    }
    // A row to look up with, not counted.
    TupleRef probe(std::string_view v) const { return Tuple::Make(header_, {v}); }
    // Rows whose count is not 1 once only the census holds them.
    int miscounted() const {
        RowFreer::Drain();
        int wrong = 0;
        for (const TupleRef& r : made_) wrong += r->useCount() != 1 ? 1 : 0;
        return wrong;
    }

private:
    HeaderRef header_ = Header::Make({"k"});
    std::vector<TupleRef> made_;
};

// A row stored in d, found by its value: the same in stores with the same
// keys.
TupleRef middleRow(const OrderedDictionary& d, RowCensus& c);

KeyViews keysOf(const OrderedDictionary& d) {
    KeyViews out;
    out.reserve(static_cast<size_t>(d.Count()));
    for (const TupleRef& r : d) out.emplace_back(r->ValueAt(0));
    return out;
}

std::vector<const Tuple*> pointersOf(const OrderedDictionary& d) {
    std::vector<const Tuple*> out;
    out.reserve(static_cast<size_t>(d.Count()));
    for (const TupleRef& r : d) out.push_back(r.get());
    return out;
}

// Everything a store answers agrees with keys: the walk, every position,
// every lookup, and an absent row is not found.
void expectStoreHolds(const OrderedDictionary& d, const KeyViews& keys, RowCensus& census, const std::string& what) {
    ASSERT_EQ(keysOf(d), keys) << what;
    ASSERT_EQ(d.Count(), static_cast<int64_t>(keys.size())) << what;
    for (size_t i = 0; i < keys.size(); ++i) {
        const TupleRef at = d.Value(static_cast<int64_t>(i));
        ASSERT_EQ(at->ValueAt(0), keys[i]) << what << " position " << i;
        ASSERT_EQ(d.Lookup(*census.probe(keys[i])), at.get()) << what << ' ' << keys[i];
    }
    ASSERT_EQ(d.Lookup(*census.probe("absent")), nullptr) << what;
}

struct Start {
    const char* name;
    // keep: where a start puts stores that must outlive the one it makes.
    std::function<OrderedDictionary(RowCensus&, size_t, std::vector<OrderedDictionary>& keep)> make;
};

struct Change {
    const char* name;
    std::function<void(OrderedDictionary&, RowCensus&)> apply;
};

OrderedDictionary plain(RowCensus& c, size_t n) {
    OrderedDictionary d;
    for (size_t i = 0; i < n; ++i) d.SetValue(c.row("r" + std::to_string(i)));
    return d;
}

// A store that borrows its rows from a list whose other holder is gone.
OrderedDictionary lonely(RowCensus& c, size_t n) {
    OrderedDictionary d;
    {
        const OrderedDictionary original = plain(c, n);
        d = original.Clone();
        std::vector<bool> drop(static_cast<size_t>(d.Count()));
        for (size_t i = 1; i < drop.size(); i += 4) drop[i] = true;
        d.RemoveFlagged(drop);
    }
    d.OrderPairs = {"k Z"};
    d.Order();
    return d;
}

const Start kStarts[] = {
    {"plain", [](RowCensus& c, size_t n, std::vector<OrderedDictionary>&) { return plain(c, n); }},
    {"holes and a counting tree",
     [](RowCensus& c, size_t n, std::vector<OrderedDictionary>&) {
         OrderedDictionary d = plain(c, n);
         for (int64_t p = d.Count() - 2; p > 0; p -= 5) d.Remove(p);
         (void)d.Value(d.Count() - 1);  // positional access past a hole builds the tree
         return d;
     }},
    {"unindexed",
     [](RowCensus& c, size_t n, std::vector<OrderedDictionary>&) {
         OrderedDictionary d;
         for (size_t i = 0; i < n; ++i) d.AppendDistinct(c.row("r" + std::to_string(i)));
         return d;
     }},
    {"borrowing from a list still shared",
     [](RowCensus& c, size_t n, std::vector<OrderedDictionary>& keep) {
         keep.push_back(plain(c, n));
         OrderedDictionary d = keep.back().Clone();
         std::vector<bool> drop(static_cast<size_t>(d.Count()));
         for (size_t i = 0; i < drop.size(); i += 4) drop[i] = true;
         d.RemoveFlagged(drop);
         return d;
     }},
    {"borrowing from a list held by nobody else",
     [](RowCensus& c, size_t n, std::vector<OrderedDictionary>&) { return lonely(c, n); }},
};

TupleRef middleRow(const OrderedDictionary& d, RowCensus& c) {
    return c.row(std::string(d.Value(d.Count() / 2)->ValueAt(0)));
}

std::vector<bool> everyThird(const OrderedDictionary& d, size_t offset) {
    std::vector<bool> drop(static_cast<size_t>(d.Count()));
    for (size_t i = offset; i < drop.size(); i += 3) drop[i] = true;
    return drop;
}

const Change kChanges[] = {
    {"SetValue of a new row", [](OrderedDictionary& d, RowCensus& c) { d.SetValue(c.row("new")); }},
    {"SetValue of a stored row", [](OrderedDictionary& d, RowCensus& c) { d.SetValue(middleRow(d, c)); }},
    {"SetValues",
     [](OrderedDictionary& d, RowCensus& c) {
         std::vector<TupleRef> batch{c.row("n1"), middleRow(d, c), c.row("n2"), c.row("n1")};
         d.SetValues(batch);
     }},
    {"AppendDistinct", [](OrderedDictionary& d, RowCensus& c) { d.AppendDistinct(c.row("new")); }},
    {"Remove by row", [](OrderedDictionary& d, RowCensus& c) { d.Remove(*middleRow(d, c)); }},
    {"Remove the first position", [](OrderedDictionary& d, RowCensus&) { d.Remove(int64_t{0}); }},
    {"Remove the last position", [](OrderedDictionary& d, RowCensus&) { d.Remove(d.Count() - 1); }},
    {"Discard", [](OrderedDictionary& d, RowCensus& c) { EXPECT_TRUE(d.Discard(*middleRow(d, c))); }},
    {"Discard of an absent row", [](OrderedDictionary& d, RowCensus& c) { d.Discard(*c.row("absent")); }},
    {"RemoveFlagged", [](OrderedDictionary& d, RowCensus&) { d.RemoveFlagged(everyThird(d, 1)); }},
    {"RemoveFlagged of nothing",
     [](OrderedDictionary& d, RowCensus&) { d.RemoveFlagged(std::vector<bool>(static_cast<size_t>(d.Count()))); }},
    {"RemoveFlagged of everything",
     [](OrderedDictionary& d, RowCensus&) {
         d.RemoveFlagged(std::vector<bool>(static_cast<size_t>(d.Count()), true));
     }},
    {"KeepRun of a short run", [](OrderedDictionary& d, RowCensus&) { d.KeepRun(1, 4); }},
    {"KeepRun of a long run", [](OrderedDictionary& d, RowCensus&) { d.KeepRun(1, d.Count() - 1); }},
    {"KeepRun of no row", [](OrderedDictionary& d, RowCensus&) { d.KeepRun(2, 2); }},
    {"Order",
     [](OrderedDictionary& d, RowCensus&) {
         d.OrderPairs = {"k Z"};
         d.Order();
     }},
    {"RemoveAll then SetValue",
     [](OrderedDictionary& d, RowCensus& c) {
         d.RemoveAll();
         d.SetValue(c.row("r1"));
     }},
    {"Reserve then AppendDistinct",
     [](OrderedDictionary& d, RowCensus& c) {
         d.Reserve(static_cast<size_t>(d.Count()) + 100);
         for (int i = 0; i < 3; ++i) d.AppendDistinct(c.row("a" + std::to_string(i)));
     }},
    {"walk removing every other row",
     [](OrderedDictionary& d, RowCensus&) {
         bool odd = false;
         for (OrderedDictionaryEntry it = d.GetIterator(); it.MoveNext();) {
             if ((odd = !odd)) it.Remove();
         }
     }},
    {"removals past the sweep",
     [](OrderedDictionary& d, RowCensus&) {
         while (d.Count() > 3) d.Remove(d.Count() / 2);
     }},
    {"RemoveFlagged, then a new row, then Order",
     [](OrderedDictionary& d, RowCensus& c) {
         d.RemoveFlagged(everyThird(d, 0));
         d.SetValue(c.row("new"));
         d.OrderPairs = {"k"};
         d.Order();
     }},
    {"moved out and back",
     [](OrderedDictionary& d, RowCensus& c) {
         OrderedDictionary taken = std::move(d);
         taken.SetValue(c.row("new"));
         d = std::move(taken);
     }},
    {"a clone of the clone changed, then dropped",
     [](OrderedDictionary& d, RowCensus& c) {
         OrderedDictionary again = d.Clone();
         again.Remove(int64_t{0});
         d.SetValue(c.row("new"));
     }},
};

// Which store a change is made to: the original or its clone while they
// share, or the original once its clone is gone (a list of its own, or a
// borrowing list it alone holds, changed in place).
enum class Sharer { Original, Clone, Alone };
const char* const kSharerNames[] = {"original changed", "clone changed", "changed alone"};

// The store a change is checked against: the same rows in a list of its own.
OrderedDictionary ownCopy(const OrderedDictionary& d) {
    OrderedDictionary copy;
    for (const TupleRef& r : d) copy.SetValue(r);
    return copy;
}

// One start, change and sharer at one size: the change made to a store and
// to the same rows in a list of its own, both sharers checked, then the
// other changed in turn.
void expectChangeLeavesTheOtherAlone(const Start& start, const Change& change, const Sharer sharer, const size_t rows) {
    const std::string what = std::string(start.name) + " / " + change.name + " / " +
                             kSharerNames[static_cast<int>(sharer)] + " / " + std::to_string(rows);
    // A census of each case's own, counted once the case's stores
    // are gone: a miscount names its case, and the rows of the
    // hundreds of cases before it are not all kept alive at once.
    RowCensus census;
    {
        std::vector<OrderedDictionary> keep;
        OrderedDictionary original = start.make(census, rows, keep);
        OrderedDictionary clone = original.Clone();
        ASSERT_TRUE(original.SharesRows()) << what;
        if (sharer == Sharer::Alone) clone = OrderedDictionary();
        OrderedDictionary& changed = sharer == Sharer::Clone ? clone : original;
        const OrderedDictionary& other = sharer == Sharer::Clone ? original : clone;
        const KeyViews otherKeys = keysOf(other);
        const std::vector<const Tuple*> otherRows = pointersOf(other);

        OrderedDictionary expected = ownCopy(changed);
        change.apply(expected, census);
        change.apply(changed, census);

        const KeyViews changedKeys = keysOf(expected);
        expectStoreHolds(changed, changedKeys, census, what + " (changed)");
        expectStoreHolds(other, otherKeys, census, what + " (other)");
        ASSERT_EQ(pointersOf(other), otherRows) << what;
        // And back: the other changed now leaves the changed one alone.
        OrderedDictionary& second = sharer == Sharer::Clone ? original : clone;
        second.SetValue(census.row("second"));
        second.Remove(int64_t{0});
        expectStoreHolds(changed, changedKeys, census, what + " (after the other changed)");
    }
    ASSERT_EQ(census.miscounted(), 0) << what;
}

const Sharer kSharers[] = {Sharer::Original, Sharer::Clone, Sharer::Alone};

// Every start, change and sharer over a few rows.
TEST(SharedRows, AChangeToOneSharerLeavesTheOtherAsItWas) {
    for (const Start& start : kStarts) {
        for (const Change& change : kChanges) {
            for (const Sharer sharer : kSharers) {
                expectChangeLeavesTheOtherAlone(start, change, sharer, 40);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// The same over a list large enough that the changes which drop many of its
// rows hand them to the freer (more than its 16,384). A test for each start
// and sharer, every change in each: the whole table in one test took a
// minute and a half under the sanitizers.
class LargeSharedRows : public ::testing::TestWithParam<std::tuple<size_t, Sharer>> {};

TEST_P(LargeSharedRows, AChangeToOneSharerLeavesTheOtherAsItWas) {
    const auto [start, sharer] = GetParam();
    for (const Change& change : kChanges) {
        expectChangeLeavesTheOtherAlone(kStarts[start], change, sharer, 20000);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(EachStartAndSharer, LargeSharedRows,
                         ::testing::Combine(::testing::Range(size_t{0}, std::size(kStarts)),
                                            ::testing::ValuesIn(kSharers)),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, Sharer>>& info) {
                             std::string name = std::string(kStarts[std::get<0>(info.param)].name) + " " +
                                                kSharerNames[static_cast<int>(std::get<1>(info.param))];
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// A few rows kept from a shared list are counted rather than borrowed: once
// the other holders are gone, the rows not kept are freed. Most rows kept
// are borrowed and keep the list they came from alive until they go.
TEST(SharedRows, AFewRowsKeptFromASharedListDoNotKeepTheRestAlive) {
    RowCensus census;
    OrderedDictionary few, most;
    {
        const OrderedDictionary original = plain(census, 20000);
        few = original.Clone();
        few.KeepRun(5, 15);
        most = original.Clone();
        most.RemoveFlagged(everyThird(most, 0));
    }
    EXPECT_EQ(census.miscounted(), 20000) << "every row still held by the list most borrows from";
    most = OrderedDictionary();
    EXPECT_EQ(census.miscounted(), 10) << "only the rows kept by few";
    EXPECT_EQ(keysOf(few), (KeyViews{"r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14"}));
    few = OrderedDictionary();
    EXPECT_EQ(census.miscounted(), 0);
}

// A stop while a large shared list is copied for a change, or while a large
// borrowing list takes its counts, leaves the store as it was; the change
// goes through afterwards.
TEST(SharedRows, AStopWhileALargeListIsCopiedLeavesBothStoresAlone) {
    RowCensus census;
    {
        OrderedDictionary original = plain(census, 200000);
        OrderedDictionary clone = original.Clone();
        OrderedDictionary borrowing = original.Clone();
        borrowing.RemoveFlagged(everyThird(borrowing, 0));
        OrderedDictionary alone = lonely(census, 200000);
        const KeyViews before = keysOf(clone), borrowedBefore = keysOf(borrowing), aloneBefore = keysOf(alone);
        std::atomic<bool> stop{true};
        for (OrderedDictionary* d : {&clone, &borrowing, &alone}) {
            StopFlagScope scope(stop);
            EXPECT_THROW(d->SetValue(census.row("new")), RunStopped);
        }
        // (Compared as a whole: a failure would print 200,000 keys.)
        EXPECT_TRUE(keysOf(clone) == before);
        EXPECT_TRUE(keysOf(borrowing) == borrowedBefore);
        EXPECT_TRUE(keysOf(alone) == aloneBefore);
        EXPECT_TRUE(keysOf(original) == before);
        EXPECT_TRUE(clone.SharesRows());
        for (OrderedDictionary* d : {&clone, &borrowing, &alone}) {
            const int64_t n = d->Count();
            d->SetValue(census.row("new"));
            EXPECT_EQ(d->Count(), n + 1);
            EXPECT_EQ(d->Value(n)->ValueAt(0), "new");
        }
        EXPECT_TRUE(keysOf(original) == before);
    }
    EXPECT_EQ(census.miscounted(), 0);
}

// The changes that take part of a large shared list into a list of the
// store's own (a select's rows, a limit's run, one row removed) check for a
// stop on the way: a stop leaves the store and its sharer as they were,
// lookups included, and the same change goes through afterwards.
TEST(SharedRows, AStopWhileALargeSharedListIsThinnedLeavesItAsItWas) {
    constexpr size_t kRows = 200000;  // several times the rows between two stop checks
    const auto dropEvery = [](const OrderedDictionary& d, size_t step) {
        std::vector<bool> drop(static_cast<size_t>(d.Count()));
        for (size_t i = 0; i < drop.size(); i += step) drop[i] = true;
        return drop;
    };
    const Change thinnings[] = {
        // Most rows kept: the new list borrows them.
        {"RemoveFlagged of every tenth row",
         [&](OrderedDictionary& d, RowCensus&) { d.RemoveFlagged(dropEvery(d, 10)); }},
        // Few rows kept: the new list counts each.
        {"RemoveFlagged keeping every tenth row",
         [&](OrderedDictionary& d, RowCensus&) {
             std::vector<bool> drop = dropEvery(d, 10);
             drop.flip();
             d.RemoveFlagged(drop);
         }},
        {"KeepRun of a long run", [](OrderedDictionary& d, RowCensus&) { d.KeepRun(1, d.Count() - 1); }},
        {"Remove a position", [](OrderedDictionary& d, RowCensus&) { d.Remove(d.Count() / 2); }},
    };
    RowCensus census;
    {
        const OrderedDictionary original = plain(census, kRows);
        const KeyViews before = keysOf(original);
        for (const Change& change : thinnings) {
            OrderedDictionary clone = original.Clone();
            std::atomic<bool> stop{true};
            {
                StopFlagScope scope(stop);
                EXPECT_THROW(change.apply(clone, census), RunStopped) << change.name;
            }
            EXPECT_TRUE(clone.SharesRows()) << change.name;
            EXPECT_TRUE(keysOf(clone) == before) << change.name;  // (not printed: 200,000 keys)
            expectStoreHolds(clone, before, census, change.name);
            change.apply(clone, census);
            OrderedDictionary expected = ownCopy(original);
            change.apply(expected, census);
            EXPECT_TRUE(keysOf(clone) == keysOf(expected)) << change.name;
            EXPECT_TRUE(keysOf(original) == before) << change.name;
        }
    }
    EXPECT_EQ(census.miscounted(), 0);
}

// A stop while a large list is put in a new order leaves it as it was,
// whether it owns its rows or borrows them and whether another holder
// shares it; the same order goes through afterwards, the sharer never
// sees it, and the counts come out right.
TEST(SharedRows, AStopWhileALargeListIsReorderedLeavesItAsItWas) {
    const auto pointers = [](const RowList& l) {
        std::vector<const Tuple*> out;
        for (const TupleRef& r : l.rows()) out.push_back(r.get());
        return out;
    };
    RowCensus census;
    {
        constexpr size_t kRows = 150000;  // more than the rows between two stop checks
        std::vector<RowList> lists(4);
        for (size_t i = 0; i < kRows; ++i) {
            const TupleRef row = census.row(std::to_string(i));
            for (RowList& l : lists) l.Append(row);
        }
        // lists[0] owns its rows alone, lists[1] shares them with sharer1;
        // lists[2] and [3] borrow all but every tenth from a list of their
        // own (shared by keeper2/keeper3), [3] shared again by sharer3.
        const RowList sharer1 = lists[1].Share();
        const RowList keeper2 = lists[2].Share();
        const RowList keeper3 = lists[3].Share();
        std::vector<uint64_t> everyTenth((kRows + 63) / 64);
        for (size_t i = 0; i < kRows; i += 10) everyTenth[i / 64] |= uint64_t{1} << (i % 64);
        lists[2].RemoveFlagged(everyTenth, kRows);
        lists[3].RemoveFlagged(everyTenth, kRows);
        ASSERT_FALSE(lists[2].owning());
        const RowList sharer3 = lists[3].Share();
        const std::vector<const Tuple*> sharer1Before = pointers(sharer1), sharer3Before = pointers(sharer3);

        std::atomic<bool> stop{true};
        for (RowList& l : lists) {
            const std::vector<const Tuple*> before = pointers(l);
            std::vector<uint32_t> order(before.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>((i * 7919) % order.size());
            {
                StopFlagScope scope(stop);
                EXPECT_THROW(l.Permute(order), RunStopped);
            }
            EXPECT_TRUE(pointers(l) == before);
            l.Permute(order);
            std::vector<const Tuple*> expected(before.size());
            for (size_t i = 0; i < order.size(); ++i) expected[i] = before[order[i]];
            EXPECT_TRUE(pointers(l) == expected);
        }
        EXPECT_TRUE(pointers(sharer1) == sharer1Before);
        EXPECT_TRUE(pointers(sharer3) == sharer3Before);
    }
    EXPECT_EQ(census.miscounted(), 0);
}

// The read cache's pattern across threads: clones of one large store are
// read, thinned and dropped on threads of their own while the original is
// changed and dropped on this one; the lists of the last holders go to the
// freer's thread.
TEST(SharedRows, SharersDroppedOnOtherThreadsKeepTheCountsRight) {
    RowCensus census;
    {
        OrderedDictionary original = plain(census, 40000);
        for (int round = 0; round < 6; ++round) {
            std::vector<std::thread> threads;
            std::atomic<int> wrong{0};
            for (int t = 0; t < 4; ++t) {
                threads.emplace_back([clone = original.Clone(), t, &wrong]() mutable {
                    const int64_t n = clone.Count();
                    if (t % 2 == 0) {
                        std::vector<bool> drop(static_cast<size_t>(n));
                        for (size_t i = static_cast<size_t>(t); i < drop.size(); i += 2) drop[i] = true;
                        clone.RemoveFlagged(drop);
                        if (clone.Count() != n - std::count(drop.begin(), drop.end(), true)) ++wrong;
                    }
                    int64_t seen = 0;
                    for (const TupleRef& r : clone) seen += r->ValueAt(0).empty() ? 0 : 1;
                    if (seen != clone.Count()) ++wrong;
                });
            }
            // Meanwhile this thread changes its own store: it must copy, or
            // take the list over once every clone has let go.
            original.SetValue(census.row("round" + std::to_string(round)));
            original.RemoveFlagged(everyThird(original, static_cast<size_t>(round % 3)));
            for (std::thread& t : threads) t.join();
            EXPECT_EQ(wrong.load(), 0) << round;
            if (round % 2 == 1) original = original.Clone();  // the last holder changes hands
        }
    }
    EXPECT_EQ(census.miscounted(), 0);
}

}  // namespace
}  // namespace vornic
