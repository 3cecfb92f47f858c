// Project: the item grammar, grouping and every aggregate, the empty
// relation's "0" row, formats, prototypes, progress and errors of the list
// form; the inline and rollup forms with their worked examples; and the
// mends (operand cut from the trimmed argument, aggregate columns that
// would take the name of an existing column refused).
#include <gtest/gtest.h>

#include <algorithm>

#include "RelationTestSupport.h"
#include "expression/Accumulator.h"

namespace vornic {
namespace {

using testing::columnOf;
using testing::makeRelation;
using testing::ProgressRecorder;
using testing::Raised;
using testing::raised;
using testing::Rows;
using testing::rowsOf;
using testing::snapshot;
using Names = std::vector<std::string>;

Relation sales() {
    return makeRelation("region,city,amount,id", {{"N", "A", "10", "1"},
                                                   {"N", "A", "5", "2"},
                                                   {"N", "B", "7", "3"},
                                                   {"S", "C", "1", "4"},
                                                   {"S", "C", "", "5"}});
}

TEST(Project, ItemGrammar) {
    auto globals = std::make_shared<TextDict>(TextDict{{"col", "amount"}});
    struct Case {
        const char* list;
        Names header;
        Rows rows;
    };
    const Case cases[] = {
        {"region, amount sum", {"region", "amount_sum"}, {{"N", "22"}, {"S", "1"}}},
        {"amount sum, amount count", {"amount_sum", "amount_count"}, {{"23", "4"}}},
        {"amount, amount sum", {"amount", "amount_sum"}, {{"10", "10"}, {"5", "5"}, {"7", "7"}, {"1", "1"}, {"", "0.000000000000e+0"}}},
        {" region  ,amount sum extra ", {"region", "amount_sum"}, {{"N", "22"}, {"S", "1"}}},
        // Two blanks make an empty second field: a plain item "amount_".
        {"region, amount  sum", {"region", "amount_"}, {{"N", "10"}, {"N", "5"}, {"N", "7"}, {"S", "1"}, {"S", ""}}},
        {"col^ sum", {"amount_sum"}, {{"23"}}},
        {"region, amount foo", {"region", "amount_foo"}, {{"N", ""}, {"S", ""}}},
        {"city, region", {"city", "region"}, {{"A", "N"}, {"B", "N"}, {"C", "S"}}},
    };
    for (const Case& c : cases) {
        Relation r = sales();
        r.globals = globals;
        r.Project(c.list);
        EXPECT_EQ(r.header->names(), c.header) << c.list;
        EXPECT_EQ(rowsOf(r), c.rows) << c.list;
    }
}

TEST(Project, EveryAggregateReceivesItsGroupsNonEmptyValuesInOrder) {
    const Rows rows = {{"g", "3"}, {"h", "9"}, {"g", ""}, {"g", "1.5"}, {"g", "10"}, {"h", "x"}};
    for (const char* method : {"count", "sum", "avg", "min", "max", "median", "mins", "maxs", "medians", "stddev",
                               "concat"}) {
        Relation r = makeRelation("k,v", rows);
        r.Project(std::string("k, v ") + method);
        Accumulator g(method), h(method);
        for (const char* v : {"3", "1.5", "10"}) g.Add(v);
        for (const char* v : {"9", "x"}) h.Add(v);
        EXPECT_EQ(rowsOf(r), (Rows{{"g", g.Reduce()}, {"h", h.Reduce()}})) << method;
    }
    Relation r = makeRelation("k,v", rows);
    r.Project("k, v count, v concat, v avg");
    EXPECT_EQ(rowsOf(r), (Rows{{"g", "3", "31.510", "4.833333333333"}, {"h", "2", "9x", "4.5"}}));
}

// sum and avg of one column share one reading of each value: every
// aggregate of a list must still give what it gives alone, whatever its
// neighbours and the columns they read.
TEST(Project, AggregatesInAListGiveWhatEachGivesAlone) {
    const Rows rows = {{"g", "3", "0.1"}, {"h", "9", ""}, {"g", "", "2"}, {"g", "1.5", "x"}, {"h", "-4", "1e3"}};
    const std::vector<std::string> items = {"v sum", "w avg", "v avg", "v count", "v max", "w sum", "v avg2"};
    Relation together = makeRelation("k,v,w", rows);
    together.aggregators = std::make_shared<AggregatorDict>();
    together.aggregators->set("avg2", std::make_shared<Accumulator>("avg"));
    std::vector<std::string> list = {"k"};
    list.insert(list.end(), items.begin(), items.end());
    together.Project(list);
    const Rows all = rowsOf(together);
    for (size_t i = 0; i < items.size(); ++i) {
        Relation alone = makeRelation("k,v,w", rows);
        alone.aggregators = together.aggregators;
        alone.Project(std::vector<std::string>{"k", items[i]});
        const Rows one = rowsOf(alone);
        ASSERT_EQ(one.size(), all.size()) << items[i];
        for (size_t g = 0; g < one.size(); ++g) EXPECT_EQ(one[g][1], all[g][i + 1]) << items[i] << ", group " << g;
    }
}

TEST(Project, GroupsByExactValues) {
    // Joined without a separator, (1, 11) and (11, 1) would be one group.
    Relation r = makeRelation("x,y,v", {{"1", "11", "a"}, {"11", "1", "b"}, {"1", "11", "c"}});
    r.Project("x, y, v concat");
    EXPECT_EQ(rowsOf(r), (Rows{{"1", "11", "ac"}, {"11", "1", "b"}}));
}

// A row's values are looked up some rows before its turn (through its
// parent and the row it was joined to): relations shorter and longer than
// that look-ahead, of joined and extended rows, group in order of first
// appearance and collect each group's values in row order.
TEST(Project, RowsReadAheadGroupInRowOrder) {
    const Rows customers = {{"k0", "x"}, {"k1", "y"}, {"k2", "x"}, {"k3", "zz"}, {"k4", "y"}};
    for (const int n : {1, 7, 8, 9, 16, 17, 100}) {
        Rows facts;
        for (int i = 0; i < n; ++i) {
            facts.push_back({std::to_string(i), customers[static_cast<size_t>(i * 3 % 5)][0], i % 4 == 0 ? "e" : "w"});
        }
        Relation r = makeRelation("id,k,side", facts);
        r.Extend("tag = id + 1000");
        r.Join(makeRelation("k,seg", customers), "natural");
        r.Project("seg, side, tag count, tag concat");
        Rows expected;
        for (int i = 0; i < n; ++i) {
            const std::string& seg = customers[static_cast<size_t>(i * 3 % 5)][1];
            const std::string& side = facts[static_cast<size_t>(i)][2];
            auto g = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e[0] == seg && e[1] == side; });
            if (g == expected.end()) g = expected.insert(expected.end(), {seg, side, "0", ""});
            (*g)[2] = std::to_string(std::stoi((*g)[2]) + 1);
            (*g)[3] += std::to_string(i + 1000);
        }
        EXPECT_EQ(rowsOf(r), expected) << n << " rows";
    }
}

TEST(Project, EmptyRelationsAndEmptyLists) {
    Relation r = makeRelation("region,amount", {});
    r.Project("region, amount sum, amount avg, amount count");
    EXPECT_EQ(r.header->names(), (Names{"region", "amount_sum", "amount_avg", "amount_count"}));
    EXPECT_EQ(rowsOf(r), (Rows{{"", "0", "", "0"}}));

    Relation none = makeRelation("region,amount", {});
    none.Project("region, amount avg");
    EXPECT_EQ(none.Cardinality(), 0);

    Relation full = sales();
    full.Project(std::vector<std::string>{});
    EXPECT_EQ(full.Arity(), 0);
    EXPECT_EQ(full.Cardinality(), 1);
    Relation empty = makeRelation("a", {});
    empty.Project(std::vector<std::string>{});
    EXPECT_EQ(empty.Cardinality(), 0);
}

TEST(Project, FormatsLabelsAndAggregators) {
    Relation r = sales();
    r.formats.set("amount", "%.2f");
    r.labels.set("amount", "Amount");
    EXPECT_EQ(r.aggregators, nullptr);
    r.Project("region, amount sum");
    EXPECT_EQ(*r.formats.find("amount_sum"), "%.2f");
    EXPECT_EQ(*r.labels.find("amount_sum"), "Amount");
    EXPECT_EQ(*r.formats.find("amount"), "%.2f");  // nothing removed
    ASSERT_NE(r.aggregators, nullptr);
    EXPECT_EQ(r.aggregators->size(), 0u);

    // A script's prototype of a name stands for it in every group.
    Relation p = sales();
    p.aggregators = std::make_shared<AggregatorDict>();
    p.aggregators->set("total", std::make_shared<Accumulator>("sum"));
    p.Project("region, amount total");
    EXPECT_EQ(rowsOf(p), (Rows{{"N", "22"}, {"S", "1"}}));

    // A custom aggregate body, fresh for each group.
    Relation c = sales();
    c.aggregators = std::make_shared<AggregatorDict>();
    c.aggregators->set("spread", std::make_shared<Accumulator>("spread", "set result = result . \"|\" . elem", 0));
    c.Project("region, amount spread");
    EXPECT_EQ(rowsOf(c), (Rows{{"N", "|10|5|7"}, {"S", "|1"}}));
}

TEST(Project, Progress) {
    auto run = [](int n) {
        Rows rows;
        for (int i = 0; i < n; ++i) rows.push_back({std::to_string(i % 3), std::to_string(i)});
        Relation r = makeRelation("a,b", rows);
        auto rec = std::make_shared<ProgressRecorder>();
        r.Notifier = rec;
        r.Project("a, a count");
        EXPECT_EQ(r.Cardinality(), 3);
        return rec->calls;
    };
    EXPECT_EQ(run(4001), (std::vector<int64_t>{}));
    EXPECT_EQ(run(4002), (std::vector<int64_t>{0, 99}));
}

TEST(Project, FailuresLeaveTheRelationAsItWas) {
    struct Case {
        const char* text;
        Raised error;
    };
    const Case cases[] = {
        {"amount, amount", {"Project duplicate column amount", 141}},
        {"amount sum, amount sum", {"Project duplicate column amount_sum", 141}},
        {"price, amount, amount", {"Project duplicate column amount", 141}},  // before any column test
        {"region, price", {"Project unknown column price", 141}},
        {"1x", {"Project unknown column ", 141}},
        {"region,,amount sum", {"Project unknown column ", 141}},
        {"", {"Project unknown column ", 141}},
        {"rollup region,, amount sum", {"Project rollup empty pair", 11}},
        {"rollup  ", {"Project unknown column rollup", 141}},  // "rollup" alone is a column
        {"rollup ,", {"Project rollup empty pair", 11}},
        {"rollup amount sum, amount max", {"Project rollup duplicate column amount", 11}},
        {"rollup region, amount sum extra", {"Invalid rename", 121}},
        {"rollup region, col^ sum", {"Unknown rename", 122}},
        {"rollup region, price sum", {"Project unknown column price", 141}},
        {"inline region, price sum", {"Project unknown column price", 141}},
        {"inline", {"Project unknown column inline", 141}},
    };
    for (const Case& c : cases) {
        Relation r = sales();
        r.globals = std::make_shared<TextDict>(TextDict{{"col", "amount"}});
        r.formats.set("amount", "%d");
        const auto before = snapshot(r);
        EXPECT_EQ(raised([&] { r.Project(c.text); }), c.error) << '"' << c.text << '"';
        EXPECT_EQ(snapshot(r), before) << c.text;
        EXPECT_EQ(r.aggregators, nullptr) << c.text;
    }
}

TEST(Project, Rollup) {
    const Rows base = rowsOf(sales());
    auto plus = [&](Rows extra) {
        Rows all = base;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    struct Case {
        const char* text;
        Rows rows;
    };
    const Case cases[] = {
        {"rollup region, city, amount sum",
         plus({{"N", "A", "15", ""}, {"N", "B", "7", ""}, {"S", "C", "1", ""},  // region and city
               {"N", "", "22", ""}, {"S", "", "1", ""},                          // region
               {"", "", "23", ""}})},                                            // total
        // Each level counts the rows of the level before.
        {"rollup region, amount count", plus({{"N", "", "3", ""}, {"S", "", "1", ""}, {"", "", "2", ""}})},
        {"rollup amount sum", plus({{"", "", "23", ""}})},
        {"rollup region", plus({{"N", "", "", ""}, {"S", "", "", ""}, {"", "", "", ""}})},
        // Plain items leave the level list from its end, wherever the
        // aggregate items stand.
        {"rollup amount sum, region, city",
         plus({{"N", "A", "15", ""}, {"N", "B", "7", ""}, {"S", "C", "1", ""},
               {"N", "", "22", ""}, {"S", "", "1", ""}, {"", "", "23", ""}})},
        // Blanks before the form word, and a comment after the list, count
        // for nothing.
        {"   rollup amount sum", plus({{"", "", "23", ""}})},
        {"rollup amount sum //total", plus({{"", "", "23", ""}})},
    };
    for (const Case& c : cases) {
        Relation r = sales();
        r.Project(c.text);
        EXPECT_EQ(r.header->names(), (Names{"region", "city", "amount", "id"})) << c.text;
        EXPECT_EQ(rowsOf(r), c.rows) << c.text;
    }
    // A subtotal row equal to a row already present is not added again.
    Relation r = makeRelation("region,amount", {{"N", ""}, {"", ""}});
    r.Project("rollup region");
    EXPECT_EQ(rowsOf(r), (Rows{{"N", ""}, {"", ""}}));
}

TEST(Project, Inline) {
    Relation r = sales();
    r.Project("inline region, amount sum");
    EXPECT_EQ(r.header->names(), (Names{"region", "city", "amount", "id", "amount_sum"}));
    EXPECT_EQ(columnOf(r, "amount_sum"), (Names{"22", "22", "22", "1", "1"}));
    EXPECT_EQ(columnOf(r, "id"), (Names{"1", "2", "3", "4", "5"}));

    // No plain item: nothing in common, so no columns and no rows.
    Relation total = sales();
    total.Project("inline amount sum");
    EXPECT_EQ(total.Arity(), 0);
    EXPECT_EQ(total.Cardinality(), 0);

    // "inline" and six more characters: "inline_total, ..." is the inline
    // form of "total, ...".
    Relation t = makeRelation("total,amount", {{"a", "1"}, {"a", "2"}, {"b", "4"}});
    t.Project("inline_total, amount max");
    EXPECT_EQ(columnOf(t, "amount_max"), (Names{"2", "2", "4"}));

    // The operand is cut from the trimmed argument: blanks before the word
    // do not eat into it.
    Relation blanks = sales();
    blanks.Project("   inline region, amount sum  ");
    EXPECT_EQ(rowsOf(blanks), rowsOf(r));

    // Formats carried to the aggregate column come along with the join.
    Relation f = sales();
    f.formats.set("amount", "%.1f");
    f.Project("inline region, amount avg");
    EXPECT_EQ(*f.formats.find("amount_avg"), "%.1f");
}

TEST(Project, AggregateColumnsNeverTakeTheNameOfAnExistingColumn) {
    // Joined back, an existing amount_sum would be matched against the new
    // sums (dropping rows silently); united back, it would fail the union.
    for (const char* text : {"inline region, amount sum", "rollup region, amount sum"}) {
        Relation r = makeRelation("region,amount,amount_sum", {{"N", "1", "5"}, {"N", "2", "3"}});
        const auto before = snapshot(r);
        EXPECT_EQ(raised([&] { r.Project(text); }), (Raised{"Project duplicate column amount_sum", 141})) << text;
        EXPECT_EQ(snapshot(r), before) << text;
    }
    // The plain form replaces the columns: no clash there.
    Relation r = makeRelation("region,amount,amount_sum", {{"N", "1", "5"}, {"N", "2", "3"}});
    r.Project("region, amount sum");
    EXPECT_EQ(rowsOf(r), (Rows{{"N", "3"}}));
}

}  // namespace
}  // namespace vornic
