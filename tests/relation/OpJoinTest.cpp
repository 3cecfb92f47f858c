// Join in every kind: rows, their order and the header of each kind; the
// condition join's pair names, header order and keep test; formats and
// labels; progress; errors and that a failing join changes nothing; and the
// mends (kind words read without surrounding blanks, suffix names that
// would clash refused, a row missing a field reported by name).
#include <gtest/gtest.h>

#include "RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::ProgressRecorder;
using testing::Raised;
using testing::raised;
using testing::Rows;
using testing::rowsOf;
using testing::snapshot;
using Names = std::vector<std::string>;

Relation mine() { return makeRelation("a,b", {{"1", "x"}, {"2", "y"}, {"3", "z"}}); }
Relation theirs() { return makeRelation("b,c", {{"y", "p"}, {"x", "q"}, {"y", "r"}, {"k", "s"}}); }

TEST(Join, EveryKind) {
    struct Case {
        const char* kind;
        Names header;
        Rows rows;
    };
    const Case cases[] = {
        {"natural", {"a", "b", "c"}, {{"1", "x", "q"}, {"2", "y", "p"}, {"2", "y", "r"}}},
        {"left", {"a", "b", "c"}, {{"1", "x", "q"}, {"2", "y", "p"}, {"2", "y", "r"}, {"3", "z", ""}}},
        {"leftsemi", {"a", "b"}, {{"1", "x"}, {"2", "y"}}},
        {"leftanti", {"a", "b"}, {{"3", "z"}}},
        {"right", {"b", "c", "a"}, {{"y", "p", "2"}, {"x", "q", "1"}, {"y", "r", "2"}, {"k", "s", ""}}},
        {"rightsemi", {"b", "c"}, {{"y", "p"}, {"x", "q"}, {"y", "r"}}},
        {"rightanti", {"b", "c"}, {{"k", "s"}}},
        {"outer",
         {"a", "b", "c"},
         {{"1", "x", "q"}, {"2", "y", "p"}, {"2", "y", "r"}, {"3", "z", ""}, {"", "k", "s"}}},
        // The condition join: common columns first (reversed), this side's
        // values in them, then own-only, then other-only columns.
        {"b_1 == b_2", {"b", "a", "c"}, {{"x", "1", "q"}, {"y", "2", "p"}, {"y", "2", "r"}}},
        {"a = 2 and c !== \"p\"", {"b", "a", "c"}, {{"y", "2", "q"}, {"y", "2", "r"}, {"y", "2", "s"}}},
        {"0", {"b", "a", "c"}, {}},
    };
    for (const Case& c : cases) {
        Relation r = mine();
        const Relation other = theirs();
        const auto before = snapshot(other);
        r.Join(other, c.kind);
        EXPECT_EQ(r.header->names(), c.header) << c.kind;
        EXPECT_EQ(rowsOf(r), c.rows) << c.kind;
        EXPECT_EQ(snapshot(other), before) << c.kind << ": the other relation is only read";
    }
}

TEST(Join, CrossIsTheConditionOneAndTheEmptyConditionKeepsEveryPair) {
    Relation cross = mine();
    cross.Join(theirs(), "cross");
    EXPECT_EQ(cross.Cardinality(), 12);
    EXPECT_EQ(cross.header->names(), (Names{"b", "a", "c"}));
    for (const char* same : {"1", ""}) {
        Relation r = mine();
        r.Join(theirs(), same);
        EXPECT_EQ(rowsOf(r), rowsOf(cross)) << '"' << same << '"';
    }
    // Without common columns: the cross product in row order.
    Relation r = makeRelation("a", {{"1"}, {"2"}});
    r.Join(makeRelation("d", {{"u"}, {"v"}}), "cross");
    EXPECT_EQ(r.header->names(), (Names{"a", "d"}));
    EXPECT_EQ(rowsOf(r), (Rows{{"1", "u"}, {"1", "v"}, {"2", "u"}, {"2", "v"}}));
}

TEST(Join, ConditionSeesOwnCommonSuffixedAndOtherColumns) {
    // Common b and c (in this order here), own-only a, other-only d.
    Relation r = makeRelation("a,b,c", {{"1", "2", "3"}});
    const Relation other = makeRelation("d,c,b", {{"4", "5", "6"}});
    auto [functions, probe] = testing::withProbe("1");
    r.functions = functions;
    r.Join(other, "probe(a . \"|\" . b_1 . c_1 . \"|\" . b_2 . c_2 . \"|\" . d . \"|\" . b)");
    EXPECT_EQ(probe->seen, (Names{"1|23|65|4|"}));
    EXPECT_EQ(r.header->names(), (Names{"c", "b", "a", "d"}));
    EXPECT_EQ(rowsOf(r), (Rows{{"3", "2", "1", "4"}}));

    // The plain name of a common column is no column of the pair: it is
    // read from the globals like any other unknown name.
    Relation g = makeRelation("b", {{"1"}, {"2"}}, std::make_shared<TextDict>(TextDict{{"b", "2"}}));
    g.Join(makeRelation("b", {{"9"}}), "b_1 == b");
    EXPECT_EQ(rowsOf(g), (Rows{{"2"}}));
}

TEST(Join, KeepTestDropsZerosAndEmptyAndKeepsWords) {
    const Rows one = {{"1"}};
    struct Case {
        const char* condition;
        bool kept;
    };
    const Case cases[] = {{"0", false}, {"0.0", false}, {"-0", false}, {"\"\"", false},
                          {"\"no\"", true}, {"2", true}, {"nothing", false}};
    for (const Case& c : cases) {
        Relation r = makeRelation("a", one);
        r.Join(makeRelation("d", one), c.condition);
        EXPECT_EQ(r.Cardinality(), c.kept ? 1 : 0) << c.condition;
    }
}

TEST(Join, EqualOutputRowsAreHeldOnceAtTheFirstPosition) {
    // Same columns on both sides: every pair gives this side's row.
    Relation r = makeRelation("a,b", {{"1", "x"}, {"2", "y"}});
    r.Join(makeRelation("b,a", {{"q", "7"}, {"r", "8"}}), "1");
    EXPECT_EQ(r.header->names(), (Names{"b", "a"}));
    EXPECT_EQ(rowsOf(r), (Rows{{"x", "1"}, {"y", "2"}}));
}

TEST(Join, NoCommonColumnGivesNoColumnsAndNoRowsForEveryHashKind) {
    for (const char* kind : {"natural", "left", "leftsemi", "leftanti", "right", "rightsemi", "rightanti", "outer"}) {
        Relation r = makeRelation("a", {{"1"}});
        r.Join(makeRelation("d", {{"2"}}), kind);
        EXPECT_EQ(r.Arity(), 0) << kind;
        EXPECT_EQ(r.Cardinality(), 0) << kind;
    }
    // JoinHash does not look at the kind then.
    Relation r = makeRelation("a", {{"1"}});
    Relation other = makeRelation("d", {{"2"}});
    other.formats.set("d", "%d");
    r.JoinHash(other, "anything");
    EXPECT_EQ(r.Arity(), 0);
    EXPECT_EQ(*r.formats.find("d"), "%d");  // taken over all the same
}

TEST(Join, EmptySides) {
    // This relation empty: no rows, the columns still added.
    Relation r = makeRelation("a,b", {});
    r.Join(theirs(), "left");
    EXPECT_EQ(r.header->names(), (Names{"a", "b", "c"}));
    EXPECT_EQ(r.Cardinality(), 0);
    // The other relation empty.
    struct Case {
        const char* kind;
        int64_t rows;
    };
    for (const Case& c : {Case{"natural", 0}, Case{"leftsemi", 0}, Case{"left", 3}, Case{"leftanti", 3}}) {
        Relation m = mine();
        m.Join(makeRelation("b,c", {}), c.kind);
        EXPECT_EQ(m.Cardinality(), c.rows) << c.kind;
    }
}

TEST(Join, MatchingIsByExactValuesInAnyColumnOrder) {
    // Joined without a separator, (1, 11) and (11, 1) would read alike.
    Relation r = makeRelation("x,y,a", {{"1", "11", "first"}, {"11", "1", "second"}, {"", "", "empty"}});
    r.Join(makeRelation("y,b,x", {{"1", "B", "11"}, {"", "E", ""}}), "natural");
    EXPECT_EQ(rowsOf(r), (Rows{{"11", "1", "second", "B"}, {"", "", "empty", "E"}}));
}

TEST(Join, FormatsAndLabels) {
    Relation r = mine();
    r.formats.set("b", "mine-b");
    r.labels.set("c", "mine-c");
    Relation other = theirs();
    other.formats.set("b", "their-b");
    other.formats.set("c", "their-c");
    other.labels.set("c", "their-c-label");

    Relation left = r.Clone();
    left.Join(other, "leftsemi");
    EXPECT_EQ(*left.formats.find("b"), "mine-b");  // a common column keeps this side's
    EXPECT_EQ(*left.formats.find("c"), "their-c");  // other-only columns take the other's
    EXPECT_EQ(*left.labels.find("c"), "their-c-label");

    Relation right = r.Clone();
    right.Join(other, "right");
    EXPECT_EQ(*right.formats.find("b"), "mine-b");
    EXPECT_EQ(right.formats.find("c"), nullptr);  // nothing taken from the other
    EXPECT_EQ(*right.labels.find("c"), "mine-c");

    Relation cond = r.Clone();
    cond.Join(other, "1");
    EXPECT_EQ(*cond.formats.find("b"), "mine-b");
    EXPECT_EQ(*cond.formats.find("c"), "their-c");
}

TEST(Join, ConditionUsesTheRelationsFunctionsAndGlobalsAsTheyAreNow) {
    auto [functions, probe] = testing::withProbe("1");
    Relation r = makeRelation("a", {{"1"}, {"2"}}, std::make_shared<TextDict>(TextDict{{"limit", "1"}}));
    r.functions = functions;
    (*r.globals).set("limit", "2");  // changed after the relation was made
    r.Join(makeRelation("d", {{"u"}, {"v"}}), "probe(a . d) and a >= limit");
    EXPECT_EQ(rowsOf(r), (Rows{{"2", "u"}, {"2", "v"}}));
    EXPECT_EQ(probe->seen, (Names{"1u", "1v", "2u", "2v"}));  // pairs in row order
}

TEST(Join, KindWordsAreReadWithoutSurroundingBlanks) {
    // The blank a cut "// " comment leaves behind does not make "left " a
    // condition that names nothing and drops every pair.
    for (const char* kind : {"left ", " left", "\tleft  ", "left //note"}) {
        Relation r = mine();
        r.Join(theirs(), kind);
        EXPECT_EQ(r.header->names(), (Names{"a", "b", "c"})) << '"' << kind << '"';
        EXPECT_EQ(r.Cardinality(), 4) << '"' << kind << '"';
    }
    Relation r = mine();
    r.Join(theirs(), "cross ");
    EXPECT_EQ(r.Cardinality(), 12);
}

TEST(Join, Progress) {
    // Hash join: reports before every 4000th row once the last position
    // passes 4000.
    auto hashJoin = [](int n) {
        Rows rows;
        for (int i = 0; i < n; ++i) rows.push_back({std::to_string(i)});
        Relation r = makeRelation("a", rows);
        auto rec = std::make_shared<ProgressRecorder>();
        r.Notifier = rec;
        r.Join(makeRelation("a,b", {{"7", "x"}}), "natural");
        EXPECT_EQ(r.Cardinality(), n > 7 ? 1 : 0);
        return rec->calls;
    };
    EXPECT_EQ(hashJoin(4001), (std::vector<int64_t>{}));
    EXPECT_EQ(hashJoin(10000), (std::vector<int64_t>{0, 40, 80}));

    // Condition join: the pair counter over (N - 1) x (M - 1).
    auto conditionJoin = [](int n, int m) {
        Rows left, right;
        for (int i = 0; i < n; ++i) left.push_back({std::to_string(i)});
        for (int i = 0; i < m; ++i) right.push_back({std::to_string(i)});
        Relation r = makeRelation("a", left);
        auto rec = std::make_shared<ProgressRecorder>();
        r.Notifier = rec;
        r.Join(makeRelation("d", right), "0");
        return rec->calls;
    };
    EXPECT_EQ(conditionJoin(101, 101), (std::vector<int64_t>{0, 38, 39, 78, 79}));
    EXPECT_EQ(conditionJoin(4002, 2), (std::vector<int64_t>{0, 99, 99}));
    EXPECT_EQ(conditionJoin(4001, 2), (std::vector<int64_t>{}));

    // A right kind reports through the other relation's notifier.
    Rows rows;
    for (int i = 0; i < 4002; ++i) rows.push_back({std::to_string(i)});
    Relation r = makeRelation("a", {{"1"}});
    Relation other = makeRelation("a", rows);
    auto rec = std::make_shared<ProgressRecorder>();
    other.Notifier = rec;
    r.Join(other, "rightsemi");
    EXPECT_EQ(rec->calls, (std::vector<int64_t>{0, 99}));
    EXPECT_EQ(r.Cardinality(), 1);
}

TEST(Join, FailuresLeaveTheRelationAsItWas) {
    auto withBadColumn = [] {
        Relation r = makeRelation("b,c", {{"x", "1"}});
        r.header = Header::Make({"b", "1c"});  // as an import may name a column
        r.tuples.RemoveAll();
        r.tuples.SetValue(Tuple::Make(r.header, {"x", "1"}));
        r.formats.set("1c", "f");
        return r;
    };
    auto sideWithSuffix = makeRelation("b,b_2", {{"x", "q"}});
    Relation missing = makeRelation("b,c", {});
    missing.tuples.SetValue(Tuple::Make(Header::Make({"b"}), {"x"}));  // lacks c
    struct Case {
        const char* name;
        std::function<void(Relation&)> join;
        Raised error;
    };
    const Case cases[] = {
        {"unknown hash kind", [&](Relation& r) { r.JoinHash(theirs(), "sideways"); },
         {"Join Hash invalid expression", 671}},
        {"invalid other-only name", [&](Relation& r) { r.Join(withBadColumn(), "natural"); }, {"Invalid name", 102}},
        {"invalid name, condition", [&](Relation& r) { r.Join(withBadColumn(), "1"); }, {"Invalid name", 102}},
        {"malformed condition", [&](Relation& r) { r.Join(theirs(), "(a"); }, {}},
        {"undefined function", [&](Relation& r) { r.Join(theirs(), "nosuch(a)"); }, {}},
        {"suffix clash", [&](Relation& r) { r.Join(sideWithSuffix, "1"); }, {"Join column name clash b_2", 671}},
        {"missing field", [&](Relation& r) { r.Join(missing, "natural"); }, {"Join missing field c", 671}},
        {"missing field, outer", [&](Relation& r) { r.Join(missing, "outer"); }, {"Join missing field c", 671}},
    };
    for (const Case& c : cases) {
        Relation r = mine();
        r.labels.set("a", "label");
        const auto before = snapshot(r);
        const Raised got = raised([&] { c.join(r); });
        if (c.error.number >= 0) EXPECT_EQ(got, c.error) << c.name;
        else EXPECT_NE(got.message, "(no error)") << c.name;
        EXPECT_EQ(snapshot(r), before) << c.name;
        EXPECT_EQ(r.labels.size(), 1u) << c.name;
    }
}

TEST(Join, MalformedConditionFailsOnEmptyRelations) {
    Relation r = makeRelation("a", {});
    EXPECT_NE(raised<XPError>([&] { r.Join(makeRelation("d", {}), "(a"); }).message, "(no error)");
}

TEST(Join, SuffixClashOnlyConcernsCommonColumns) {
    // b_1 is harmless while b is not common.
    Relation r = makeRelation("a,b_1", {{"1", "2"}});
    r.Join(makeRelation("d", {{"3"}}), "b_1 == 2");
    EXPECT_EQ(rowsOf(r), (Rows{{"1", "2", "3"}}));
}

}  // namespace
}  // namespace vornic
