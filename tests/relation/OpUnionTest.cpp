// Union, difference and intersection: row orders, matching across column
// orders and by exact values, the column test, and that a failing union
// leaves the relation as it was.
#include <gtest/gtest.h>

#include "RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Raised;
using testing::raised;
using testing::Rows;
using testing::rowsOf;
using testing::snapshot;

const Rows r1 = {{"1", "a"}}, r2 = {{"2", "b"}}, r3 = {{"3", "c"}};

Rows concat(std::initializer_list<Rows> parts) {
    Rows out;
    for (const Rows& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The same rows over the columns in the other order.
Relation swapped(const Rows& rows) {
    Rows out;
    for (const auto& row : rows) out.push_back({row[1], row[0]});
    return makeRelation("b,a", out);
}

TEST(SetOperations, RowOrders) {
    enum Op { U, D, I };
    struct Case {
        Op op;
        Rows mine, other, result;
    };
    const Case cases[] = {
        {U, concat({r1, r2}), concat({r2, r3}), concat({r1, r2, r3})},
        {U, {}, concat({r3, r1}), concat({r3, r1})},
        {D, concat({r1, r2, r3}), r2, concat({r1, r3})},
        {D, concat({r1, r2, r3}), concat({r3, r1}), r2},
        {D, {}, r1, {}},
        {I, concat({r1, r2, r3}), r2, r2},
        {I, concat({r1, r2, r3}), concat({r1, r2, r3}), concat({r3, r2, r1})},
        {I, concat({r1, r2, r3}), concat({r3, r2, r1}), concat({r1, r2, r3})},
        {I, concat({r1, r2}), concat({r3, r2}), r2},
    };
    for (const Case& c : cases) {
        Relation mine = makeRelation("a,b", c.mine);
        const Relation other = swapped(c.other);
        if (c.op == U) mine.Union(other);
        if (c.op == D) mine.Difference(other);
        if (c.op == I) mine.intersection(other);
        EXPECT_EQ(rowsOf(mine), c.result) << "op " << c.op << " case " << (&c - cases);
        EXPECT_EQ(mine.header->names(), (std::vector<std::string>{"a", "b"}));
    }
}

TEST(SetOperations, StoredRowsAreTheOthersObjects) {
    Relation mine = makeRelation("a,b", concat({r1, r2}));
    const Relation other = swapped(concat({r2, r3}));
    const auto theirs = snapshot(other).rows;
    mine.Union(other);
    EXPECT_EQ(snapshot(mine).rows[1], theirs[0]);  // an equal row takes the other's object
    EXPECT_EQ(snapshot(mine).rows[2], theirs[1]);
}

TEST(SetOperations, RowsMatchByExactValues) {
    // Joined without a separator these two rows would read alike.
    Relation mine = makeRelation("a,b", {{"ab", "c"}});
    mine.Union(makeRelation("a,b", {{"a", "bc"}}));
    EXPECT_EQ(mine.Cardinality(), 2);
    mine.Difference(makeRelation("a,b", {{"abc", ""}}));
    EXPECT_EQ(mine.Cardinality(), 2);
}

TEST(SetOperations, AnOtherRelationWithoutRowsIsNeverTested) {
    const Relation other = makeRelation("x,y,z", {});
    Relation u = makeRelation("a,b", concat({r1, r2}));
    u.Union(other);
    u.Difference(other);
    EXPECT_EQ(rowsOf(u), concat({r1, r2}));
    u.intersection(other);
    EXPECT_EQ(u.Cardinality(), 0);
}

TEST(SetOperations, OtherColumnsFailAndChangeNothing) {
    Relation mine = makeRelation("a,b", concat({r1, r2, r3}));
    const auto before = snapshot(mine);
    // The first rows would be new to a union; the last one has a column more.
    Relation other = makeRelation("a,b", {{"4", "d"}, {"5", "e"}});
    other.Union(other);  // a relation with itself is left as it is
    other.tuples.SetValue(Tuple::Make(Header::Make({"a", "b", "c"}), {"6", "f", "x"}));
    const Relation fewer = makeRelation("a", {{"1"}});
    EXPECT_EQ(raised([&] { mine.Union(other); }), (Raised{"Union different columns", 301}));
    EXPECT_EQ(raised([&] { mine.Union(fewer); }), (Raised{"Union different columns", 301}));
    EXPECT_EQ(raised([&] { mine.Difference(other); }), (Raised{"Difference different columns", 301}));
    EXPECT_EQ(raised([&] { mine.intersection(other); }), (Raised{"Intersection different columns", 301}));
    EXPECT_EQ(snapshot(mine), before);
}

TEST(SetOperations, ARelationWithItself) {
    Relation r = makeRelation("a,b", concat({r1, r2, r3}));
    r.intersection(r);
    EXPECT_EQ(rowsOf(r), concat({r3, r2, r1}));
    r.Union(r);
    EXPECT_EQ(r.Cardinality(), 3);
    // Enough rows that the removals sweep the store while the walk goes on.
    for (int i = 0; i < 300; ++i) r.Insert(std::vector<std::string>{std::to_string(i), "x"});
    r.Difference(r);
    EXPECT_EQ(r.Cardinality(), 0);
}

// Difference and intersection probe their rows in batches; each must give
// what the one-by-one lookups give: the same rows, the same row objects, in
// the same order, and a store whose every row is found afterwards. The
// shapes: batch edges, the other's rows being this relation's own objects,
// equal rows over the other column order, rows this relation lacks, and a
// store with holes, a counting tree and rows appended unprobed.
TEST(SetOperations, BatchedProbesMatchOneByOne) {
    struct Case {
        size_t mine;   // rows of this relation
        size_t other;  // rows of the other
        bool holes;    // this relation has holes and an unindexed tail
    };
    const Case cases[] = {{0, 5, false}, {5, 0, false}, {300, 300, false}, {300, 300, true},
                          {5000, 4097, true}, {20000, 9000, false}, {20000, 19000, true}};
    const auto value = [](size_t i) { return std::to_string(i * 7919 % 100003); };
    const auto objects = [](const OrderedDictionary& d) {
        std::vector<const Tuple*> out;
        for (const TupleRef& row : d) out.push_back(row.get());
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mine << " mine, " << c.other << " other, holes " << c.holes);
        Relation mine = Relation::FromText("a,b", nullptr);
        for (size_t i = 0; i < c.mine; ++i) mine.tuples.SetValue(Tuple::Make(mine.header, {value(i), "x"}));
        if (c.holes) {
            for (int64_t p = static_cast<int64_t>(c.mine) - 1; p >= 0; p -= 3) mine.tuples.Remove(p);
            (void)mine.tuples.Value(mine.Cardinality() - 1);  // the counting tree
            for (size_t i = 0; i < 40; ++i) {
                mine.tuples.AppendDistinct(Tuple::Make(mine.header, {std::string("t").append(std::to_string(i)), "x"}));
            }
        }
        // The other: this relation's own row objects, equal rows made anew
        // over b,a, and new rows, mixed.
        Relation other = Relation::FromText("b,a", nullptr);
        const std::vector<TupleRef> own(mine.tuples.begin(), mine.tuples.end());
        for (size_t i = 0; i < c.other; ++i) {
            if (i % 3 == 0 && i / 3 < own.size()) {
                other.tuples.SetValue(own[own.size() - 1 - i / 3]);
            } else if (i % 3 == 1) {
                other.tuples.SetValue(Tuple::Make(other.header, {"x", value(i)}));
            } else {
                other.tuples.SetValue(Tuple::Make(other.header, {"y", value(i)}));
            }
        }
        const std::vector<TupleRef> theirs(other.tuples.begin(), other.tuples.end());

        Relation difference = mine.Clone();
        difference.Difference(other);
        OrderedDictionary expected = mine.tuples.Clone();
        for (size_t i = theirs.size(); i-- > 0;) expected.Discard(*theirs[i]);
        ASSERT_EQ(objects(difference.tuples), objects(expected));

        Relation common = mine.Clone();
        common.intersection(other);
        OrderedDictionary kept;
        for (size_t i = theirs.size(); i-- > 0;) {
            if (mine.tuples.HasHash(*theirs[i])) kept.SetValue(theirs[i]);
        }
        ASSERT_EQ(objects(common.tuples), objects(kept));

        // Every row is found in both results, and a row of neither is not.
        for (const Relation* r : {&difference, &common}) {
            for (const TupleRef& row : r->tuples) ASSERT_EQ(r->tuples.Lookup(*row), row.get());
            EXPECT_FALSE(r->tuples.HasHash(*Tuple::Make(mine.header, {"absent", "x"})));
        }
        for (const TupleRef& row : theirs) ASSERT_FALSE(difference.tuples.HasHash(*row));
    }
}

}  // namespace
}  // namespace vornic
