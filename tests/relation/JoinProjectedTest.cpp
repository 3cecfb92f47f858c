// Relation::JoinProjected runs a join and the projection after it in one
// pass only where that gives the very relation the two give apart. Every
// other pair is declined with both relations untouched, for the caller to
// run them apart; the join's errors come out as the join's.
#include <gtest/gtest.h>

#include "RelationTestSupport.h"
#include "expression/Accumulator.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::raised;
using testing::rowsOf;
using testing::snapshot;

Relation facts() { return makeRelation("id,cust,amount", {{"1", "a", "2.5"}, {"2", "b", "4"}, {"3", "a", "1"}, {"4", "z", "8"}}); }
Relation customers() { return makeRelation("cust,segment", {{"a", "retail"}, {"b", "online"}}); }

TEST(JoinProjected, DeclinesWhatOnePassCannotGiveAndChangesNothing) {
    struct Case {
        const char* what;
        const char* kind;
        const char* projection;
    };
    const Case cases[] = {
        {"a join that keeps rows as they are", "leftsemi", "cust, amount sum"},
        {"a join that drops rows", "leftanti", "cust, amount sum"},
        {"a right join", "right", "cust, amount sum"},
        {"a condition join", "amount > 1", "cust, amount sum"},
        {"the cross join", "cross", "cust, amount sum"},
        {"the outer join", "outer", "cust, amount sum"},
        {"the inline form", "natural", "inline segment, amount sum"},
        {"the rollup form", "natural", "rollup segment, amount sum"},
        {"an unknown column", "natural", "segment, nothing sum"},
        {"a duplicate output", "natural", "segment, segment"},
        {"an aggregate that keeps its values", "natural", "segment, amount max"},
        {"a script's own aggregate", "natural", "segment, amount mine"},
    };
    for (const Case& c : cases) {
        Relation r = facts();
        r.aggregators = std::make_shared<AggregatorDict>();
        r.aggregators->set("mine", std::make_shared<Accumulator>("mine", "set result = 1", 0));
        const Relation other = customers();
        const auto before = snapshot(r);
        const auto otherBefore = snapshot(other);
        EXPECT_FALSE(r.JoinProjected(other, c.kind, c.projection)) << c.what;
        EXPECT_EQ(snapshot(r), before) << c.what;
        EXPECT_EQ(snapshot(other), otherBefore) << c.what;
    }
    // Without a column of the other's to add, or without a common column.
    Relation r = facts();
    EXPECT_FALSE(r.JoinProjected(makeRelation("cust", {{"a"}}), "natural", "cust"));
    EXPECT_FALSE(r.JoinProjected(makeRelation("x,y", {{"a", "b"}}), "natural", "x"));
    EXPECT_EQ(rowsOf(r), rowsOf(facts()));
}

// Display settings of both relations reach the projection's columns as
// they would through the joined relation; an empty join still counts and
// sums to "0".
TEST(JoinProjected, DisplaySettingsAndEmptyResults) {
    for (const bool matching : {true, false}) {
        Relation expected = facts();
        expected.formats.set("amount", "0.00");
        Relation other = matching ? customers() : makeRelation("cust,segment", {{"none", "x"}});
        other.labels.set("segment", "Segment");
        other.formats.set("cust", "ignored: a common column keeps this relation's settings");
        Relation r = expected.Clone();
        expected.Join(other, "natural");
        expected.Project("segment, amount sum, amount count");
        ASSERT_TRUE(r.JoinProjected(other, "natural", "segment, amount sum, amount count"));
        EXPECT_EQ(rowsOf(r), rowsOf(expected)) << matching;
        EXPECT_EQ(snapshot(r).formats, snapshot(expected).formats) << matching;
        EXPECT_EQ(r.labels.find("segment") != nullptr, expected.labels.find("segment") != nullptr);
        ASSERT_NE(r.aggregators, nullptr);
    }
}

// A join error ends the pass with the join's message, found before any
// row (a column of the other's that is no name) or at a matched row that
// lacks a column of its relation, and leaves both relations as they were.
TEST(JoinProjected, JoinErrorsLeaveBothRelationsAsTheyWere) {
    Relation badName = makeRelation("cust,segment", {});
    badName.header = Header::Make({"cust", "1segment"});  // as an import may name a column
    badName.tuples.SetValue(Tuple::Make(badName.header, {"a", "retail"}));
    Relation missing = makeRelation("cust,segment", {});
    missing.tuples.SetValue(Tuple::Make(Header::Make({"cust"}), {"a"}));  // lacks segment
    const struct {
        const Relation* other;
        const char* message;
    } cases[] = {{&badName, "Invalid name"}, {&missing, "Join missing field segment"}};
    for (const auto& c : cases) {
        Relation r = facts();
        const auto before = snapshot(r);
        EXPECT_EQ(raised([&] { r.JoinProjected(*c.other, "natural", "cust, amount sum"); }).message, c.message);
        EXPECT_EQ(snapshot(r), before) << c.message;
        Relation apart = facts();
        EXPECT_EQ(raised([&] { apart.Join(*c.other, "natural"); }).message, c.message);
    }
}

}  // namespace
}  // namespace vornic
