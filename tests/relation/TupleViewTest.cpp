// Evaluating expressions over a row view: columns, extra names that hide a
// column, rebinding, names that fall through to the globals, and the places
// by which the fast numeric form reads rows of one layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression/XPEvaluator.h"
#include "relation/TupleView.h"

namespace vornic {
namespace {

TEST(TupleView, EvaluatesOverColumnsExtrasAndGlobals) {
    const HeaderRef h = Header::Make({"price", "qty", "rownumber"});
    const TupleRef first = Tuple::Make(h, {"2", "3", "col"});
    const TupleRef second = Tuple::Make(h, {"10", "4", "col"});
    const TextDict globals{{"rate", "100"}, {"price", "999"}};

    XPEvaluator xp;
    xp.compile("price * qty + rate + rownumber");
    TupleView view;
    view.bind(first.get());
    view.setExtra("rownumber", "1");
    EXPECT_EQ(xp.Evaluate(&view, &globals), "107");  // the row's price hides the global

    view.bind(second.get());
    view.setExtra("rownumber", "2");
    EXPECT_EQ(xp.Evaluate(&view, &globals), "142");
    EXPECT_EQ(*view.lookup("rownumber"), "2");
    EXPECT_EQ(view.lookup("rate"), nullptr);
}

TEST(TupleView, RowsOverDifferentHeadersShareOneView) {
    const TupleRef a = Tuple::Make(Header::Make({"x", "y"}), {"1", "2"});
    const TupleRef b = Tuple::Make(Header::Make({"y"}), {"7"});
    TupleView view(a.get());
    const std::string* y = view.lookup("y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(*y, "2");
    view.bind(b.get());
    EXPECT_EQ(*view.lookup("y"), "7");
    EXPECT_EQ(view.lookup("x"), nullptr);
    view.bind(nullptr);
    EXPECT_EQ(view.lookup("y"), nullptr);
}

// One evaluator over rows of alternating headers (a union keeps rows over
// another header), with an extra name added midway that hides a column and
// a variable that some rows lack: every row must read its own values, the
// fast form (EvaluateValue) as the stack machine does.
TEST(TupleView, FastFormReadsEveryRowByItsOwnLayout) {
    const HeaderRef ab = Header::Make({"a", "b", "c"});
    const HeaderRef ba = Header::Make({"c", "b", "a"});
    const HeaderRef onlyA = Header::Make({"a"});
    const TextDict globals{{"b", "1000"}};
    const std::vector<TupleRef> rows = {
        Tuple::Make(ab, {"1", "2", "3"}),   Tuple::Make(ba, {"30", "20", "10"}), Tuple::Make(onlyA, {"5"}),
        Tuple::Make(ab, {"4", "5", "6"}),   Tuple::Make(ba, {"60", "50", "40"}), Tuple::Make(onlyA, {"7"}),
    };
    XPEvaluator fast;
    XPEvaluator machine;
    fast.compile("a * 100 + b - c");
    machine.compile("a * 100 + b - c");
    TupleView view;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) view.setExtra("c", "0.5");  // hides the column from now on
        for (const TupleRef& row : rows) {
            view.bind(row.get());
            const std::string expected = machine.Evaluate(&view, &globals);
            EXPECT_EQ(fast.EvaluateValue(&view, &globals), expected) << "pass " << pass;
        }
    }
    view.bind(rows[1].get());
    EXPECT_EQ(fast.EvaluateValue(&view, &globals), "1019.5");
    view.bind(rows[2].get());
    EXPECT_EQ(fast.EvaluateValue(&view, &globals), "1499.5");  // b from the globals
}

TEST(TupleView, LayoutNumbersChangeWithTheHeaderAndTheExtraNames) {
    const HeaderRef h = Header::Make({"x", "y"});
    const TupleRef r1 = Tuple::Make(h, {"1", "2"});
    const TupleRef r2 = Tuple::Make(h, {"3", "4"});
    const TupleRef other = Tuple::Make(Header::Make({"y", "x"}), {"5", "6"});
    TupleView view;
    EXPECT_EQ(view.layout(), 0U);  // no row
    view.bind(r1.get());
    const uint64_t first = view.layout();
    EXPECT_NE(first, 0U);
    view.bind(r2.get());
    EXPECT_EQ(view.layout(), first);  // same header: places stay
    EXPECT_EQ(view.placeOf("y"), 1);
    EXPECT_EQ(view.textAt(1), "4");
    EXPECT_EQ(view.placeOf("z"), NameSource::kAbsent);
    view.bind(other.get());
    EXPECT_NE(view.layout(), first);
    EXPECT_EQ(view.placeOf("y"), 0);
    const uint64_t before = view.layout();
    const size_t n = view.addNumber("rownumber");
    EXPECT_NE(view.layout(), before);
    EXPECT_EQ(view.placeOf("rownumber"), NameSource::kAsk);
    view.setNumber(n, 42);
    EXPECT_EQ(view.lookupText("rownumber"), "42");
    TupleView another;
    another.bind(r1.get());
    EXPECT_NE(another.layout(), first);  // numbers are never shared between views
}

}  // namespace
}  // namespace vornic
