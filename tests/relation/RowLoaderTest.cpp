// Filling a store in bulk (RowLoader) against SetValue one row at a time:
// the same rows in the same order, repeats dropped alike, the index built
// when first needed (from the load's entries while no change moved the
// rows); a loader left unfinished or stopped empties the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/RunControl.h"
#include "relation/RowLoader.h"

namespace vornic {
namespace {

class RowLoaderTest : public ::testing::Test {
protected:
    TupleRef row(std::string_view v) const { return Tuple::Make(header_, {v}); }

    // Loads rows through a loader told to expect `expected` of them, every
    // other one with its hash (as the CSV reader gives them), and checks
    // the store against SetValue of each in turn.
    void loadsAsOneByOne(const std::vector<TupleRef>& rows, size_t expected) {
        OrderedDictionary loaded;
        OrderedDictionary single;
        {
            RowLoader loader(loaded, expected);
            for (size_t i = 0; i < rows.size(); ++i) {
                single.SetValue(rows[i]);
                if (i % 2 == 0) loader.add(rows[i], rows[i]->Hash());
                else loader.add(rows[i]);
            }
            loader.finish();
        }
        ASSERT_EQ(loaded.Count(), single.Count());
        for (int64_t p = 0; p < single.Count(); ++p) {
            // The same row object: the last one given of its value.
            ASSERT_EQ(loaded.Value(p).get(), single.Value(p).get()) << p;
        }
        // The index, built on the first lookup, finds every row.
        for (int64_t p = 0; p < single.Count(); ++p) {
            ASSERT_EQ(loaded.Lookup(*row(std::string(single.Value(p)->ValueAt(0)))), single.Value(p).get()) << p;
        }
        EXPECT_FALSE(loaded.HasHash(*row("absent")));
        if (single.Count() > 0) {
            const TupleRef again = row(std::string(single.Value(0)->ValueAt(0)));
            loaded.SetValue(again);
            EXPECT_EQ(loaded.Value(0).get(), again.get());
            EXPECT_EQ(loaded.Count(), single.Count());
        }
        loaded.SetValue(row("new"));
        EXPECT_EQ(loaded.Count(), single.Count() + 1);
    }

    HeaderRef header_ = Header::Make({"k"});
};

// Repeats next to each other, far apart, of a few values many times over,
// with as many rows as expected, more (further blocks) and fewer; a large
// load spreads over many groups.
TEST_F(RowLoaderTest, LoadsAsSetValueOneByOne) {
    struct Case {
        size_t rows;
        size_t expected;
    };
    for (const auto [count, expected] :
         {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3000, 3000}, Case{200000, 200000}, Case{200000, 5000},
          Case{200000, 0}, Case{70000, 1000000}}) {
        SCOPED_TRACE(::testing::Message() << count << " rows, " << expected << " expected");
        std::vector<TupleRef> rows;
        for (size_t i = 0; i < count; ++i) {
            const size_t k = i % 7 == 0 ? i / 2 : i % 5 == 1 ? i - 1 : i;
            rows.push_back(row(i % 11 == 0 ? std::string("a").append(std::to_string(i % 50)) : std::to_string(k)));
        }
        loadsAsOneByOne(rows, expected);
    }
    // One row over and over, another between.
    std::vector<TupleRef> rows;
    for (size_t i = 0; i < 100000; ++i) rows.push_back(row(i % 1000 == 999 ? "other" : "same"));
    loadsAsOneByOne(rows, rows.size());
}

// Rows that differ though their hashes share the upper half (the tag the
// groups and the search go by) are both kept; a repeat of either is
// dropped. Found by trying values until two such rows turn up.
TEST_F(RowLoaderTest, DistinctRowsOfOneTagAreBothKept) {
    std::unordered_map<uint32_t, std::string> seen;
    std::string first;
    std::string second;
    for (size_t i = 0; second.empty(); ++i) {
        std::string v = "v" + std::to_string(i);
        const auto tag = static_cast<uint32_t>(row(v)->Hash() >> 32);
        const auto [at, added] = seen.emplace(tag, v);
        if (!added) {
            first = at->second;
            second = std::move(v);
        }
    }
    std::vector<TupleRef> rows;
    for (const std::string& v : std::vector<std::string>{first, "x", second, first, "y", second, second, first}) {
        rows.push_back(row(v));
    }
    loadsAsOneByOne(rows, rows.size());
}

// A loader dropped before it is finished (an error or a stop on the way)
// leaves the store empty and usable; so does a stop while it looks for
// repeats.
TEST_F(RowLoaderTest, AnUnfinishedLoadLeavesTheStoreEmpty) {
    for (const bool stopInFinish : {false, true}) {
        OrderedDictionary d;
        d.Reserve(100000);
        {
            RowLoader loader(d, 100000);
            for (size_t i = 0; i < 100000; ++i) loader.add(row(std::to_string(i % 60000)));
            if (stopInFinish) {
                std::atomic<bool> stop{true};
                StopFlagScope scope(stop);
                EXPECT_THROW(loader.finish(), RunStopped);
            }
        }
        EXPECT_EQ(d.Count(), 0);
        EXPECT_FALSE(d.HasHash(*row("5")));
        d.SetValue(row("5"));
        d.SetValue(row("5"));
        EXPECT_EQ(d.Count(), 1);
    }
}

// Loaded without repeats, a store keeps the rows' entries and makes its
// index from them on the first lookup; a change before that lookup either
// leaves them right (a row removed by position is a hole they skip, rows
// appended are filed after them) or moves the rows and drops them (the
// index is then made by hashing the rows). A stop while the index is made
// from them leaves no index, and the next lookup makes it whole.
TEST_F(RowLoaderTest, TheIndexIsMadeFromALoadsEntries) {
    constexpr int kRows = 60000;
    struct Change {
        const char* name;
        std::function<void(OrderedDictionary&, std::vector<std::string>&)> apply;
    };
    const Change changes[] = {
        {"none", [](OrderedDictionary&, std::vector<std::string>&) {}},
        {"removed by position",
         [](OrderedDictionary& d, std::vector<std::string>& model) {
             for (const int p : {59999, 30000, 5, 0}) {
                 d.Remove(int64_t{p});
                 model.erase(model.begin() + p);
             }
         }},
        {"appended",
         [this](OrderedDictionary& d, std::vector<std::string>& model) {
             for (int i = 0; i < 5000; ++i) {
                 model.push_back("more" + std::to_string(i));
                 d.AppendDistinct(row(model.back()));
             }
         }},
        {"cloned",
         [](OrderedDictionary& d, std::vector<std::string>&) {
             const OrderedDictionary copy = d.Clone();
             d = copy.Clone();
         }},
        {"flagged",
         [](OrderedDictionary& d, std::vector<std::string>& model) {
             std::vector<bool> drop(model.size());
             std::vector<std::string> kept;
             for (size_t i = 0; i < drop.size(); ++i) {
                 drop[i] = i % 3 == 0;
                 if (!drop[i]) kept.push_back(model[i]);
             }
             d.RemoveFlagged(drop);
             model = kept;
         }},
        {"ordered",
         [](OrderedDictionary& d, std::vector<std::string>& model) {
             d.OrderPairs = {"k Z"};
             d.Order();
             std::sort(model.begin(), model.end(), std::greater<>());
         }},
        {"stopped while indexed",
         [this](OrderedDictionary& d, std::vector<std::string>&) {
             std::atomic<bool> stop{true};
             StopFlagScope scope(stop);
             EXPECT_THROW((void)d.HasHash(*row("7")), RunStopped);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        OrderedDictionary d;
        std::vector<std::string> model;
        {
            RowLoader loader(d, kRows);
            for (int i = 0; i < kRows; ++i) {
                model.push_back(std::to_string(i));
                loader.add(row(model.back()));
            }
            loader.finish();
        }
        change.apply(d, model);
        ASSERT_EQ(d.Count(), static_cast<int64_t>(model.size()));
        for (size_t p = 0; p < model.size(); ++p) {
            ASSERT_EQ(d.Lookup(*row(model[p])), d.Value(static_cast<int64_t>(p)).get()) << p;
        }
        const std::unordered_set<std::string> held(model.begin(), model.end());
        for (int i = 0; i < kRows; ++i) {
            const std::string v = std::to_string(i);
            ASSERT_EQ(d.HasHash(*row(v)), held.count(v) == 1) << v;
        }
        d.SetValue(row(model[model.size() / 2]));
        EXPECT_EQ(d.Count(), static_cast<int64_t>(model.size()));
        // Every row goes again through its entry: no entry is left twice.
        for (const std::string& v : model) {
            ASSERT_TRUE(d.Discard(*row(v))) << v;
            ASSERT_FALSE(d.HasHash(*row(v))) << v;
        }
        EXPECT_EQ(d.Count(), 0);
    }
}

// A store left without an index is indexed on its first lookup, in parts
// with a yield between: a stop there keeps what was filed, and the next
// lookup files the rest.
TEST_F(RowLoaderTest, AStopWhileTheIndexIsBuiltKeepsItWhole) {
    OrderedDictionary d;
    {
        RowLoader loader(d, 50000);
        for (size_t i = 0; i < 50000; ++i) loader.add(row(std::to_string(i)));
        loader.finish();
    }
    {
        std::atomic<bool> stop{true};
        StopFlagScope scope(stop);
        EXPECT_THROW((void)d.HasHash(*row("49999")), RunStopped);
    }
    for (size_t i = 0; i < 50000; i += 7) ASSERT_TRUE(d.HasHash(*row(std::to_string(i)))) << i;
    d.SetValue(row("123"));
    d.SetValue(row("50000"));
    EXPECT_EQ(d.Count(), 50001);
    EXPECT_EQ(d.Value(123)->ValueAt(0), "123");
}

}  // namespace
}  // namespace vornic
