// Comment and Uncomment as text transforms, over CR, LF and CR+LF.
#include <gtest/gtest.h>

#include "app/window/CommentText.h"

namespace vornic::app {
namespace {

struct CommentCase {
    const char* selection;
    const char* commented;
};

TEST(CommentLines, PrefixesEveryLineWhateverItsBreak) {
    const CommentCase cases[] = {
        {"", ""},
        {"a\rb", "// a\r// b"},
        {"a\rb\r", "// a\r// b\r// "},  // the line after a final break too
        {"a\nb", "// a\n// b"},
        {"a\r\nb\r\n", "// a\r\n// b\r\n// "},
        {"a\r\n\r\nb", "// a\r\n// \r\n// b"},
        {"mid", "// mid"},
        {"x\ry\nz\r\nw", "// x\r// y\n// z\r\n// w"},
    };
    for (const CommentCase& c : cases) {
        EXPECT_EQ(CommentLines(c.selection), c.commented) << c.selection;
        // Uncomment takes every prefix away again.
        EXPECT_EQ(UncommentLines(c.commented), c.selection) << c.commented;
    }
}

TEST(UncommentLines, RemovesOnlyAPrefixAtALineStart) {
    const CommentCase cases[] = {
        {"//x\r//  y", "//x\r y"},  // "//" without its blank stays; one prefix goes
        {"  // a\n\t// b", "  // a\n\t// b"},  // indented prefixes stay
        {"// // a", "// a"},            // one prefix per line
        {"a // b\r\n// c", "a // b\r\nc"},
        {"", ""},
    };
    for (const CommentCase& c : cases) EXPECT_EQ(UncommentLines(c.selection), c.commented) << c.selection;
}

}  // namespace
}  // namespace vornic::app
