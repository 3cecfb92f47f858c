// Tab-separated relation text: the writer's layout and formats, the reader's
// line ends, header cleaning, short and long lines, its errors, and the
// round trip for values without tabs or line ends.
#include <gtest/gtest.h>

#include "RelationTextSupport.h"
#include "formats/ColumnFormats.h"
#include "formats/ColumnLabels.h"
#include "formats/RelationText.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Expected;
using testing::Raised;
using testing::raised;
using testing::Rows;
using testing::rowsOf;

TEST(RelationTab, Writer) {
    EXPECT_EQ(Tab(makeRelation("a,b", {{"1", "x"}, {"2", "y"}})), "a\tb\n1\tx\n2\ty");
    EXPECT_EQ(Tab(makeRelation("a,b", {})), "a\tb");
    Relation r = makeRelation("a,b,c", {{"abc", "2.5", "q"}});
    Format1(r, std::string_view("a \"%.1f\", b \"%.2f\", c \"\""));
    Label(r, std::string_view("a Label"));
    EXPECT_EQ(Tab(r), "a\tb\tc\n0.0\t2.50\tq");  // "abc" reads as 0; labels never show
}

TEST(RelationTab, Reader) {
    struct Case {
        const char* text;
        std::vector<std::string> header;
        Rows rows;
    };
    const Case cases[] = {
        {"a\tb\n1\tx\n2\ty", {"a", "b"}, {{"1", "x"}, {"2", "y"}}},
        {"a\tb\r\n1\tx\r\n2\ty", {"a", "b"}, {{"1", "x"}, {"2", "y"}}},
        {"a\tb\r1\tx\r2\ty", {"a", "b"}, {{"1", "x"}, {"2", "y"}}},
        {"a\tb\n1\tx\n", {"a", "b"}, {{"1", "x"}, {"", ""}}},        // a final line end: one empty row
        {"a\tb\n1\tx\n\n\n", {"a", "b"}, {{"1", "x"}, {"", ""}}},    // however many
        {"a\tb\tc\n1\n1\t2\t3\t4", {"a", "b", "c"}, {{"1", "", ""}, {"1", "2", "3"}}},
        {" name\tname \t2x", {"name", "name_", "x"}, {}},
        {"a\tb\n1\t2\n1\t2\n3\t4", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},  // equal lines: one row
        {"a\n \"q\" ", {"a"}, {{" \"q\" "}}},                             // fields as they stand
        {"a b\ta_b", {"a_b"}, {}},  // names that clean alike, no row: no error
    };
    for (const Case& c : cases) {
        Relation r = makeRelation("old", {{"gone"}});
        r.labels.set("old", "kept");
        AssignTab(r, c.text);
        EXPECT_EQ(r.header->names(), c.header) << c.text;
        EXPECT_EQ(rowsOf(r), c.rows) << c.text;
        EXPECT_EQ(r.labels.size(), 1u);  // formats and labels are left as they are
    }
}

TEST(RelationTab, ReaderErrors) {
    struct Case {
        const char* text;
        Expected error;
        std::vector<std::string> header;  // as far as it got
    };
    const Case cases[] = {
        {"", {"Invalid name", 102}, {}},
        {"a\t", {"Invalid name", 102}, {"a"}},
        {"a\t\tb\n1", {"Invalid name", 102}, {"a"}},
        {"a\t123", {"Invalid name", 102}, {"a"}},  // cleans to "23"
        // Mend: fields that clean to one name give a clear error at the
        // first row instead of reading past the header.
        {"a b\ta_b\n1\t2", {"TXT duplicate column a_b", 121}, {"a_b"}},
        {"x\tx\n", {"TXT duplicate column x", 121}, {"x"}},
    };
    for (const Case& c : cases) {
        Relation r;
        EXPECT_EQ(raised([&] { AssignTab(r, c.text); }), c.error.raised()) << c.text;
        EXPECT_EQ(r.header->names(), c.header) << c.text;
        EXPECT_EQ(r.Cardinality(), 0) << c.text;
    }
}

TEST(RelationTab, RoundTripWithoutTabsOrLineEnds) {
    std::mt19937 rng(61201);
    for (int round = 0; round < 300; ++round) {
        const Relation written = testing::generatedRelation(rng, testing::kPlainPieces);
        Relation read;
        AssignTab(read, Tab(written));
        ASSERT_EQ(read.header->names(), written.header->names());
        ASSERT_EQ(rowsOf(read), rowsOf(written)) << Tab(written);
    }
}

}  // namespace
}  // namespace vornic
