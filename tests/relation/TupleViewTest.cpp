// Evaluating expressions over a row view: columns, extra names that hide a
// column, rebinding, and names that fall through to the globals.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vornic
