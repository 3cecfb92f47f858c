// The changed-line list: merges and splits from worked examples, and a
// randomized check against a plain set of line numbers.
#include "editor/highlight/ModifiedLineRangeManager.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace vornic::editor {
namespace {

using Lines = std::vector<std::pair<int64_t, int64_t>>;  // first, last (both included)

// Ranges are half-open, so the last line is one below EndOffset: a range at 5 of length 2 comes
// out as {5, 6}.
Lines shape(const ModifiedLineRangeManager& list) {
    Lines out;
    for (const DataRange& r : list.ranges()) out.emplace_back(r.Offset(), r.EndOffset() - 1);
    return out;
}

// Goes through AddRange, so fixture ranges that overlap or touch would be merged before the test
// begins. {5, 9} becomes a start of 5 and a count of 5.
void add(ModifiedLineRangeManager& list, const Lines& ranges) {
    for (auto [first, last] : ranges) list.AddRange(first, last - first + 1);
}

// before and after give first and last line, both included, whereas first and count are passed to
// AddRange as they stand.
struct AddCase {
    const char* name;
    Lines before;
    int64_t first, count;
    Lines after;
};

TEST(ModifiedLineRangeManagerTest, AddRangeMergesWhatOverlapsOrTouches) {
    const AddCase cases[] = {
        {"count 0 adds nothing", {{1, 2}}, 5, 0, {{1, 2}}},
        {"negative count adds nothing", {}, 5, -3, {}},
        {"into an empty list", {}, 5, 1, {{5, 5}}},
        {"touching the end widens", {{5, 5}}, 6, 2, {{5, 7}}},
        {"apart in front", {{5, 7}}, 3, 1, {{3, 3}, {5, 7}}},
        {"bridging two ranges", {{3, 3}, {5, 7}}, 4, 1, {{3, 7}}},
        {"swallows inner, absorbs touching", {{0, 1}, {4, 5}, {8, 8}, {10, 11}}, 1, 9, {{0, 11}}},
        {"absorbs overlapping, leaves far", {{0, 1}, {10, 11}, {20, 21}}, 1, 10, {{0, 11}, {20, 21}}},
        {"moves a start", {{5, 9}}, 2, 3, {{2, 9}}},
        {"inside changes nothing", {{5, 9}}, 6, 2, {{5, 9}}},
        {"covers everything", {{2, 3}, {6, 7}}, 0, 20, {{0, 19}}},
        {"touching a start from before", {{5, 9}}, 3, 2, {{3, 9}}},
        {"appended after", {{5, 9}}, 11, 1, {{5, 9}, {11, 11}}},
    };
    for (const AddCase& c : cases) {
        ModifiedLineRangeManager list;
        add(list, c.before);
        list.AddRange(c.first, c.count);
        EXPECT_EQ(shape(list), c.after) << c.name;
    }
}

TEST(ModifiedLineRangeManagerTest, RemoveLineCutsSplitsAndDrops) {
    ModifiedLineRangeManager list;
    add(list, {{2, 2}, {5, 9}});
    EXPECT_FALSE(list.RemoveLine(3));
    EXPECT_FALSE(list.RemoveLine(10));
    EXPECT_EQ(shape(list), (Lines{{2, 2}, {5, 9}}));
    EXPECT_TRUE(list.RemoveLine(2));  // the only line of a range
    EXPECT_EQ(shape(list), (Lines{{5, 9}}));
    EXPECT_TRUE(list.RemoveLine(7));  // a middle line splits
    EXPECT_EQ(shape(list), (Lines{{5, 6}, {8, 9}}));
    // Removing the first or last line of a longer range shortens it without a split, so two ranges
    // remain.
    EXPECT_TRUE(list.RemoveLine(5));
    EXPECT_TRUE(list.RemoveLine(9));
    EXPECT_EQ(shape(list), (Lines{{6, 6}, {8, 8}}));
    EXPECT_EQ(list.RangeCount(), 2);
}

TEST(ModifiedLineRangeManagerTest, RemoveNextLineHandsOutLowestFirst) {
    ModifiedLineRangeManager list;
    int64_t line = 42;
    // An empty list returns false and must not write to the out parameter, hence the marker value
    // 42.
    EXPECT_FALSE(list.RemoveNextLine(line));
    EXPECT_EQ(line, 42);
    add(list, {{3, 4}, {8, 8}});
    std::vector<int64_t> got;
    while (list.RemoveNextLine(line)) {
        got.push_back(line);
        if (line == 4) list.AddRange(6, 1);  // below the next one: comes out next
    }
    EXPECT_EQ(got, (std::vector<int64_t>{3, 4, 6, 8}));
    list.AddRange(1, 3);
    list.Clear();
    EXPECT_EQ(list.RangeCount(), 0);
    EXPECT_FALSE(list.RemoveNextLine(line));
}

// Random adds and removes; after each step the list holds exactly the lines
// of a set, in ranges that are sorted, non-empty and neither overlap nor
// touch.
TEST(ModifiedLineRangeManagerTest, RandomizedAgainstASet) {
    // The fixed seed makes a failure repeatable from the round and step in its message.
    std::mt19937_64 rng(20261212);
    for (int round = 0; round < 40; ++round) {
        ModifiedLineRangeManager list;
        std::set<int64_t> model;
        // A span of 20 to 219 lines is small enough for 400 steps to make ranges collide, merge
        // and split often.
        const int64_t span = 20 + static_cast<int64_t>(rng() % 200);
        for (int step = 0; step < 400; ++step) {
            const int op = static_cast<int>(rng() % 10);
            if (op < 5) {
                const int64_t first = static_cast<int64_t>(rng() % span);
                const int64_t count = static_cast<int64_t>(rng() % 6);
                list.AddRange(first, count);
                for (int64_t l = first; l < first + count; ++l) model.insert(l);
            } else if (op < 8) {
                // Reaches a little past the span, so misses beyond the usual lines are tried too;
                // erase returns 1 exactly when the model held the line.
                const int64_t line = static_cast<int64_t>(rng() % (span + 5));
                EXPECT_EQ(list.RemoveLine(line), model.erase(line) == 1);
            } else if (op < 9) {
                int64_t line = -1;
                const bool some = list.RemoveNextLine(line);
                // Must stop the test on a mismatch, because begin() of an empty set may not be
                // dereferenced below.
                ASSERT_EQ(some, !model.empty());
                if (some) {
                    EXPECT_EQ(line, *model.begin());
                    model.erase(model.begin());
                }
            } else if (rng() % 4 == 0) {
                // Lines moved by an edit: kept below from + delta, moved
                // from `from` on.
                const int64_t from = static_cast<int64_t>(rng() % span);
                const int64_t delta = static_cast<int64_t>(rng() % 9) - 4;
                list.LinesMoved(from, delta);
                if (delta != 0) {
                    std::set<int64_t> next;
                    for (int64_t l : model) {
                        if (l < from + delta) next.insert(l);
                        if (l >= from) next.insert(l + delta);
                    }
                    model = std::move(next);
                }
            } else if (rng() % 20 == 0) {
                list.Clear();
                model.clear();
            }
            std::set<int64_t> held;
            int64_t lastEnd = INT64_MIN;
            for (const DataRange& r : list.ranges()) {
                ASSERT_GT(r.Length(), 0);
                // The comparison is strict because an end equal to the next start means the two
                // ranges touch and should have been merged. INT64_MIN marks that no range came
                // before.
                ASSERT_TRUE(lastEnd == INT64_MIN || lastEnd < r.Offset()) << "ranges touch or overlap";
                for (int64_t l = r.Offset(); l < r.EndOffset(); ++l) held.insert(l);
                lastEnd = r.EndOffset();
            }
            ASSERT_EQ(held, model) << "round " << round << " step " << step;
        }
    }
}

}  // namespace
}  // namespace vornic::editor
