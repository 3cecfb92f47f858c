// Limit: which rows a start and length keep (copied or cut out in place),
// the three errors, and the text form's reading of its numbers, including
// values beyond the 64-bit range.
#include <gtest/gtest.h>

#include <limits>

#include "RelationTestSupport.h"

namespace vornic {
namespace {

using testing::columnOf;
using testing::makeRelation;
using testing::Raised;
using testing::raised;
using testing::Rows;
using testing::snapshot;
using Values = std::vector<std::string>;

Relation tenRows() {
    Rows rows;
    for (int i = 1; i <= 10; ++i) rows.push_back({std::to_string(i)});
    return makeRelation("n", rows, std::make_shared<TextDict>(TextDict{{"x", "3"}, {"word", "abc"}}));
}

TEST(Limit, KeptRuns) {
    struct Case {
        const char* text;
        Values kept;
    };
    const Case cases[] = {
        {"2, 3", {"2", "3", "4"}},
        {"2, 2", {"2", "3"}},
        {"8", {"8", "9", "10"}},
        {"9, 5", {"9", "10"}},
        {"10, 2", {"10"}},
        {"10, 0", {}},
        {"1", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"2.9", {"2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"x, x", {"3", "4", "5"}},
        {"9, 1e18", {"9", "10"}},  // the end is clamped before it could overflow
        {"2, 9.2e18", {"2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    };
    for (const Case& c : cases) {
        Relation r = tenRows();
        r.Limit(std::string_view(c.text));
        EXPECT_EQ(columnOf(r, "n"), c.kept) << c.text;
    }
}

TEST(Limit, BothStrategiesKeepTheSameRowObjectsInOrder) {
    for (int64_t length : {2, 3, 6}) {  // 2 is copied, 3 and 6 cut out in place
        Relation r = tenRows();
        const auto before = snapshot(r).rows;
        r.Limit(2, length);
        const std::vector<const Tuple*> expected(before.begin() + 1, before.begin() + 1 + length);
        EXPECT_EQ(snapshot(r).rows, expected) << length;
    }
    // In place on a store that has holes already.
    Relation r = tenRows();
    r.Select1("n != 4");
    r.Limit(2, 6);
    EXPECT_EQ(columnOf(r, "n"), (Values{"2", "3", "5", "6", "7", "8"}));
}

TEST(Limit, ErrorsComeBeforeAnyRowGoes) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* text;
        Raised error;
    };
    const Case cases[] = {
        {"0", {"Limit Start < 1", 88}},
        {"-1", {"Limit Start < 1", 88}},
        {"", {"Limit Start < 1", 88}},
        {"word", {"Limit Start < 1", 88}},
        {"1e19", {"Limit Start < 1", 88}},  // beyond 64 bits: the smallest integer
        {"11", {"Limit Start > count 11>10", 88}},
        {"1, -1", {"Limit Length < 0", 88}},
        {"1, 1e30", {"Limit Length < 0", 88}},
        {"11, -1", {"Limit Start > count 11>10", 88}},
    };
    Relation r = tenRows();
    const auto before = snapshot(r);
    for (const Case& c : cases) {
        EXPECT_EQ(raised([&] { r.Limit(std::string_view(c.text)); }), c.error) << c.text;
    }
    EXPECT_EQ(raised([&] { r.Limit(kMin, 1); }), (Raised{"Limit Start < 1", 88}));
    const Raised surplus = raised([&] { r.Limit(std::string_view("1, 2, 3")); });
    EXPECT_EQ(surplus.number, 31);
    EXPECT_EQ(surplus.message.rfind("Evaluate stack not consumed ", 0), 0u) << surplus;
    EXPECT_EQ(snapshot(r), before);

    Relation empty = makeRelation("n", {});
    EXPECT_EQ(raised([&] { empty.Limit(std::string_view("1")); }), (Raised{"Limit Start > count 1>0", 88}));
}

}  // namespace
}  // namespace vornic
