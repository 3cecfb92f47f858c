// Column formats: the item grammar and its checks in order, what stays stored
// after a bad item, and format2's "#" and apostrophe rules.
#include <gtest/gtest.h>

#include "formats/ColumnFormats.h"
#include "tests/relation/RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::raised;
using testing::Expected;
using testing::Raised;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Gives the stored formats in the order the container iterates them, so comparing the result
// checks the order of the entries as well as their contents.
Entries entriesOf(const Relation& r) {
    Entries out;
    for (const auto& [k, v] : r.formats) out.emplace_back(k, v);
    return out;
}

TEST(Format1, StoresItemsOrRaisesAtTheFirstBadOne) {
    struct Case {
        std::string text;
        Expected error;   // "(no error)" when the list is good
        Entries stored;   // formats afterwards (also after an error)
    };
    const Expected ok{"(no error)", -1};
    // Items are stored one by one, so those before a bad item stay: in the last case item gets
    // "a", nope raises 122, and price is never reached. A trailing comma leaves an empty last
    // item, which fails after price was stored.
    const Case cases[] = {
        {"price \"%.2f\"", ok, {{"price", "%.2f"}}},
        {"  item \"%s\" ,price \"%d\"  ", ok, {{"item", "%s"}, {"price", "%d"}}},
        {"price \"\"", ok, {{"price", ""}}},
        {"price\t\"x\"", {"Invalid format", 121}, {}},  // a tab is no word break
        {"price  \"x\"", {"Invalid format", 121}, {}},
        {"price \"a b\"", {"Invalid format", 121}, {}},
        {"price", {"Invalid format", 121}, {}},
        {"", {"Invalid format", 121}, {}},
        {"price \"x\",", {"Invalid format", 121}, {{"price", "x"}}},
        {"price %.2f\"", {"Invalid format missing quotes", 121}, {}},
        {"price \"%.2f", {"Invalid format missing quotes", 121}, {}},
        {"price \"", {"Invalid format missing quotes", 121}, {}},  // one quote is not a quoted pattern
        {"nope \"x", {"Invalid format missing quotes", 121}, {}},  // quotes are checked before the name
        {"\"price\" \"x\"", {"Unknown field ", 122}, {}},
        {"nope \"x\"", {"Unknown field nope", 122}, {}},
        {"which^ \"%.1f\"", ok, {{"price", "%.1f"}}},
        {"item \"a\",nope \"b\",price \"c\"", {"Unknown field nope", 122}, {{"item", "a"}}},
    };
    for (const Case& c : cases) {
        // Lets the case "which^" look up its column name here: the entry is then stored under
        // price, not under which.
        auto globals = std::make_shared<TextDict>(TextDict{{"which", "price"}});
        // Built anew for each case, because Format1 writes into the relation and entries left by
        // an earlier case would spoil the comparison.
        Relation r = makeRelation("item,price", {{"pen", "2.5"}}, globals);
        EXPECT_EQ(raised([&] { Format1(r, c.text); }), c.error.raised()) << c.text;
        EXPECT_EQ(entriesOf(r), c.stored) << c.text;
    }
}

// The second call goes through the overload taking a list of items. Column a must keep its place
// before b, not move to the end.
TEST(Format1, ALaterItemForTheSameColumnReplacesItsEntryInPlace) {
    Relation r = makeRelation("a,b", {});
    Format1(r, "a \"x\",b \"y\"");
    Format1(r, std::vector<std::string>{"a \"z\""});
    EXPECT_EQ(entriesOf(r), (Entries{{"a", "z"}, {"b", "y"}}));
}

TEST(format2, HashApostropheAndPlainPatterns) {
    struct Case {
        double value;
        std::string format;
        std::string shown;
    };
    // With "#", the cases put the limit for a blank between 1e-12 and 1e-11 in size, whatever the
    // sign. One leading apostrophe is dropped and the rest still works as a pattern, so 7 with
    // "'%03d" gives 007. Text without a percent sign, such as "0.00", comes back unchanged.
    const Case cases[] = {
        {0, "#", ""},          {1e-12, "#", ""},       {-1e-12, "#", ""},
        {1e-11, "#", "#"},     {0.5, "#", "#"},        {-3, "#", "#"},
        {5, "'abc", "abc"},    {5, "''abc", "'abc"},   {123.456, "0.00", "0.00"},
        {2.5, "%.2f", "2.50"}, {12, "%.2f", "12.00"},  {0, "", ""},
        {1234567, "%n", "1 234 567"}, {7, "'%03d", "007"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format2(c.value, c.format), c.shown) << c.format << " of " << c.value;
    }
}

}  // namespace
}  // namespace vornic
