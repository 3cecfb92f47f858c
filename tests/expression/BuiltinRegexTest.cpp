// The regular-expression built-ins and the Regex module under them: match
// test, replace-all with group references, errors and their kinds, limits
// against catastrophic backtracking, the cache, options and UTF mode.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "BuiltinTestSupport.h"
#include "expression/Errors.h"
#include "expression/RegexCache.h"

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

TEST(Regex, CacheCompilesOncePerPatternAndOptions) {
    const auto a = Regex::cached("s.f");
    EXPECT_EQ(Regex::cached("s.f"), a);
    EXPECT_NE(Regex::cached("s.f", {.caseSensitive = false}), a);
    EXPECT_THROW(Regex::cached("("), RegexError);
    EXPECT_THROW(Regex::cached("("), RegexError);  // a rejected pattern is not kept
}

TEST(Regex, SharedAcrossThreadsWhileTheCacheEvicts) {
    // More patterns than the cache keeps, used from several threads at once:
    // a pattern dropped from the cache stays alive for its users.
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 600; ++i) {
                const std::string n = std::to_string((i * 7 + t) % 400);
                const auto re = Regex::cached("^x" + n + "$");
                if (!re->test("x" + n) || re->test("x" + n + "0")) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(Regex, SearchGivesGroupsAndOffsets) {
    const Regex re("(\\d+)(x)?-(\\w)?");
    const auto m = re.search("ab 12- 34x-z", 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->groups, (std::vector<std::string>{"12-", "12", "", ""}));
    EXPECT_EQ(m->start(), 3u);
    EXPECT_EQ(m->end(), 6u);
    EXPECT_EQ(m->spans[2].first, std::string::npos);
    EXPECT_EQ(m->reportedGroups, 1u);  // trailing unset groups are not reported
    const auto next = re.search("ab 12- 34x-z", m->end());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->groups, (std::vector<std::string>{"34x-z", "34", "x", "z"}));
    EXPECT_EQ(next->reportedGroups, 3u);
    EXPECT_FALSE(re.search("ab 12- 34x-z", 12));
    EXPECT_FALSE(re.search("ab", 99));
    // A start inside a character moves on to the next character.
    const auto inside = Regex(".").search("\xC3\xB6x", 1);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->groups[0], "x");
}

TEST(Regex, Options) {
    EXPECT_TRUE(Regex("\xC3\xB6", {.caseSensitive = false}).test("\xC3\x96"));
    EXPECT_TRUE(Regex("a.b", {.dotMatchesAll = true}).test("a\nb"));
    EXPECT_EQ(Regex("a+", {.greedy = false}).search("aaa")->groups[0], "a");
    EXPECT_EQ(Regex("a+").search("aaa")->groups[0], "aaa");
}

TEST(Regex, InvalidUtf8CountsAsReplacementCharacters) {
    const std::string bad = "a\xFF" "b";
    EXPECT_TRUE(Regex("^a.b$").test(bad));
    EXPECT_EQ(Regex("b").replaceAll(bad, "c"), "a\xEF\xBF\xBD" "c");
}

TEST(Regex, LongSubjectsStayWithinTheLimits) {
    // Ordinary patterns over large texts must not trip the limits.
    const std::string big = std::string(200'000, 'a') + "c";
    EXPECT_TRUE(Regex("(?:a|b)*c").test(big));
    EXPECT_FALSE(Regex("x").test(big));
    EXPECT_EQ(Regex("a").replaceAll(big, "").size(), 1u);
}

}  // namespace
}  // namespace vornic
