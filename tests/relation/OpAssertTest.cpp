// Assert: the four methods and their answers, where each stops, and every
// inner error wrapped as "Assert Runtime Error ".
#include <gtest/gtest.h>

#include "RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Raised;
using testing::raised;
using testing::snapshot;

// Rows picked so that the cases differ: ann and cy share age and city, while names are distinct,
// and bob's age "0" is the one value that reads as false. The variable adult is "18", so "age >
// adult" holds for 30 and fails for 0.
Relation people() {
    return makeRelation("name,age,city", {{"ann", "30", "rome"}, {"bob", "0", "oslo"}, {"cy", "30", "rome"}},
                        std::make_shared<TextDict>(TextDict{{"adult", "18"}}));
}

TEST(Assert, Methods) {
    struct Case {
        const char* text;
        bool answer;
    };
    // For "unique age + 0" the rows give 30, 0 and 30, so cy's value repeats ann's and the answer
    // is false.
    const Case cases[] = {
        {"all age >= 0", true},
        {"all age", false},  // "0" fails
        {"all city", true},  // texts that are no numbers hold
        {"all age > adult", false},
        {"exists age > adult", true},
        {"exists age > 50", false},
        {"unique name", true},
        {"unique city", false},
        {"unique age + 0", false},
        {"columns city, name", true},
        {"columns name,name", true},
        {"columns name, zip", false},
        {"columns name,,age", false},
        {"columns ", false},  // one empty name
        {"all rownumber = 0", true},  // no rownumber: the name reads as "0"
    };
    // One relation serves all the cases, so the closing snapshot shows that none of them, true or
    // false, changed it.
    Relation r = people();
    const auto before = snapshot(r);
    for (const Case& c : cases) EXPECT_EQ(r.Assert(std::string_view(c.text)), c.answer) << c.text;
    EXPECT_EQ(snapshot(r), before);
}

TEST(Assert, WithoutRows) {
    Relation r = makeRelation("a", {});
    // Without rows the expression's own value doesn't count: "all" holds even for "0" and "exists"
    // fails even for "1".
    EXPECT_TRUE(r.Assert("all", "0"));
    EXPECT_FALSE(r.Assert("exists", "1"));
    EXPECT_TRUE(r.Assert("unique", "1"));
    EXPECT_TRUE(r.Assert("columns", "a"));
}

TEST(Assert, StopsAtTheDecidingRow) {
    // The last row would fail; the answer is known before it.
    Relation r = people();
    r.Insert(std::vector<std::string>{"dan", "5", "bern"});
    // Calling nosuch() raises an error, and "and"/"or" skip it except on dan's row. Here bob's row
    // is false and settles the answer first.
    EXPECT_FALSE(r.Assert("all", R"(name !== "bob" and (name !== "dan" or nosuch()))"));
    EXPECT_TRUE(r.Assert("exists", R"(name == "bob" or (name == "dan" and nosuch()))"));
    // The bracketed part is the same for the first three rows, so rome, oslo, rome already repeats
    // at cy.
    EXPECT_FALSE(r.Assert("unique", R"(city . (name == "dan" and nosuch()))"));
    // The counterpart: "or 1" lets the first three rows hold, so dan's row is reached and its
    // error surfaces.
    EXPECT_EQ(raised([&] { r.Assert("all", R"(name == "dan" and nosuch() or 1)"); }).number, 402);
}

TEST(Assert, Errors) {
    auto [functions, probe] = testing::withProbe();
    Relation r = people();
    r.functions = functions;  // not handed to the assert's evaluator
    Relation empty = makeRelation("a", {});
    // Without a space after the method there is no expression to take, which is reported unwrapped
    // as 401; errors from further in carry 402.
    EXPECT_EQ(raised([&] { r.Assert(std::string_view("all")); }), (Raised{"Assert missing expression", 401}));
    EXPECT_EQ(raised([&] { r.Assert(std::string_view("")); }), (Raised{"Assert missing expression", 401}));
    EXPECT_EQ(raised([&] { r.Assert(std::string_view("every 1")); }),
              (Raised{"Assert Runtime Error Assert invalid method", 402}));
    EXPECT_EQ(raised([&] { r.Assert(std::string_view(" all 1")); }),
              (Raised{"Assert Runtime Error Assert invalid method", 402}));
    // The relation has no rows, so this error shows that the expression is compiled even when
    // there is nothing to evaluate it on.
    const Raised syntax = raised([&] { empty.Assert("all", "(1"); });
    EXPECT_EQ(syntax.number, 402);
    EXPECT_EQ(syntax.message.rfind("Assert Runtime Error Compile", 0), 0u) << syntax;
    EXPECT_EQ(raised([&] { r.Assert("all", "probe(1)"); }).message.rfind("Assert Runtime Error Function not defined", 0),
              0u);
    // The function was never called, not merely reported as undefined.
    EXPECT_TRUE(probe->seen.empty());
}

}  // namespace
}  // namespace vornic
