// The CSV writer: bare numbers, quoted texts with doubled quotes, formats
// applied before the numeric test, names never quoted; assigning CSV text;
// and the round trip through the CSV reader for values without line breaks.
#include <gtest/gtest.h>

#include "RelationTextSupport.h"
#include "formats/ColumnFormats.h"
#include "formats/ColumnLabels.h"
#include "formats/RelationText.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Raised;
using testing::raised;
using testing::Rows;
using testing::rowsOf;

TEST(RelationCSV, Writer) {
    struct Case {
        Relation r;
        const char* text;
    };
    Case cases[] = {
        {makeRelation("a,b", {{"1", "x"}}), "a,b\n1,\"x\""},
        {makeRelation("a,b", {}), "a,b"},
        {makeRelation("a,b,c", {{"", "", ""}}), "a,b,c\n,,"},
        {makeRelation("a", {{"say \"hi\""}}), "a\n\"say \"\"hi\"\"\""},
        {makeRelation("a", {{"two\nlines, a tab\t"}}), "a\n\"two\nlines, a tab\t\""},
        {makeRelation("a", {{"-1.5e+3"}, {"+2"}, {"1,5"}, {"1x5"}, {" 5"}, {"1."}}),
         "a\n-1.5e+3\n+2\n\"1,5\"\n\"1x5\"\n\" 5\"\n\"1.\""},
    };
    for (Case& c : cases) EXPECT_EQ(CSV(c.r), c.text);
}

TEST(RelationCSV, FormatsComeBeforeTheNumericTest) {
    Relation r = makeRelation("price,code,plain", {{"2.5", "abc", "x"}});
    Format1(r, std::string_view("price \"%.2fEUR\", code \"%d\", plain \"\""));
    Label(r, std::string_view("price Price"));
    EXPECT_EQ(CSV(r), "price,code,plain\n\"2.50EUR\",0,\"x\"");
}

TEST(RelationCSV, Assigning) {
    struct Case {
        const char* text;
        std::vector<std::string> header;
        Rows rows;
    };
    const Case cases[] = {
        {"a,b\n1,\"x\"", {"a", "b"}, {{"1", "x"}}},
        {"a,b\r\n1,\"x\"\r2,y", {"a", "b"}, {{"1", "x"}, {"2", "y"}}},
        {"a\n1\n", {"a"}, {{"1"}, {""}}},  // the final line end is one empty line
        {"a\n\"two\nlines\"", {"a"}, {{"two lines"}}},  // the reader joins them with a blank
    };
    for (const Case& c : cases) {
        Relation r = makeRelation("old", {{"gone"}});
        AssignCSV(r, c.text);
        EXPECT_EQ(r.header->names(), c.header) << c.text;
        EXPECT_EQ(rowsOf(r), c.rows) << c.text;
    }
    Relation r;
    EXPECT_EQ(raised([&] { AssignCSV(r, "a,b\n1,2\n"); }),
              (Raised{"Read CSV field count in row not header count (line: 3, header: 2, fields:1)", 99}));
}

TEST(RelationCSV, RoundTripWithoutLineBreaks) {
    std::vector<std::string> pieces = testing::kPlainPieces;
    for (const char* p : {"\t", "\"\"", ";", "1", "-", "+", "e5", "1.5", "  "}) pieces.push_back(p);
    std::mt19937 rng(61202);
    for (int round = 0; round < 300; ++round) {
        const Relation written = testing::generatedRelation(rng, pieces);
        Relation back;
        AssignCSV(back, CSV(written));
        ASSERT_EQ(back.header->names(), written.header->names());
        ASSERT_EQ(rowsOf(back), rowsOf(written)) << CSV(written);
    }
}

}  // namespace
}  // namespace vornic
