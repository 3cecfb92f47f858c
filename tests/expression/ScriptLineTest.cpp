// The words of a script line: comment cutting and the two forms it gives
// (kept for output, trimmed for comparing with a word of the language), the
// first word and the rest, and assignments.
#include <gtest/gtest.h>

#include "expression/ScriptLine.h"

namespace vornic {
namespace {

TEST(ScriptLine, CommentCutKeepsBlanksForOutputOnly) {
    struct Case {
        const char* line;
        const char* withoutComment;
        const char* statement;
    };
    const Case cases[] = {
        {"end if // done", "end if ", "end if"},
        {"  \tgoto 7   //x", "goto 7   ", "goto 7"},
        {"// only a comment", "", ""},
        {"set a = \"http://x\"", "set a = \"http:", "set a = \"http:"},  // no quoting of its own
        {"a / b /c", "a / b /c", "a / b /c"},
        {"  plain  ", "plain", "plain"},
        {"", "", ""},
        {"x //a // b", "x ", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptLine::withoutComment(c.line), c.withoutComment) << c.line;
        EXPECT_EQ(ScriptLine::statement(c.line), c.statement) << c.line;
    }
}

TEST(ScriptLine, FirstWordAndRest) {
    struct Case {
        const char* text;
        const char* word;
        const char* rest;
        bool hasBlank;
    };
    const Case cases[] = {
        {"all x > 1", "all", "x > 1", true},
        {"all", "all", "", false},
        {"all ", "all", "", true},
        {" all", "", "all", true},
        {"a\tb c", "a\tb", "c", true},  // only a blank separates words
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        const ScriptLine::FirstWord w = ScriptLine::splitFirstWord(c.text);
        EXPECT_EQ(w.word, c.word) << c.text;
        EXPECT_EQ(w.rest, c.rest) << c.text;
        EXPECT_EQ(w.hasBlank, c.hasBlank) << c.text;
        EXPECT_EQ(ScriptLine::firstWord(c.text), c.word);
        EXPECT_EQ(ScriptLine::afterFirstWord(c.text), c.rest);
    }
}

TEST(ScriptLine, Assignments) {
    struct Case {
        const char* statement;
        const char* target;
        const char* body;
        bool hasEquals;
    };
    const Case cases[] = {
        {"a = b + 1", "a", "b + 1", true},
        {"a  =   b  ", "a", "b", true},
        {"a =", "a", "", true},
        {"a = ", "a", "", true},
        {"a=1", "a=1", "", false},      // the blanks around "=" are required
        {"a == 1", "a", "", false},
        {"a\t= 1", "a\t=", "", false},
        {"", "", "", false},
        {" a = 1", "", "", false},       // the target is the word before the first blank
    };
    for (const Case& c : cases) {
        const ScriptLine::Assignment a = ScriptLine::splitAssignment(c.statement);
        EXPECT_EQ(a.target, c.target) << c.statement;
        EXPECT_EQ(a.body, c.body) << c.statement;
        EXPECT_EQ(a.hasEquals, c.hasEquals) << c.statement;
    }
}

TEST(ScriptLine, TrailingBlanksOnly) {
    EXPECT_EQ(ScriptLine::withoutTrailingBlanks("  7 \t "), "  7");
    EXPECT_EQ(ScriptLine::withoutTrailingBlanks("   "), "");
    EXPECT_EQ(ScriptLine::withoutTrailingBlanks("x"), "x");
}

}  // namespace
}  // namespace vornic
