// The fixed-width text table: the exact example, widths in characters, the
// relations without rows or columns, store order and raw values.
#include <gtest/gtest.h>

#include "formats/ColumnFormats.h"
#include "formats/TextTable.h"
#include "tests/relation/RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;

TEST(Print, TheExampleTable) {
    const Relation r = makeRelation("name,n", {{"Ann", "7"}, {"Bartholomew", "12"}});
    EXPECT_EQ(Print(r),
              "──────────────\n"
              "name        n \n"
              "Ann         7 \n"
              "Bartholomew 12");
}

TEST(Print, Cases) {
    struct Case {
        std::string header;
        testing::Rows rows;
        std::string text;
    };
    const Case cases[] = {
        {"alpha,b", {}, "───────\nalpha b"},
        {"", {}, "\n"},
        {"", {{}}, "\n\n"},
        {"city,x", {{"Zürich", ""}, {"", "yy"}}, "─────────\ncity   x \nZürich   \n       yy"},
        {"a", {{"x\ty"}, {"1\n2"}}, "───\na  \nx\ty\n1\n2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Print(makeRelation(c.header, c.rows)), c.text) << c.header;
    }
}

TEST(Print, FollowsStoreOrderAndShowsStoredValues) {
    Relation r = makeRelation("k,v", {{"b", "2.5"}, {"a", "10"}});
    Format1(r, "v \"%.3f\"");
    r.labels.set("k", "Key");
    r.Order("k");
    EXPECT_EQ(Print(r), "─────\nk v  \na 10 \nb 2.5");
}

TEST(ArrayExtensionsSum, AddsFromTheFirst) {
    EXPECT_EQ(ArrayExtensions::Sum({}), 0.0);
    const std::vector<double> values{1e16, 1, 1, -1e16};
    EXPECT_EQ(ArrayExtensions::Sum(values), 0.0);  // in order: the ones are lost against 1e16
}

}  // namespace
}  // namespace vornic
