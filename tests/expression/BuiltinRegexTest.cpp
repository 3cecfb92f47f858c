// The regular-expression built-ins: match test, replace-all with group
// references, errors and their kinds, limits against catastrophic
// backtracking. The wrapper under them is tested in tests/base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinTestSupport.h"
#include "expression/Errors.h"
#include "base/Regex.h"

namespace vornic {
namespace {

using test::pushed;

// A pattern that backtracks exponentially on a text that almost matches.
const char* kCatastrophic = "(a|aa)+$";
const std::string kAlmost = std::string(80, 'a') + "!";

TEST(BuiltinRegex, MatchTestAndReplaceAll) {
    struct Case {
        const char* label;
        XPStack arguments;
        const char* result;
    };
    const Case cases[] = {
        {":regex", {"asdf", "s.f"}, "1"},
        {":regex", {"asdf", "s..f"}, "0"},
        {":regex", {"ASDF", "s.f"}, "0"},              // case-sensitive by default
        {":regex", {"a\nb", "a.b"}, "0"},              // "." stops at a line break
        {":regex", {"jkl\xC3\xB6", "^.{4}$"}, "1"},    // UTF mode: one "." per character
        {":regex", {"", ""}, "1"},
        {":regexreplace", {"a1b22c", "[0-9]+", "#"}, "a#b#c"},
        {":regexreplace", {"ab", "(a)(b)", "$2$1"}, "ba"},
        {":regexreplace", {"ab", "(a)(b)", "${2}x"}, "bx"},
        {":regexreplace", {"abc", "x", "y"}, "abc"},
        {":regexreplace", {"ab", "(a)", "[$7]"}, "[]b"},        // a group that does not exist is empty
        {":regexreplace", {"ab", "(x)?a", "[$1]"}, "[]b"},      // so is an unset one
        {":regexreplace", {"a", "a", "$x $ $$ ${"}, "$x $ $ ${"},  // other "$" stay literal
        {":regexreplace", {"\xC3\xB6\xC3\xB6", "", "-"}, "-\xC3\xB6-\xC3\xB6-"},
    };
    for (const Case& c : cases) EXPECT_EQ(pushed(c.label, c.arguments), c.result) << c.label << " " << c.arguments[1];
    EXPECT_EQ(test::evaluate("\"asdf\" regex \"s.f\""), "1");
}

TEST(BuiltinRegex, ErrorsAndTheirKinds) {
    // regex turns the library's error into XPError 111 with its message.
    for (const XPStack& args : {XPStack{"x", "("}, XPStack{kAlmost, kCatastrophic}}) {
        XPStack stack = args;
        try {
            test::builtin(":regex").run(stack);
            ADD_FAILURE() << args[1] << " did not fail";
        } catch (const XPError& e) {
            EXPECT_EQ(e.number(), 111);
            EXPECT_FALSE(std::string(e.what()).empty());
        }
        EXPECT_TRUE(stack.empty());
    }
    XPStack stack = {"x", "("};
    try {
        test::builtin(":regex").run(stack);
    } catch (const XPError& e) {
        EXPECT_STREQ(e.what(), "missing closing parenthesis");
    }
    // regexreplace lets the library's own error pass, not an XPError.
    for (const XPStack& args : {XPStack{"x", "(", "y"}, XPStack{kAlmost, kCatastrophic, "y"}}) {
        XPStack s = args;
        EXPECT_THROW(test::builtin(":regexreplace").run(s), RegexError) << args[1];
    }
}

}  // namespace
}  // namespace vornic
