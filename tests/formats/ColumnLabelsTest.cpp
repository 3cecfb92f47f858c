// Column labels: the item grammar (blanks, quotes, commas), indirect names,
// the two errors and what stays applied before them.
#include <gtest/gtest.h>

#include "formats/ColumnLabels.h"
#include "tests/relation/RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Raised;
using testing::raised;

std::vector<std::pair<std::string, std::string>> labelsOf(const Relation& r) {
    return {r.labels.begin(), r.labels.end()};
}

TEST(ColumnLabels, ItemGrammar) {
    struct Case {
        const char* list;
        const char* label;  // the label stored for column a
    };
    const Case cases[] = {
        {"a Total amount", "Total amount"},
        {"a Total   amount", "Total   amount"},   // inner blanks stay as typed
        {"  a   Total amount  ", "Total amount"},  // outer blanks go
        {"a \"Total amount\"", "Total amount"},
        {"a say \"hi\" now", "say hi now"},        // inner quotes go too
        {"a \"\"", ""},                            // only quotes: the empty label
        {"a \" padded \"", " padded "},            // quotes go after the trim
    };
    for (const Case& c : cases) {
        Relation r = makeRelation("a", {});
        Label(r, std::string_view(c.list));
        EXPECT_EQ(labelsOf(r), (std::vector<std::pair<std::string, std::string>>{{"a", c.label}})) << c.list;
    }
}

TEST(ColumnLabels, ListsAndIndirection) {
    Relation r = makeRelation("a,b", {}, std::make_shared<TextDict>(TextDict{{"v", "b"}}));
    Label(r, std::string_view("a First, v^ Second,a Later"));
    EXPECT_EQ(labelsOf(r), (std::vector<std::pair<std::string, std::string>>{{"a", "Later"}, {"b", "Second"}}));
    EXPECT_TRUE(r.header->names() == (std::vector<std::string>{"a", "b"}));  // names unchanged
}

TEST(ColumnLabels, Errors) {
    struct Case {
        const char* list;
        Raised error;
        size_t applied;  // labels stored before the error
    };
    const Case cases[] = {
        {"", {"Invalid label", 121}, 0},
        {"a", {"Invalid label", 121}, 0},
        {"a x,", {"Invalid label", 121}, 1},               // the empty item after the comma
        {"a x, y,z", {"Invalid label", 121}, 1},           // a comma cannot be inside a label
        {"a x, b y", {"Unknown label b", 122}, 1},
        {"1a x", {"Unknown label ", 122}, 0},              // no valid name: nothing after the text
        {"\"a\" x", {"Unknown label ", 122}, 0},
        {"a\tx y", {"Unknown label ", 122}, 0},          // a tab separates no words
    };
    for (const Case& c : cases) {
        Relation r = makeRelation("a", {});
        EXPECT_EQ(raised([&] { Label(r, std::string_view(c.list)); }), c.error) << c.list;
        EXPECT_EQ(r.labels.size(), c.applied) << c.list;
    }
}

}  // namespace
}  // namespace vornic
