// Filling a store in bulk (RowLoader) against SetValue one row at a time:
// the same rows in the same order, repeats dropped alike, the index built
// when first needed; a loader left unfinished or stopped empties the store.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <unordered_map>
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
        SCOPED_TRACE(testing::Message() << count << " rows, " << expected << " expected");
        std::vector<TupleRef> rows;
        for (size_t i = 0; i < count; ++i) {
            const size_t k = i % 7 == 0 ? i / 2 : i % 5 == 1 ? i - 1 : i;
            rows.push_back(row(i % 11 == 0 ? std::string("a").append(std::to_string(i % 50)) : std::to_string(k)));
        }
        loadsAsOneByOne(rows, expected);
    }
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
