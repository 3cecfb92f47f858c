// Rename: pairs applied in order with each column kept in its place, values
// following their column by position, the errors (an empty or unresolved
// new name among them), and that a failed rename changes nothing.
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

Relation abc() {
    return makeRelation("a,b,c", {{"1", "2", "3"}, {"4", "5", "6"}},
                        std::make_shared<TextDict>(TextDict{{"v", "a"}, {"w", "z"}}));
}

TEST(Rename, ColumnsKeepTheirPlaceAndValues) {
    struct Case {
        const char* pairs;
        Names header;
    };
    const Case cases[] = {
        {"b x", {"a", "x", "c"}},
        {"b b", {"a", "b", "c"}},
        {"a x, c y", {"x", "b", "y"}},
        {"a x,c y", {"x", "b", "y"}},
        {"a b2, b2 b3", {"b3", "b", "c"}},  // a later pair sees the earlier's name
        {"v^ w^", {"z", "b", "c"}},
        {" a q\t", {"q", "b", "c"}},
        // A name freed by an earlier pair is taken again: each value still
        // stays in its column.
        {"a x, c a, a d", {"x", "b", "d"}},
    };
    for (const Case& c : cases) {
        Relation r = abc();
        r.Rename(std::string_view(c.pairs));
        EXPECT_EQ(r.header->names(), c.header) << c.pairs;
        EXPECT_EQ(rowsOf(r), (Rows{{"1", "2", "3"}, {"4", "5", "6"}})) << c.pairs;
        for (const TupleRef& t : r.tuples) EXPECT_TRUE(t->SameFamily(*r.EmptyTuple())) << c.pairs;
    }
}

TEST(Rename, SwappedNamesLandOnTheRightValues) {
    Relation r = makeRelation("a,c", {{"1", "2"}});
    r.Rename(std::string_view("a b, c a, a d"));
    ASSERT_EQ(r.header->names(), (Names{"b", "d"}));
    const TupleRef& row = r.tuples.Value(0);
    EXPECT_EQ(row->Value("b"), "1");
    EXPECT_EQ(row->Value("d"), "2");
    EXPECT_FALSE(row->HasKey("a"));
}

TEST(Rename, ErrorsChangeNothing) {
    struct Case {
        const char* pairs;
        Raised error;
    };
    const Case cases[] = {
        {"a", {"Invalid rename", 121}},
        {"a b c", {"Invalid rename", 121}},
        {"a  x", {"Invalid rename", 121}},
        {"", {"Invalid rename", 121}},
        {"a x,", {"Invalid rename", 121}},
        {"q x", {"Unknown rename", 122}},
        {"1a x", {"Unknown rename", 122}},
        {"u^ x", {"Unknown rename", 122}},
        {"a b", {"Rename newname exists already ", 122}},
        {"a b, b a", {"Rename newname exists already ", 122}},
        // The new name must be a name: not an invalid one, not an indirect
        // one whose variable is unset.
        {"a 1x", {"Invalid rename", 121}},
        {"a u^", {"Invalid rename", 121}},
        {"a x, b -", {"Invalid rename", 121}},
    };
    Relation r = abc();
    const auto before = snapshot(r);
    for (const Case& c : cases) {
        EXPECT_EQ(raised([&] { r.Rename(std::string_view(c.pairs)); }), c.error) << c.pairs;
        EXPECT_EQ(snapshot(r), before) << c.pairs;
    }
}

TEST(Rename, ArrayFormAndARelationWithoutRows) {
    Relation r = makeRelation("k,n", {});
    r.Rename(Names{"k k", " n total"});
    EXPECT_EQ(r.header->names(), (Names{"k", "total"}));
    EXPECT_EQ(r.Cardinality(), 0);
}

}  // namespace
}  // namespace vornic
