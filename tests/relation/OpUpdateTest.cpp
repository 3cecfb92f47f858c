// Update: the statement form (where, letter case, indirect columns), which
// condition results apply, rownumber in the value only, rows that merge, and
// errors that leave the relation as it was.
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

Relation stock() {
    return makeRelation("item,price,qty", {{"pen", "2", "0"}, {"ink", "1.5", "4"}, {"pad", "3", "0"}});
}

TEST(Update, StatementForms) {
    struct Case {
        const char* statement;
        Rows rows;
    };
    const Case cases[] = {
        {"price = price * 2", {{"pen", "4", "0"}, {"ink", "3", "4"}, {"pad", "6", "0"}}},
        {"price = 0 where qty = 0", {{"pen", "0", "0"}, {"ink", "1.5", "4"}, {"pad", "0", "0"}}},
        {"price = qty WHERE price > 1.5", {{"pen", "0", "0"}, {"ink", "1.5", "4"}, {"pad", "0", "0"}}},
        {"price = rownumber", {{"pen", "1", "0"}, {"ink", "2", "4"}, {"pad", "3", "0"}}},
        {"price =", {{"pen", "", "0"}, {"ink", "", "4"}, {"pad", "", "0"}}},
        {"col^ = 9", {{"pen", "9", "0"}, {"ink", "9", "4"}, {"pad", "9", "0"}}},
        // Only the exact result "1" (after the display rule) applies.
        {"price = 7 where 2", {{"pen", "2", "0"}, {"ink", "1.5", "4"}, {"pad", "3", "0"}}},
        {R"(price = 7 where "yes")", {{"pen", "2", "0"}, {"ink", "1.5", "4"}, {"pad", "3", "0"}}},
        {"price = 7 where 1.0", {{"pen", "7", "0"}, {"ink", "7", "4"}, {"pad", "7", "0"}}},
        // The condition has no rownumber: the name is looked up as any other.
        {"price = 7 where rownumber = 2", {{"pen", "2", "0"}, {"ink", "1.5", "4"}, {"pad", "3", "0"}}},
    };
    for (const Case& c : cases) {
        Relation r = stock();
        r.globals = std::make_shared<TextDict>(TextDict{{"col", "price"}});
        r.Update(std::string_view(c.statement));
        EXPECT_EQ(rowsOf(r), c.rows) << c.statement;
        EXPECT_EQ(r.header->names(), (std::vector<std::string>{"item", "price", "qty"}));
    }
}

TEST(Update, RowsOutsideTheConditionStayTheSameObjects) {
    Relation r = stock();
    const auto before = snapshot(r);
    r.Update("qty = 0", "price", "5");
    const auto after = snapshot(r);
    EXPECT_NE(after.rows[0], before.rows[0]);
    EXPECT_EQ(after.rows[1], before.rows[1]);
    EXPECT_EQ(rowsOf(r)[0], (std::vector<std::string>{"pen", "5", "0"}));
}

TEST(Update, RowsThatBecomeEqualMergeAtTheFirstPosition) {
    Relation r = makeRelation("k,x", {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"b", "1"}});
    r.Update(std::string_view("x = 1"));
    EXPECT_EQ(rowsOf(r), (Rows{{"a", "1"}, {"b", "1"}}));
}

TEST(Update, ErrorsLeaveTheRelationAsItWas) {
    Relation r = stock();
    auto notifier = std::make_shared<testing::ProgressRecorder>();
    r.Notifier = notifier;
    const auto before = snapshot(r);
    const auto error = [&](const char* statement) { return raised([&] { r.Update(std::string_view(statement)); }); };
    EXPECT_EQ(error("nosuch = 1"), (Raised{"Update column does not exist", 601}));
    EXPECT_EQ(error("1x = 1"), (Raised{"Update column does not exist", 601}));
    EXPECT_EQ(error("price=1"), (Raised{"Extend missing =", 601}));
    EXPECT_EQ(error(""), (Raised{"Extend missing =", 601}));
    // The expression compiles first; then the condition.
    EXPECT_EQ(error("price = (1 where (2").message, error("price = (1 where 1").message);
    EXPECT_EQ(error("price = 1 where (2").number, 21);
    // " where " inside a literal still splits the statement.
    EXPECT_EQ(error(R"(price = "a where b")"), (Raised{"Tokenize open string", 13}));
    // An error on the second row, after the first was updated.
    EXPECT_EQ(error("price = qty = 4 and nosuch()").message.rfind("Function not defined", 0), 0u);
    EXPECT_EQ(snapshot(r), before);
}

TEST(Update, ClearsTheNotifierAndReportsFromTheFront) {
    Rows rows;
    for (int i = 0; i < 4002; ++i) rows.push_back({std::to_string(i)});
    Relation r = makeRelation("x", rows);
    auto notifier = std::make_shared<testing::ProgressRecorder>();
    r.Notifier = notifier;
    r.Update(std::string_view("x = x + 1 where x < 1"));
    EXPECT_EQ(notifier->calls, (std::vector<int64_t>{0, 99}));
    EXPECT_EQ(r.Notifier, nullptr);
    EXPECT_EQ(rowsOf(r)[0], std::vector<std::string>{"1"});
    EXPECT_EQ(r.Cardinality(), 4001);  // 0 became 1, which row 1 holds already
}

}  // namespace
}  // namespace vornic
