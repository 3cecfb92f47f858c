// The wikitext data table: the exact text of the example, the empty and
// column-less relations, the row-limit rule and the cell rules.
#include <gtest/gtest.h>

#include "formats/ColumnFormats.h"
#include "formats/WikiTable.h"
#include "tests/relation/RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Rows;

// A column with a format, here price, gets right-aligned cells, while item's cells are bare. The
// label changes only the heading, and the empty limit prints both rows.
TEST(ToHTML, TheExampleTable) {
    Relation r = makeRelation("item,price", {{"pen", "2.5"}, {"ink", "12"}});
    Format1(r, "price \"%.2f\"");
    r.labels.set("price", "Unit price");
    EXPECT_EQ(ToHTML(r, ""),
              "{| class=\"datatable\" \n"
              "|-\n"
              "! item !! Unit price\n"
              "|-\n"
              "| pen || align=\"right\"  | 2.50\n"
              "|-\n"
              "| ink || align=\"right\"  | 12.00\n"
              "|}\n"
              "\n");
}

// The heading line is written even with no rows, and with no columns its mark stands alone.
TEST(ToHTML, WithoutRowsOrColumns) {
    EXPECT_EQ(ToHTML(makeRelation("a,b", {}), "5"), "{| class=\"datatable\" \n|-\n! a !! b\n|}\n\n");
    Relation none;
    EXPECT_EQ(ToHTML(none, ""), "{| class=\"datatable\" \n|-\n! \n|}\n\n");
}

// The values of column i of the printed rows; row k holds "k".
std::vector<int> printed(int rows, std::string_view limit) {
    Rows values;
    for (int k = 0; k < rows; ++k) values.push_back({std::to_string(k)});
    const std::string text = ToHTML(makeRelation("i", values), limit);
    std::vector<int> out;
    size_t at = 0;
    // Only data rows start a line with a bar and a space; headings, separators and the end mark
    // differ. Column i has no format, so its cell is a bare number running to the line end, where
    // the next match can start.
    while ((at = text.find("\n| ", at)) != std::string::npos) {
        at += 3;
        out.push_back(std::stoi(text.substr(at, text.find('\n', at) - at)));
    }
    return out;
}

std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int k = first; k <= last; ++k) out.push_back(k);
    return out;
}

// A positive limit keeps the first rows, a negative one the last, unless just one row would be
// hidden: with "10", 12 rows print 10 but 11 rows print 11. Trailing words are ignored, and zero,
// a plain word or a number too large for a double means no limit.
TEST(ToHTML, RowLimit) {
    struct Case {
        int rows;
        std::string limit;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {12, "", range(0, 11)},      {12, "0", range(0, 11)},   {12, "all", range(0, 11)},
        {12, "10", range(0, 9)},     {11, "10", range(0, 10)},  {10, "10", range(0, 9)},
        {12, "-10", range(2, 11)},   {11, "-10", range(0, 10)}, {12, "5 rows", range(0, 4)},
        {10, "2.5", range(0, 1)},    {10, "0.5", range(0, 0)},  {10, "-2.5", range(7, 9)},
        {3, "1", range(0, 0)},       {3, "-1", range(2, 2)},    {2, "1", range(0, 1)},
        {2, "-1", range(0, 1)},      {0, "3", {}},              {5, "1e400", range(0, 4)},
        {5, "-1e400", range(0, 4)},  {5, " 2", range(0, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printed(c.rows, c.limit), c.positions) << c.rows << " rows, limit \"" << c.limit << '"';
    }
}

TEST(ToHTML, CellsOfFormattedColumnsAreNumbersAlignedRight) {
    Relation r = makeRelation("raw,empty,hash,fixed",
                              {{"a || b | c\nd", "x", "0", "abc"}, {"1", "y", "text", "3.14159"}, {"2", "z", "0.5", ""}});
    // An empty format counts as none, so x gets no alignment. The other two formats read the cell
    // as a number, with text or nothing as 0: "abc" gives 0.0, and "text" under # gives a blank.
    Format1(r, "empty \"\",hash \"#\",fixed \"%.1f\"");
    r.labels.set("raw", "Raw!");
    r.labels.set("nope", "unused");
    EXPECT_EQ(ToHTML(r, ""),
              "{| class=\"datatable\" \n|-\n! Raw! !! empty !! hash !! fixed\n"
              "|-\n| a || b | c\nd || x || align=\"right\"  |  || align=\"right\"  | 0.0\n"
              "|-\n| 1 || y || align=\"right\"  |  || align=\"right\"  | 3.1\n"
              "|-\n| 2 || z || align=\"right\"  | # || align=\"right\"  | 0.0\n"
              "|}\n\n");
}

}  // namespace
}  // namespace vornic
