// The one loop of the row-wise operators: walk order and positions, early
// stop, progress by the reporting rule, and what the expression sees.
#include <gtest/gtest.h>

#include "RelationTestSupport.h"
#include "relation/RowLoop.h"

namespace vornic {
namespace {

using relation_internal::forEachRow;
using relation_internal::RowExpression;
using relation_internal::RowWalk;
using testing::makeRelation;

struct Recorder : RelationNotifier {
    void SetMessage(int64_t percent) override { calls.push_back(percent); }
    std::vector<int64_t> calls;
};

TEST(RowLoop, WalksInOrderWithStorePositions) {
    Relation r = makeRelation("v", {{"a"}, {"b"}, {"c"}, {"d"}});
    r.tuples.Remove(1);  // a hole in the store: positions stay dense
    for (const RowWalk walk : {RowWalk::Forward, RowWalk::Backward}) {
        std::string seen;
        EXPECT_TRUE(forEachRow(r.tuples, walk, nullptr, [&](const TupleRef& row, int64_t at) {
            seen += std::string(row->ValueAt(0)) + std::to_string(at);
            return true;
        }));
        EXPECT_EQ(seen, walk == RowWalk::Forward ? "a0c1d2" : "d2c1a0");
    }
    int visited = 0;
    EXPECT_FALSE(forEachRow(r.tuples, RowWalk::Forward, nullptr, [&](const TupleRef&, int64_t at) {
        ++visited;
        return at < 1;
    }));
    EXPECT_EQ(visited, 2);
    visited = 0;
    EXPECT_FALSE(forEachRow(r.tuples, RowWalk::Backward, nullptr, [&](const TupleRef&, int64_t at) {
        ++visited;
        return at > 1;
    }));
    EXPECT_EQ(visited, 2);
}

TEST(RowLoop, ReportsProgressByTheRule) {
    Relation r = makeRelation("v", {});
    for (int i = 0; i < 8001; ++i) r.tuples.SetValue(Tuple::Make(r.header, {std::to_string(i)}));
    Recorder back;
    forEachRow(r.tuples, RowWalk::Backward, &back, [](const TupleRef&, int64_t) { return true; });
    EXPECT_EQ(back.calls, (std::vector<int64_t>{0, 49, 99}));
    Recorder front;
    forEachRow(r.tuples, RowWalk::Forward, &front, [](const TupleRef&, int64_t) { return true; });
    EXPECT_EQ(front.calls, (std::vector<int64_t>{0, 49, 99}));
}

TEST(RowLoop, TheExpressionSeesItsScope) {
    auto globals = std::make_shared<TextDict>(TextDict{{"g", "7"}});
    Relation r = makeRelation("rownumber,v", {{"x", "1"}}, globals);
    const Tuple& row = *r.tuples.begin()->get();
    // rownumber, when shown, hides a column of that name.
    EXPECT_EQ(RowExpression(nullptr, "rownumber . v . g", {.globals = globals.get(), .rowNumber = true})(row, 4),
              "517");
    EXPECT_EQ(RowExpression(nullptr, "rownumber . v . g", {})(row, 4), "x1");  // no globals: g names nothing
    EXPECT_THROW(RowExpression(nullptr, "(1", {}), XPError);  // compiled before any row
}

}  // namespace
}  // namespace vornic
