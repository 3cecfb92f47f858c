// Parse: groups into columns, rows that do not match (which get the empty
// text in the added columns), names and groups of different counts, how the
// text form is cut, the errors, and a pattern that would backtrack for ever.
#include <gtest/gtest.h>

#include "RelationTestSupport.h"
#include "base/Regex.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Raised;
using testing::raised;
using testing::Rows;
using testing::rowsOf;
using testing::snapshot;
using Names = std::vector<std::string>;

Relation dates() {
    return makeRelation("id,date", {{"1", "2019-03-05"}, {"2", "none"}, {"3", "2020-12-31"}},
                        std::make_shared<TextDict>(TextDict{{"col", "date"}, {"target", "year"}}));
}

TEST(Parse, GroupsFillTheListedColumns) {
    struct Case {
        const char* text;
        Names header;
        Rows rows;
    };
    const Case cases[] = {
        {R"~(date "(\d+)-(\d+)-(\d+)" year, month, day)~",
         {"id", "date", "year", "month", "day"},
         {{"1", "2019-03-05", "2019", "03", "05"}, {"2", "none", "", "", ""}, {"3", "2020-12-31", "2020", "12", "31"}}},
        // More groups than names: the rest is ignored.
        {R"~(date "(\d+)-(\d+)-(\d+)" y,m)~",
         {"id", "date", "y", "m"},
         {{"1", "2019-03-05", "2019", "03"}, {"2", "none", "", ""}, {"3", "2020-12-31", "2020", "12"}}},
        // More names than groups: the rest stays empty in matched rows too.
        {R"~(date "(\d+)" y,m,d)~",
         {"id", "date", "y", "m", "d"},
         {{"1", "2019-03-05", "2019", "", ""}, {"2", "none", "", "", ""}, {"3", "2020-12-31", "2020", "", ""}}},
        // A pattern without groups only adds the columns.
        {R"~(date "\d" y)~", {"id", "date", "y"}, {{"1", "2019-03-05", ""}, {"2", "none", ""}, {"3", "2020-12-31", ""}}},
        // An existing column is filled in place and keeps its value elsewhere.
        {R"~(date "(\d+)-(\d+)" date,id)~",
         {"id", "date"},
         {{"03", "2019"}, {"2", "none"}, {"12", "2020"}}},
        // The same name twice: the later group wins.
        {R"~(date "(\d+)-(\d+)" m, m)~", {"id", "date", "m"}, {{"1", "2019-03-05", "03"}, {"2", "none", ""}, {"3", "2020-12-31", "12"}}},
        // Indirect field and column.
        {R"~(col^ "(\d+)" target^)~", {"id", "date", "year"}, {{"1", "2019-03-05", "2019"}, {"2", "none", ""}, {"3", "2020-12-31", "2020"}}},
        // Without quotes the first and last characters go all the same.
        {R"~(date (\d+) y)~", {"id", "date", "y"}, {{"1", "2019-03-05", ""}, {"2", "none", ""}, {"3", "2020-12-31", ""}}},
        // An optional group that takes no part reads as the empty text.
        {R"~(date "(x)?(\d+)" a,b)~", {"id", "date", "a", "b"}, {{"1", "2019-03-05", "", "2019"}, {"2", "none", "", ""}, {"3", "2020-12-31", "", "2020"}}},
    };
    for (const Case& c : cases) {
        Relation r = dates();
        r.Parse(std::string_view(c.text));
        EXPECT_EQ(r.header->names(), c.header) << c.text;
        EXPECT_EQ(rowsOf(r), c.rows) << c.text;
    }
}

TEST(Parse, EveryRowEndsWithEveryColumn) {
    Relation r = dates();
    r.Parse(std::string_view(R"~(date "(\d+)-" year)~"));
    for (const TupleRef& t : r.tuples) EXPECT_TRUE(t->SameFamily(*r.EmptyTuple()));
    // So a union over the same header succeeds, and a second parse of the
    // added column finds it in every row.
    r.Union(makeRelation("year,date,id", {{"1999", "x", "4"}}));
    r.Parse(std::string_view(R"~(year "(\d\d)$" yy)~"));
    EXPECT_EQ(testing::columnOf(r, "yy"), (Names{"19", "", "20", "99"}));
}

TEST(Parse, RowsThatBecomeEqualCollapse) {
    Relation r = makeRelation("v", {{"a-1"}, {"a-2"}, {"b-1"}});
    r.Parse(std::string_view(R"~(v "^(\w)" v)~"));
    EXPECT_EQ(rowsOf(r), (Rows{{"a"}, {"b"}}));
}

TEST(Parse, WithoutRowsOnlyTheHeaderChanges) {
    Relation r = makeRelation("a", {});
    r.Parse(std::string_view(R"~(nosuch "(x)" b)~"));
    EXPECT_EQ(r.header->names(), (Names{"a", "b"}));
}

TEST(Parse, ErrorsChangeNothing) {
    struct Case {
        const char* text;
        Raised error;
    };
    const Case cases[] = {
        {"date", {"Parse missing pattern", 0}},
        {"date  year", {"Parse missing pattern", 0}},
        {R"~(date " year)~", {"Parse missing pattern", 0}},
        {R"~(date "(\d+)" year,,day)~", {"Invalid name", 102}},
        {R"~(date "(\d+)" year,)~", {"Invalid name", 102}},
        {R"~(date "(\d+)")~", {"Invalid name", 102}},  // the empty list is one empty name
        {R"~(date "(\d+)" 1y)~", {"Invalid name", 102}},
        {R"~(date "(\d+)" nosuch^)~", {"Invalid name", 102}},
        {R"~(date "(\w+) (\w+)" a,b)~", {"Invalid name", 102}},  // cut at the blank
        {R"~(zip "(\d+)" year)~", {"Parse unknown field zip", 0}},
        {R"~(1x "(\d+)" year)~", {"Parse invalid field", 0}},
    };
    Relation r = dates();
    const auto before = snapshot(r);
    for (const Case& c : cases) {
        EXPECT_EQ(raised([&] { r.Parse(std::string_view(c.text)); }), c.error) << c.text;
        EXPECT_EQ(snapshot(r), before) << c.text;
    }
    EXPECT_NE(raised<RegexError>([&] { r.Parse(std::string_view(R"~(date "(\d+" year)~")); }).number, -1);
    EXPECT_EQ(snapshot(r), before);
}

TEST(Parse, BacktrackingHitsTheRegexLimits) {
    Relation r = makeRelation("v", {{"aaa"}, {std::string(80, 'a') + "!"}});
    const auto before = snapshot(r);
    EXPECT_NE(raised<RegexError>([&] { r.Parse(std::string_view(R"~(v "(a|aa)+$" x)~")); }).number, -1);
    EXPECT_EQ(snapshot(r), before);
}

}  // namespace
}  // namespace vornic
