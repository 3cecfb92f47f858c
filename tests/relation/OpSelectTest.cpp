// Select1 and Delete: which results keep a row, rownumber, the walk from the
// back, progress and the notifier, and that a failing condition removes
// nothing.
#include <gtest/gtest.h>

#include "RelationTestSupport.h"

namespace vornic {
namespace {

using testing::columnOf;
using testing::makeRelation;
using testing::raised;
using testing::Rows;
using testing::snapshot;
using Values = std::vector<std::string>;

Relation numbered(int n) {
    Rows rows;
    for (int i = 1; i <= n; ++i) rows.push_back({std::to_string(i), i % 2 == 0 ? "even" : "odd"});
    return makeRelation("v,kind", rows);
}

TEST(Select, KeepsEveryRowWhoseConditionIsNotZero) {
    auto globals = std::make_shared<TextDict>(TextDict{{"empty", ""}, {"limitvalue", "3"}});
    struct Case {
        const char* condition;
        Values kept;
    };
    const Case cases[] = {
        {"1", {"1", "2", "3", "4", "5"}},
        {"0", {}},
        {"", {"1", "2", "3", "4", "5"}},  // no program: the empty text, no display rule
        {R"("")", {}},                    // the empty result reads "0"
        {"empty", {}},
        {R"("yes")", {"1", "2", "3", "4", "5"}},
        {"v - v", {}},
        {"v > limitvalue", {"4", "5"}},
        {R"(kind == "even")", {"2", "4"}},
        {"rownumber <= 3", {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        Relation r = numbered(5);
        r.globals = globals;
        r.Select1(c.condition);
        EXPECT_EQ(columnOf(r, "v"), c.kept) << c.condition;
    }
}

TEST(Select, RownumberIsThePositionEvenOverAColumnOfThatName) {
    Relation r = makeRelation("rownumber", {{"9"}, {"8"}, {"7"}});
    r.Select1("rownumber >= 2");
    EXPECT_EQ(columnOf(r, "rownumber"), (Values{"8", "7"}));
}

TEST(Select, EvaluatesFromTheLastRowToTheFirst) {
    auto [functions, probe] = testing::withProbe();
    Relation r = numbered(4);
    r.functions = functions;
    r.Select1("probe(v)");
    EXPECT_EQ(probe->seen, (Values{"4", "3", "2", "1"}));
    EXPECT_EQ(r.Cardinality(), 4);
}

TEST(Select, AFailingConditionRemovesNothing) {
    // Row 2 raises; rows 3 and 4, evaluated before it, would go.
    Relation r = numbered(4);
    auto notifier = std::make_shared<testing::ProgressRecorder>();
    r.Notifier = notifier;
    const auto before = snapshot(r);
    const auto error = raised([&] { r.Select1(R"(v = 2 and nosuch() or v = 1)"); });
    EXPECT_EQ(error.message.rfind("Function not defined", 0), 0u) << error;
    EXPECT_EQ(snapshot(r), before);
    EXPECT_EQ(raised([&] { r.Select1("(v"); }).number, 21);
    EXPECT_EQ(snapshot(r), before);
}

TEST(Select, ReportsProgressAndClearsTheNotifier) {
    struct Case {
        int rows;
        std::vector<int64_t> percents;
    };
    for (const Case& c : {Case{4001, {}}, Case{4002, {0, 99}}, Case{10001, {19, 59, 99}}}) {
        Relation r = numbered(c.rows);
        auto notifier = std::make_shared<testing::ProgressRecorder>();
        r.Notifier = notifier;
        r.Select1(R"(kind == "odd")");
        EXPECT_EQ(notifier->calls, c.percents) << c.rows;
        EXPECT_EQ(r.Notifier, nullptr);
        EXPECT_EQ(r.Cardinality(), (c.rows + 1) / 2);
        EXPECT_EQ(columnOf(r, "v").back(), std::to_string(c.rows % 2 == 1 ? c.rows : c.rows - 1));
    }
    Relation empty = makeRelation("a", {});
    empty.Notifier = std::make_shared<testing::ProgressRecorder>();
    EXPECT_EQ(raised([&] { empty.Select1("(1"); }).number, 21);
    empty.Select1("1");
    EXPECT_EQ(empty.Notifier, nullptr);
}

TEST(Select, KeptRowsAreTheSameObjectsInTheirOrder) {
    Relation r = numbered(6);
    const auto before = snapshot(r);
    r.Select1(R"(kind == "even")");
    EXPECT_EQ(snapshot(r).rows, (std::vector<const Tuple*>{before.rows[1], before.rows[3], before.rows[5]}));
}

// The rows that go are marked 64 to a word: over counts on either side of
// a word's end, with the rows shared with a clone or the store's own, with
// and without holes left by removed rows, exactly the rows whose condition
// shows "0" go (Delete: those that do not), in order, and the clone keeps
// all of its rows.
TEST(Select, KeepsTheRightRowsAcrossWordsOfFlags) {
    for (const int n : {1, 63, 64, 65, 200, 1000}) {
        for (const bool shared : {false, true}) {
            for (const bool holes : {false, true}) {
                for (const bool remove : {false, true}) {
                    // A flag per row, as good as random, and a number that
                    // shows "0" without being written so.
                    Rows rows;
                    Values expected;
                    int64_t left = 0;
                    uint64_t state = 12345 + static_cast<uint64_t>(n);
                    for (int i = 0; i < n; ++i) {
                        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                        const int pick = static_cast<int>(state >> 61);  // 0 to 7
                        rows.push_back({std::to_string(i), pick == 0 ? "0.0" : pick < 3 ? "0" : pick == 3 ? "-1" : "1"});
                        if (holes && i % 7 == 3) continue;
                        ++left;
                        if ((pick < 3) == remove) expected.push_back(std::to_string(i));
                    }
                    Relation r = makeRelation("v,flag", rows);
                    if (holes) {
                        for (int i = n - 1; i >= 0; --i) {
                            if (i % 7 == 3) r.tuples.Remove(static_cast<int64_t>(i));
                        }
                    }
                    const Relation clone = shared ? r.Clone() : Relation();
                    if (remove) r.Delete("flag");
                    else r.Select1("flag");
                    EXPECT_EQ(columnOf(r, "v"), expected)
                        << n << " rows, shared " << shared << ", holes " << holes << ", delete " << remove;
                    if (shared) {
                        EXPECT_EQ(clone.Cardinality(), left);
                    }
                }
            }
        }
    }
}

TEST(Delete, RemovesTheRowsWhoseConditionIsNotZero) {
    struct Case {
        const char* condition;
        Values kept;
    };
    const Case cases[] = {
        {"1", {}},
        {"", {}},
        {"0", {"1", "2", "3", "4"}},
        {"v = 2 or v = 3", {"1", "4"}},  // two rows next to each other
        {"rownumber", {"1", "2", "3", "4"}},  // no rownumber here: the name reads as "0"
    };
    for (const Case& c : cases) {
        Relation r = numbered(4);
        r.Delete(c.condition);
        EXPECT_EQ(columnOf(r, "v"), c.kept) << c.condition;
    }
}

}  // namespace
}  // namespace vornic
