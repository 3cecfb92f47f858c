// The CSV writer: bare numbers, quoted texts with doubled quotes, formats
// applied before the numeric test, names never quoted.
#include <gtest/gtest.h>

#include "RelationTextSupport.h"
#include "formats/ColumnFormats.h"
#include "formats/ColumnLabels.h"
#include "formats/RelationText.h"

namespace vornic {
namespace {

using testing::makeRelation;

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

}  // namespace
}  // namespace vornic
