// Insert: the list form, the text form evaluated against the run's
// variables (values as the evaluation pushed them), and the arity errors.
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
using Values = std::vector<std::string>;

TEST(Insert, ListFormAppendsAndKeepsAnEqualRowInPlace) {
    Relation r = makeRelation("a,b", {{"0", "y"}});
    r.Insert(Values{"1", "x"});
    // The equal row is not added again and the first keeps its position, so "0" stays ahead of
    // "1".
    r.Insert(Values{"0", "y"});
    EXPECT_EQ(rowsOf(r), (Rows{{"0", "y"}, {"1", "x"}}));
    EXPECT_EQ(raised<RelationError>([&] { r.Insert(Values{"1"}); }), (Raised{"Insert Arity", 101}));
    EXPECT_EQ(raised<RelationError>([&] { r.Insert(Values{"1", "2", "3"}); }), (Raised{"Insert Arity", 101}));
    EXPECT_EQ(r.Cardinality(), 2);
}

TEST(Insert, TextFormStoresTheValuesAsPushed) {
    auto globals = std::make_shared<TextDict>(TextDict{{"v", "from variable"}, {"a", "7"}});
    // The name a is both a column and a variable; the insert below stores "7", the variable's
    // value.
    Relation r = makeRelation("a,b,c", {}, globals);
    // A literal keeps its text; a computed number keeps the function's
    // number text, not Evaluate's display form; names are the variables.
    r.Insert(std::string_view(R"("1", 1 + 1, v)"));
    r.Insert(std::string_view(R"(a, "x", "")"));
    EXPECT_EQ(rowsOf(r), (Rows{{"1", "2.00000000000000e+0", "from variable"}, {"7", "x", ""}}));
}

TEST(Insert, TextFormErrorsLeaveTheRelationUnchanged) {
    Relation r = makeRelation("a,b", {{"1", "2"}});
    const auto before = snapshot(r);
    const auto error = [&](const char* text) { return raised([&] { r.Insert(std::string_view(text)); }); };
    EXPECT_EQ(error(R"("1")"), (Raised{"Insert Arity", 101}));
    EXPECT_EQ(error(""), (Raised{"Insert Arity", 101}));
    // Too few values fail the arity check with 101, but too many fail earlier, in the evaluation:
    // two columns take two of the three values, and the one left over raises 31.
    const Raised surplus = error(R"("1", "2", "3")");
    EXPECT_EQ(surplus.number, 31);
    EXPECT_EQ(surplus.message.rfind("Evaluate stack not consumed ", 0), 0u) << surplus;
    EXPECT_EQ(error("(1").number, 21);
    // One snapshot covers all the failures above, so neither a partial row nor a changed header
    // may remain from any of them.
    EXPECT_EQ(snapshot(r), before);
}

TEST(Insert, UserFunctionsReachTheTextForm) {
    auto [functions, probe] = testing::withProbe("called");
    Relation r = makeRelation("a", {});
    // Functions set on the relation are available to Insert's expressions, whereas Assert reports
    // the same probe as not defined.
    r.functions = functions;
    r.Insert(std::string_view(R"(probe("arg"))"));
    EXPECT_EQ(rowsOf(r), (Rows{{"called"}}));
    // The argument arrives as the plain text between the quotes.
    EXPECT_EQ(probe->seen, Values{"arg"});
}

TEST(Insert, RelationWithoutColumnsHoldsOneEmptyRow) {
    Relation r = makeRelation("", {});
    // Empty text gives no values, which is the right number for no columns; with two columns the
    // same text is an arity error. The second insert adds an equal empty row, so the count stays
    // 1.
    r.Insert(std::string_view(""));
    r.Insert(Values{});
    EXPECT_EQ(r.Cardinality(), 1);
    // With no columns to take it, even a single value is surplus.
    EXPECT_EQ(raised([&] { r.Insert(std::string_view("1")); }).number, 31);
}

}  // namespace
}  // namespace vornic
