// The commands that set or show how the top relation displays (format,
// label, formatdump) and the stack description (stack).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "InterpreterTestSupport.h"

namespace vornic::test {
namespace {

// The rows of the top relation, "v,v;v,v".
std::string rows(const LineHandler& lh) {
    std::string out;
    const Relation& r = lh.stack.back();
    for (const TupleRef& row : r.tuples) {
        // Text in out marks a row already written. That works for the stack description, whose
        // rows begin with a position number.
        if (!out.empty()) out += ";";
        for (size_t i = 0; i < r.header->size(); ++i) {
            if (i) out += ",";
            out += row->ValueIn(*r.header, i);
        }
    }
    return out;
}

// The name becomes part of the test's name, so it must be unique and hold only characters gtest
// accepts there, with no spaces or hyphens.
struct DisplayCase {
    const char* name;
    const char* script;
    const char* output;
};

// What ctest shows for a row: its name, not its bytes.
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class DisplayScript : public ::testing::TestWithParam<DisplayCase> {};

// Each row gets a new LineHandler, so no stack or format carries over between cases.
TEST_P(DisplayScript, Output) {
    LineHandler lh("text");
    EXPECT_EQ(lh.Run(GetParam().script), GetParam().output);
}

// The number in an error line is the script line it came from. A trailing "echo 1" shows whether
// the run went on: after "Stack empty" it prints, after an invalid format or label or an unknown
// field it does not. Replacing a format keeps its place in the dump, so a stays ahead of b.
const DisplayCase kDisplay[] = {
    {"FormatdumpNoFormats", "relation a\nformatdump", "Formats: \n"},
    {"FormatdumpInOrder", "relation a, b\nformat b \"%.1f\", a \"%d\"\nformatdump ignored words",
     "Formats: b %.1f, a %d\n"},
    {"FormatReplacesKeepsPlace", "relation a, b\nformat a \"%d\"\nformat b \"%x\"\nformat a \"%.2f\"\nformatdump",
     "Formats: a %.2f, b %x\n"},
    {"FormatShowsInPrint", "relation a\ninsert 1.5\nformat a \"%.2f\"\nprint", "a\n1.50\n"},
    {"FormatIndirectName", "set c = \"a\"\nrelation a\nformat c^ \"%d\"\nformatdump", "Formats: a %d\n"},
    {"EmptyStack", "format a \"%d\"\nlabel a A\nformatdump\necho 1",
     "{{error}}1 Error : Stack empty\n{{error}}2 Error : Stack empty\n{{error}}3 Error : Stack empty\n1\n\n"},
    {"FormatErrorsEndTheRun", "relation a\nformat\necho 1", "{{error}}2 Error : Invalid format\n"},
    {"FormatMissingQuotes", "relation a\nformat a %d", "{{error}}2 Error : Invalid format missing quotes\n"},
    {"FormatUnknownFieldKeepsEarlierItems", "relation a\nformat a \"%d\", b \"%d\"\necho 1",
     "{{error}}2 Error : Unknown field b\n"},
    {"LabelErrors", "relation a\nlabel\necho 1", "{{error}}2 Error : Invalid label\n"},
    {"LabelUnknown", "relation a\nlabel b Bee", "{{error}}2 Error : Unknown label b\n"},
    {"FormatOnlyTheTop", "relation a\ndup\nformat a \"%d\"\npop\nformatdump", "Formats: \n"},
};

INSTANTIATE_TEST_SUITE_P(Commands, DisplayScript, ::testing::ValuesIn(kDisplay),
                         [](const auto& info) { return std::string(info.param.name); });

// The HTML mode makes print write the wikitext table, where the label shows. The label runs past
// its first space, and the column keeps the name price in the header.
TEST(Label, ChangesOnlyTheTableHeading) {
    LineHandler lh("HTML");
    const std::string out = lh.Run("relation price\ninsert 3\nlabel price Unit price\nprint");
    EXPECT_NE(out.find("! Unit price\n"), std::string::npos) << out;
    EXPECT_EQ(lh.stack.back().labels.size(), 1u);
    EXPECT_EQ((*lh.stack.back().header)[0], "price");
}

// The items are applied in order: a gets its label before the unknown c fails, and the failure
// undoes nothing and leaves the relation on the stack.
TEST(Label, ItemsBeforeAFailureStay) {
    LineHandler lh;
    lh.Run("relation a, b\nlabel a Aa, c Cc");
    ASSERT_EQ(lh.stack.size(), 1u);
    EXPECT_TRUE(lh.stack.back().labels.contains("a"));
}

// The description is pushed as a relation and prints nothing. It does not count itself, so an
// empty stack gives its three columns and no rows.
TEST(StackDescription, EmptyStack) {
    LineHandler lh;
    EXPECT_EQ(lh.Run("stack"), "");
    ASSERT_EQ(lh.stack.size(), 1u);
    const Header& h = *lh.stack.back().header;
    EXPECT_EQ(std::vector<std::string>(h.begin(), h.end()),
              (std::vector<std::string>{"stack", "cardinality", "column"}));
    EXPECT_EQ(lh.stack.back().Cardinality(), 0);
}

// Positions count from 1 at the bottom, with one row per column. The second relation has no
// columns and so no row, which is why the positions go from 1 to 3.
TEST(StackDescription, PositionsCardinalitiesAndColumns) {
    LineHandler lh;
    lh.Run("relation x\ndata\n1\n2\n3\n4\n5\n6\n7\nend data\nrelation\nrelation y, z\nstack");
    ASSERT_EQ(lh.stack.size(), 4u);
    EXPECT_EQ(rows(lh), "1,7,x;3,0,y;3,0,z");
    // This run starts with an empty stack, so the four earlier relations are gone. The second
    // "stack" also describes the first one's result, at position 2 with two rows, one each for a
    // and b.
    lh.Run("relation a, b\ninsert 1, 2\ninsert 3, 4\ninsert 5, 6\nstack\nstack");
    EXPECT_EQ(rows(lh), "1,3,a;1,3,b;2,2,stack;2,2,cardinality;2,2,column");
    EXPECT_EQ(lh.stack.size(), 3u);
}

}  // namespace
}  // namespace vornic::test
