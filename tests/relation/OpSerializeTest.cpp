// Serialize and Deserialize: the key-value form and back, the renamed
// identifier column, sorting and merging by identifier, cleaned keys, and
// the errors (which leave the relation as it was, unsorted).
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
using Names = std::vector<std::string>;

TEST(Serialize, OneRowPerValueAfterTheFirstColumn) {
    Relation r = makeRelation("name,age,city", {{"ann", "30", "rome"}, {"bob", "41", ""}});
    r.formats.set("age", "%d");
    r.Serialize();
    EXPECT_EQ(r.header->names(), (Names{"name", "key", "value"}));
    EXPECT_EQ(rowsOf(r), (Rows{{"ann", "age", "30"}, {"ann", "city", "rome"}, {"bob", "age", "41"}, {"bob", "city", ""}}));
    EXPECT_EQ(*r.formats.find("age"), "%d");
}

TEST(Serialize, IdentifierNamesAndRepeatedRows) {
    struct Case {
        const char* header;
        Rows rows;
        Names names;
        Rows result;
    };
    const Case cases[] = {
        {"key,a", {{"k", "1"}}, {"key0", "key", "value"}, {{"k", "a", "1"}}},
        {"value,a", {{"k", "1"}}, {"value0", "key", "value"}, {{"k", "a", "1"}}},
        {"id,a,b", {{"1", "x", "y"}, {"1", "x", "z"}}, {"id", "key", "value"}, {{"1", "a", "x"}, {"1", "b", "y"}, {"1", "b", "z"}}},
        {"id,a", {}, {"id", "key", "value"}, {}},
    };
    for (const Case& c : cases) {
        Relation r = makeRelation(c.header, c.rows);
        r.Serialize();
        EXPECT_EQ(r.header->names(), c.names) << c.header;
        EXPECT_EQ(rowsOf(r), c.result) << c.header;
    }
    Relation one = makeRelation("a", {{"1"}});
    const auto before = snapshot(one);
    EXPECT_EQ(raised([&] { one.Serialize(); }), (Raised{"Serialize less than 2 properties", 602}));
    EXPECT_EQ(snapshot(one), before);
}

TEST(Deserialize, OneRowPerIdentifierInTextOrder) {
    struct Case {
        Rows rows;
        Names names;
        Rows result;
    };
    const Case cases[] = {
        {{{"ann", "age", "30"}, {"ann", "city", "rome"}, {"bob", "age", "41"}, {"bob", "city", "oslo"}},
         {"name", "age", "city"},
         {{"ann", "30", "rome"}, {"bob", "41", "oslo"}}},
        // Text order of identifiers, keys in the order they first occur in
        // it; missing keys empty; the later value of a repeated key stays
        // (the sort keeps equal identifiers in their order).
        {{{"9", "a", "x"}, {"10", "b", "y"}, {"9", "a", "z"}},
         {"name", "b", "a"},
         {{"10", "y", ""}, {"9", "", "z"}}},
        // Keys are cleaned; a key naming the identifier column overwrites it.
        {{{"ann", "first name", "Ann"}, {"ann", "name", "other"}},
         {"name", "first_name"},
         {{"other", "Ann"}}},
        // The empty identifier sorts first and forms one row.
        {{{"b", "k", "1"}, {"", "k", "2"}, {"", "j", "3"}}, {"name", "k", "j"}, {{"", "2", "3"}, {"b", "1", ""}}},
        {{}, {"name"}, {}},
    };
    for (const Case& c : cases) {
        Relation r = makeRelation("name,key,value", c.rows);
        r.Deserialize();
        EXPECT_EQ(r.header->names(), c.names);
        EXPECT_EQ(rowsOf(r), c.result);
        for (const TupleRef& t : r.tuples) EXPECT_TRUE(t->SameFamily(*r.EmptyTuple()));
    }
}

TEST(Deserialize, RoundTripRestoresColumnsAndRenamedIdentifier) {
    Relation r = makeRelation("key,b,a", {{"2", "x", "y"}, {"1", "", "z"}});
    r.Serialize();
    r.Deserialize();
    EXPECT_EQ(r.header->names(), (Names{"key0", "b", "a"}));
    EXPECT_EQ(rowsOf(r), (Rows{{"1", "", "z"}, {"2", "x", "y"}}));
}

TEST(Deserialize, ErrorsLeaveTheRelationUnsorted) {
    struct Case {
        const char* header;
        Rows rows;
        Raised error;
    };
    const Case cases[] = {
        {"a,b", {{"1", "2"}}, {"Deserialize less than 3 properties", 602}},
        {"a,b,c,d", {{"1", "2", "3", "4"}}, {"Deserialize more than 3 properties", 602}},
        {"id,key,value", {{"2", "ok", "1"}, {"1", "", "2"}}, {"Invalid name", 102}},
        {"id,key,value", {{"2", "ok", "1"}, {"1", "2019", "2"}}, {"Invalid name", 102}},
    };
    for (const Case& c : cases) {
        Relation r = makeRelation(c.header, c.rows);
        const auto before = snapshot(r);
        EXPECT_EQ(raised([&] { r.Deserialize(); }), c.error) << c.header;
        EXPECT_EQ(snapshot(r), before) << c.header;
    }
}

}  // namespace
}  // namespace vornic
