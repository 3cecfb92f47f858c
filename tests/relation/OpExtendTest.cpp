// Extend: the new last column, rownumber, the statement form, the errors,
// and that a failure leaves header and rows exactly as they were.
#include <gtest/gtest.h>

#include "RelationTestSupport.h"

namespace vornic {
namespace {

using testing::columnOf;
using testing::makeRelation;
using testing::Raised;
using testing::raised;
using testing::Rows;
using testing::rowsOf;
using testing::snapshot;
using Values = std::vector<std::string>;

TEST(Extend, AppendsTheExpressionsDisplayValue) {
    Relation r = makeRelation("price,qty", {{"2", "3"}, {"1.5", "2"}});
    r.Extend(std::string_view("total = price * qty"));
    EXPECT_EQ(r.header->names(), (Values{"price", "qty", "total"}));
    EXPECT_EQ(rowsOf(r), (Rows{{"2", "3", "6"}, {"1.5", "2", "3"}}));
    r.Extend("blank", "");
    EXPECT_EQ(columnOf(r, "blank"), (Values{"", ""}));
    // Every row has exactly the header's columns: a union with a relation
    // over them succeeds.
    r.Union(makeRelation("blank,total,qty,price", {{"", "1", "1", "1"}}));
    EXPECT_EQ(r.Cardinality(), 3);
}

TEST(Extend, RownumberIsThePositionAndNeverStored) {
    Relation r = makeRelation("rownumber", {{"a"}, {"b"}, {"c"}});
    r.Extend(std::string_view("n = rownumber"));
    EXPECT_EQ(rowsOf(r), (Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}

TEST(Extend, IndirectNames) {
    Relation r = makeRelation("a", {{"1"}}, std::make_shared<TextDict>(TextDict{{"col", "total"}}));
    r.Extend(std::string_view("col^ = 1"));
    EXPECT_EQ(r.header->names(), (Values{"a", "total"}));
    EXPECT_EQ(raised([&] { r.Extend(std::string_view("col^ = 2")); }),
              (Raised{"Extend column exists already", 601}));
}

TEST(Extend, FailuresLeaveHeaderAndRowsAsTheyWere) {
    Relation r = makeRelation("price,qty", {{"2", "3"}, {"0", "1"}, {"5", "0"}});
    auto notifier = std::make_shared<testing::ProgressRecorder>();
    r.Notifier = notifier;
    const auto before = snapshot(r);
    const auto error = [&](const char* statement) { return raised([&] { r.Extend(std::string_view(statement)); }); };
    EXPECT_EQ(error("price = 1"), (Raised{"Extend column exists already", 601}));
    EXPECT_EQ(error("1x = 1"), (Raised{"Invalid name", 102}));
    EXPECT_EQ(error("v^ = 1"), (Raised{"Invalid name", 102}));
    EXPECT_EQ(error("x=1"), (Raised{"Extend missing =", 601}));
    EXPECT_EQ(error(""), (Raised{"Extend missing =", 601}));
    EXPECT_EQ(error("x = 1 +"), (Raised{"stack <2", 102}));
    EXPECT_EQ(error("x = (1").number, 21);
    // Fails at the third row, after two rows were built.
    EXPECT_EQ(error("x = qty = 0 and nosuch()").message.rfind("Function not defined", 0), 0u);
    EXPECT_EQ(snapshot(r), before);
    // The relation is still whole: a union over the old header succeeds.
    r.Union(makeRelation("qty,price", {{"9", "9"}}));
    EXPECT_EQ(r.Cardinality(), 4);
}

TEST(Extend, WithoutRowsAddsTheColumnAndClearsTheNotifier) {
    Relation r = makeRelation("a", {});
    r.Notifier = std::make_shared<testing::ProgressRecorder>();
    r.Extend(std::string_view("b = nosuch()"));
    EXPECT_EQ(r.header->names(), (Values{"a", "b"}));
    EXPECT_EQ(r.Notifier, nullptr);
}

}  // namespace
}  // namespace vornic
