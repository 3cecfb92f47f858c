// JSON relation text: the writer's fixed layout and escapes, the reader's
// row arrays, partial rows, values that are no strings, its errors, and the
// round trip for any values.
#include <gtest/gtest.h>

#include "RelationTextSupport.h"
#include "formats/ColumnFormats.h"
#include "formats/DocumentError.h"
#include "formats/RelationText.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Raised;
using testing::raised;
using testing::Rows;
using testing::rowsOf;

TEST(RelationJSON, Writer) {
    EXPECT_EQ(JSON(makeRelation("a,b", {{"1", "x"}, {"2", "y"}})),
              "{ \"relation\": [ \n { \"a\": \"1\", \"b\": \"x\" } ,\n { \"a\": \"2\", \"b\": \"y\" } \n]}");
    // Without rows the column names do not appear in the text at all, so reading it back gives a
    // relation with no columns.
    EXPECT_EQ(JSON(makeRelation("a,b", {})), "{ \"relation\": [ \n\n]}");
    // The letters g and h after the hex escapes are no hex digits, so each escape ends where it
    // should; a letter from a to f there would be taken into it.
    Relation r = makeRelation("a", {{"q\"b\\c\rd\te\nf\x01g\x1F\x7Fh\xC3\xA9"}});
    // The format must leave no trace: applied to this text, "%.2f" would print a number, yet JSON
    // writes the stored value.
    Format1(r, std::string_view("a \"%.2f\""));
    // Mend: every control character is escaped, not only CR, tab and LF.
    EXPECT_EQ(JSON(r), "{ \"relation\": [ \n { \"a\": \"q\\\"b\\\\c\\rd\\te\\nf\\u0001g\\u001f\x7Fh\xC3\xA9\" } \n]}");
}

// Starts from an empty relation because AssignJSON adds to its target; the result then holds just
// what the text gave.
Relation readJSON(std::string_view text) {
    Relation r;
    AssignJSON(r, text);
    return r;
}

// The arrays inside the root hold the rows, whether the root is an object or an array. Columns
// join the header as they first appear, and members are matched by name, so {"b": "y", "a": "2"}
// under the header a, b reads as the row 2, y.
TEST(RelationJSON, Reader) {
    struct Case {
        const char* text;
        std::vector<std::string> header;
        Rows rows;
    };
    // In the last case the nested array is passed over and the repeated {"a": "1"} is dropped as
    // an equal row, so four entries leave two rows.
    const Case cases[] = {
        {R"({"relation": [{"a": "1", "b": "x"}, {"b": "y", "a": "2"}]})", {"a", "b"}, {{"1", "x"}, {"2", "y"}}},
        {R"({ "relation": [ )" "\n\n]}", {}, {}},
        {R"([{"a": "1"}])", {}, {}},                                  // objects at the root are skipped
        {R"([[{"a": "1"}], {"skip": 1}, [{"b": "2"}]])", {"a", "b"}, {{"1", ""}, {"", "2"}}},
        {R"({"r": [{"a": 1.50, "b": true, "c": null, "d": [1, {"e": "f"}], "e": {}}]})",
         {"a", "b", "c", "d", "e"},
         {{"1.50", "true", "null", R"([1,{"e":"f"}])", "{}"}}},
        {R"([[{"a": "1"}, [{"b": "skipped"}], {"a": "1"}, {"a": "2", "b": "3"}]])", {"a", "b"}, {{"1", ""}, {"2", "3"}}},
    };
    for (const Case& c : cases) {
        const Relation r = readJSON(c.text);
        EXPECT_EQ(r.header->names(), c.header) << c.text;
        EXPECT_EQ(rowsOf(r), c.rows) << c.text;
    }
}

TEST(RelationJSON, PartialRowsLackTheirMissingColumns) {
    const Relation r = readJSON(R"([[{"a": "1"}], [{"a": "1", "b": "2"}, {"b": "3"}]])");
    // A row without b and a row with b are different tuples even though a is 1 in both, so nothing
    // merges. The assertion also guards the positions 0 and 2 read below.
    ASSERT_EQ(r.Cardinality(), 3);
    const Tuple& first = *r.tuples.Value(0);
    const Tuple& last = *r.tuples.Value(2);
    EXPECT_FALSE(first.HasKey("b"));  // the earlier array's rows do not get the later column
    // Value gives the empty text for a missing column, so HasKey is what tells missing from empty.
    EXPECT_EQ(first.Value("b"), "");
    EXPECT_FALSE(last.HasKey("a"));
    EXPECT_EQ(last.Value("b"), "3");
    // Written back, a missing column is the empty text.
    EXPECT_EQ(JSON(r), "{ \"relation\": [ \n { \"a\": \"1\", \"b\": \"\" } ,\n { \"a\": \"1\", \"b\": \"2\" } ,\n"
                       " { \"a\": \"\", \"b\": \"3\" } \n]}");
    EXPECT_EQ(Tab(r), "a\tb\n1\t\n1\t2\n\t3");
}

// Unlike AssignTab and AssignCSV, which replace the old header and rows, AssignJSON keeps both and
// appends new columns after the existing ones.
TEST(RelationJSON, AddsToWhatIsThere) {
    Relation r = makeRelation("a", {{"0"}});
    AssignJSON(r, R"([[{"b": "1"}]])");
    EXPECT_EQ(r.header->names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.Cardinality(), 2);
}

TEST(RelationJSON, ReaderErrors) {
    struct Case {
        const char* text;
        Raised error;
        int64_t rowsBefore;  // rows added before the error stay
    };
    // An array's rows are added once the whole array has passed: a bad entry after a good row in
    // the same array leaves 0 rows, while one after a finished array leaves that array's 1. Names
    // are not cleaned as in the tab reader, so "a b" is refused.
    const Case cases[] = {
        {"{\"a\": ", {"parse error at line 1, column 7: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal", 0}, 0},
        {"\"text\"", {"JSON document is neither an object nor an array", 0}, 0},
        {R"({"r": [{"a": "1"}], "s": "x"})", {"JSON root entry is not an object or an array", 0}, 1},
        {R"([[{"a": "1"}], 5])", {"JSON root entry is not an object or an array", 0}, 1},
        {R"([[{"a": "1"}, "x"]])", {"JSON row is not an object or an array", 0}, 0},
        {R"([[{"a b": "1"}]])", {"Invalid name", 102}, 0},
        {R"([[{"1a": "1"}]])", {"Invalid name", 102}, 0},
    };
    for (const Case& c : cases) {
        Relation r;
        EXPECT_EQ(raised([&] { AssignJSON(r, c.text); }), c.error) << c.text;
        EXPECT_EQ(r.Cardinality(), c.rowsBefore) << c.text;
    }
}

TEST(RelationJSON, RoundTripForAnyValues) {
    std::vector<std::string> pieces = testing::kPlainPieces;
    for (const char* p : {"\t", "\n", "\r", "\r\n", "\x01", "\x1F", "\\n", "\\u0041", "\"\"", "{", "]"}) pieces.push_back(p);
    std::mt19937 rng(61203);
    for (int round = 0; round < 300; ++round) {
        // Generated relations have at least one row, which this round trip needs because the
        // header travels in the rows.
        const Relation written = testing::generatedRelation(rng, pieces);
        const Relation back = readJSON(JSON(written));
        ASSERT_EQ(back.header->names(), written.header->names());
        ASSERT_EQ(rowsOf(back), rowsOf(written)) << JSON(written);
    }
}

}  // namespace
}  // namespace vornic
