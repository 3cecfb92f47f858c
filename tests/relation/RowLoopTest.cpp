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
using testing::ProgressRecorder;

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
    ProgressRecorder back;
    forEachRow(r.tuples, RowWalk::Backward, &back, [](const TupleRef&, int64_t) { return true; });
    EXPECT_EQ(back.calls, (std::vector<int64_t>{0, 49, 99}));
    ProgressRecorder front;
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

// A straight numeric expression whose names are all columns reads them by
// position; it must show what the stack machine shows over the same names
// (rownumber hiding a column, globals, names nothing holds, literals,
// errors), for rows of several headers met in turn.
TEST(RowLoop, NumericExpressionsShowWhatTheMachineShows) {
    // A number is a name too: a global so named is its value.
    auto globals = std::make_shared<TextDict>(TextDict{{"g", "2.5"}, {"qty", "99"}, {"7", "0.5"}});
    const Relation a = makeRelation("qty,price,note", {{"3", "80.16", "x"}, {"-2", "0.07", "y"}, {"", "1e3", "z"}}, globals);
    const Relation b = makeRelation("price,rownumber,qty", {{"19.99", "8", "4"}, {"abc", "1", "0"}}, globals);
    const Relation c = makeRelation("price", {{"5.5"}}, globals);  // qty from the globals
    const char* const expressions[] = {"qty * price", "qty > 2", "price * qty + g", "rownumber * qty", "qty * 2",
                                       "missing * qty", "price", "note", "qty / 0", "-qty", "qty mod 2 = 0",
                                       "qty * 7", "price * 2 > qty"};
    for (const char* expression : expressions) {
        RowExpression fast(nullptr, expression, {.globals = globals.get(), .rowNumber = true});
        XPEvaluator machine;
        machine.compile(expression);
        int64_t position = 0;
        for (const Relation* r : {&a, &b, &c, &a, &b}) {
            for (const TupleRef& row : r->tuples) {
                TextDict names;
                for (size_t i = 0; i < r->header->size(); ++i) names.set((*r->header)[i], std::string(row->ValueAt(i)));
                names.set("rownumber", std::to_string(position + 1));
                std::string expected;
                try {
                    expected = machine.Evaluate(&names, globals.get());
                } catch (const XPError& e) {
                    expected = "error " + std::to_string(e.number());
                }
                std::string shown;
                try {
                    shown = fast(*row, position);
                } catch (const XPError& e) {
                    shown = "error " + std::to_string(e.number());
                }
                EXPECT_EQ(shown, expected) << expression << " over " << r->header->size() << " columns at " << position;
                ++position;
            }
        }
    }
}

}  // namespace
}  // namespace vornic
