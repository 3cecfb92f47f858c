// The regex wrapper over PCRE2, 8-bit and 32-bit: the cache, searching with
// groups and offsets, options, ill-formed texts, the match limit as the
// caller's choice, the matcher's pattern swap and continued search, and
// replace-all (its reference syntax checked against PCRE2's own).
#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Regex.h"

namespace vornic {
namespace {

constexpr auto kRaise = OnMatchLimit::Raise;
constexpr auto kNoMatch = OnMatchLimit::NoMatch;

// A pattern that backtracks exponentially on a text that almost matches.
const char* kCatastrophic = "(a|aa)+$";
const std::string kAlmost = std::string(80, 'a') + "!";

TEST(Regex, CacheCompilesOncePerPatternAndOptions) {
    const auto a = Regex::cached("s.f");
    EXPECT_EQ(Regex::cached("s.f"), a);
    EXPECT_NE(Regex::cached("s.f", {.caseSensitive = false}), a);
    EXPECT_NE(Regex::cached("s.f", {.unicodeClasses = true}), a);
    EXPECT_NE(Regex::cached("s.f", {.lineBreaks = LineBreaks::AnyCrLf}), a);
    EXPECT_THROW(Regex::cached("("), RegexError);
    EXPECT_THROW(Regex::cached("("), RegexError);  // a rejected pattern is not kept
    EXPECT_EQ(Regex32::cached(U"s.f"), Regex32::cached(U"s.f"));
    EXPECT_THROW(Regex32::cached(U"("), RegexError);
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
                if (!re->test("x" + n, kRaise) || re->test("x" + n + "0", kRaise)) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(Regex, SearchGivesGroupsAndOffsets) {
    const Regex re("(\\d+)(x)?-(\\w)?");
    const auto m = re.search("ab 12- 34x-z", 0, kRaise);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->groups, (std::vector<std::string>{"12-", "12", "", ""}));
    EXPECT_EQ(m->start(), 3u);
    EXPECT_EQ(m->end(), 6u);
    EXPECT_EQ(m->spans[2].first, std::string::npos);
    EXPECT_EQ(m->reportedGroups, 1u);  // trailing unset groups are not reported
    const auto next = re.search("ab 12- 34x-z", m->end(), kRaise);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->groups, (std::vector<std::string>{"34x-z", "34", "x", "z"}));
    EXPECT_EQ(next->reportedGroups, 3u);
    EXPECT_FALSE(re.search("ab 12- 34x-z", 12, kRaise));
    EXPECT_FALSE(re.search("ab", 99, kRaise));
    // A start inside a character moves on to the next character.
    const auto inside = Regex(".").search("\xC3\xB6x", 1, kRaise);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->groups[0], "x");
}

TEST(Regex, Options) {
    EXPECT_TRUE(Regex("\xC3\xB6", {.caseSensitive = false}).test("\xC3\x96", kRaise));
    EXPECT_TRUE(Regex("a.b", {.dotMatchesAll = true}).test("a\nb", kRaise));
    EXPECT_EQ(Regex("a+", {.greedy = false}).search("aaa", 0, kRaise)->groups[0], "a");
    EXPECT_EQ(Regex("a+").search("aaa", 0, kRaise)->groups[0], "aaa");
    // "." refuses LF always, CR only where CR ends a line too.
    EXPECT_TRUE(Regex("a.b").test("a\rb", kRaise));
    EXPECT_FALSE(Regex("a.b", {.lineBreaks = LineBreaks::AnyCrLf}).test("a\rb", kRaise));
    // \w and \b know ASCII only unless Unicode classes are asked for.
    EXPECT_EQ(Regex("\\w+").search("caf\xC3\xA9!", 0, kRaise)->groups[0], "caf");
    EXPECT_EQ(Regex("\\w+", {.unicodeClasses = true}).search("caf\xC3\xA9!", 0, kRaise)->groups[0],
              "caf\xC3\xA9");
    // Group names repeat only where the caller allows it.
    EXPECT_THROW(Regex("(?<n>a)|(?<n>b)"), RegexError);
    EXPECT_EQ(Regex("(?<n>a)|(?<n>b)", {.duplicateNames = true}).search("xb", 0, kRaise)->groups[2], "b");
}

TEST(Regex, InvalidUtf8CountsAsReplacementCharacters) {
    const std::string bad = "a\xFF" "b";
    EXPECT_TRUE(Regex("^a.b$").test(bad, kRaise));
    EXPECT_EQ(Regex("b").replaceAll(bad, "c", kRaise), "a\xEF\xBF\xBD" "c");
    RegexMatcher matcher(Regex::cached("b"));
    matcher.setTarget(bad);
    ASSERT_TRUE(matcher.find(kRaise));
    EXPECT_EQ(matcher.start(), 4u);  // an offset into the corrected copy
    EXPECT_EQ(matcher.target(), "a\xEF\xBF\xBD" "b");
}

TEST(Regex, LongSubjectsStayWithinTheLimits) {
    // Ordinary patterns over large texts must not trip the limits.
    const std::string big = std::string(200'000, 'a') + "c";
    EXPECT_TRUE(Regex("(?:a|b)*c").test(big, kRaise));
    EXPECT_FALSE(Regex("x").test(big, kRaise));
    EXPECT_EQ(Regex("a").replaceAll(big, "", kRaise).size(), 1u);
    // A lazy scan to a far closing mark, as the converter's rules do.
    EXPECT_TRUE(Regex("''(.*?)''").test("''" + std::string(2'000'000, 'x') + "''", kRaise));
}

TEST(Regex, TheCallerSaysWhatAHitLimitMeans) {
    const Regex re(kCatastrophic);
    EXPECT_THROW(re.test(kAlmost, kRaise), RegexError);
    EXPECT_FALSE(re.test(kAlmost, kNoMatch));
    EXPECT_THROW(re.replaceAll(kAlmost, "x", kRaise), RegexError);
    EXPECT_EQ(re.replaceAll(kAlmost, "x", kNoMatch), kAlmost);
    const Regex32 re32(U"(a|aa)+$");
    const std::u32string almost32 = std::u32string(80, U'a') + U"!";
    EXPECT_THROW(re32.test(almost32, kRaise), RegexError);
    EXPECT_FALSE(re32.test(almost32, kNoMatch));
    // Under NoMatch the matches before the hit are replaced, the rest kept.
    RegexMatcher matcher(Regex::cached("b|(a|aa)+$"));
    const std::string text = "b" + kAlmost;
    matcher.setTarget(text);
    std::string out;
    ASSERT_TRUE(matcher.replaceAll(RegexReplacement("B"), out, kNoMatch));
    EXPECT_EQ(out, "B" + kAlmost);
}

// The reference syntax against PCRE2's own substitution with the options
// the expression language has always used: the same text, or an error both.
TEST(Regex, ReplacementSyntaxAgreesWithPcre2) {
    auto pcre2Replace = [](const std::string& pattern, const std::string& subject,
                           const std::string& replacement) -> std::optional<std::string> {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF,
                                         &error, &offset, nullptr);
        std::string out(4096, '\0');
        PCRE2_SIZE length = out.size();
        const int rc = pcre2_substitute(
            code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
            PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_UNKNOWN_UNSET | PCRE2_SUBSTITUTE_UNSET_EMPTY, nullptr,
            nullptr, reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
            reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        pcre2_code_free(code);
        if (rc < 0) return std::nullopt;
        out.resize(length);
        return out;
    };
    struct Case {
        const char* pattern;
        const char* subject;
        const char* replacement;
    };
    const Case cases[] = {
        {"(a)(b)", "abab", "$2$1"},          {"(a)(b)", "ab", "${2}x"},
        {"(a)", "ab", "[$7]"},               {"(a)", "ab", "[$17]"},
        {"(x)?a", "ab", "[$1]"},             {"(?<n>a)(b)", "ab", "${n}-${2}-${nope}"},
        {"a", "a", "$$"},                    {"a", "a", "${12}${0}"},
        {"a", "a", "${1x}"},                 {"x", "a", "${1x}"},
        {"", "\xC3\xB6\xC3\xB6", "-"},       {"a*", "baaac", "<$0>"},
        {"(?=a)|a", "aa", "[$0]"},           {"\\b", "ab cd", "|"},
        {"(a)|(b)", "ab", "$1.$2."},         {"a", "aaa", "$0$0$0$0"},
        {"a", "a", "${abcdefghijklmnopqrstuvwxyzABCDEF}"},   // 32 characters: a name
        {"a", "a", "${abcdefghijklmnopqrstuvwxyzABCDEFG}"},  // 33: rejected
        {"(?J)(?<n>a)|(?<n>b)", "ab", "[${n}]"},  // a shared name: the group that is set
    };
    for (const Case& c : cases) {
        const auto expected = pcre2Replace(c.pattern, c.subject, c.replacement);
        if (expected) {
            EXPECT_EQ(Regex(c.pattern).replaceAll(c.subject, c.replacement, kRaise), *expected)
                << c.pattern << " / " << c.replacement;
        } else {
            EXPECT_THROW(Regex(c.pattern).replaceAll(c.subject, c.replacement, kRaise), RegexError)
                << c.pattern << " / " << c.replacement;
        }
    }
}

TEST(Regex, ReplaceAllCapsTheResult) {
    const std::string text(100, 'a');
    try {
        Regex("a").replaceAll(text, "bbbb", kRaise, 300);
        ADD_FAILURE() << "no error";
    } catch (const RegexError& e) {
        EXPECT_EQ(e.number(), errnum::kTooLarge);
    }
    EXPECT_EQ(Regex("a").replaceAll(text, "bb", kRaise, 300).size(), 200u);
    // A result no longer than the subject is always allowed.
    EXPECT_EQ(Regex("a").replaceAll(text, "b", kRaise, 10).size(), 100u);
}

// The matcher as a highlighter drives it: one target, patterns swapped in
// and out, each search going on where the last one ended.
TEST(RegexMatcher, SwappingThePatternKeepsTargetAndPosition) {
    const auto words = Regex::cached("(\\w+)|(;)");
    const auto end = Regex::cached("\\*/");
    const std::string line = "ab /* x */ cd;";
    RegexMatcher m(words);
    m.setTarget(line);
    ASSERT_TRUE(m.find(kRaise));
    EXPECT_EQ(m.group(), "ab");
    EXPECT_EQ(m.position(), 2u);
    m.setPattern(end);
    ASSERT_TRUE(m.find(kRaise));
    EXPECT_EQ(m.start(), 8u);
    EXPECT_EQ(m.target(), line);
    m.setPattern(words);
    EXPECT_EQ(m.position(), 10u);
    ASSERT_TRUE(m.find(kRaise));
    EXPECT_EQ(m.group(), "cd");
    EXPECT_EQ(m.groupCount(), 3u);
    EXPECT_EQ(m.reportedGroupCount(), 2u);
    ASSERT_TRUE(m.find(kRaise));
    EXPECT_EQ(m.group(1), "");
    EXPECT_EQ(m.start(1), RegexMatcher::npos);
    EXPECT_EQ(m.group(2), ";");
    EXPECT_EQ(m.reportedGroupCount(), 3u);
    EXPECT_FALSE(m.find(kRaise));
    EXPECT_EQ(m.position(), line.size());
    // Searching again from a given place.
    ASSERT_TRUE(m.find(3, kRaise));
    EXPECT_EQ(m.group(), "x");
    m.setPosition(0);
    ASSERT_TRUE(m.find(kRaise));
    EXPECT_EQ(m.group(), "ab");
}

TEST(RegexMatcher, EmptyMatchesDoNotRepeat) {
    RegexMatcher m(Regex::cached("x*"));
    const std::string text = "axxb";
    m.setTarget(text);
    std::vector<std::pair<size_t, size_t>> spans;
    while (m.find(kRaise)) spans.emplace_back(m.start(), m.end());
    EXPECT_EQ(spans, (std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 3}, {3, 3}, {4, 4}}));
}

// The editor's side: UTF-32 text, offsets in characters.
TEST(Regex32, OffsetsAreCharacters) {
    const std::u32string line = U"caf\u00e9 \U0001F600 na\u00efve // x\r";
    RegexMatcher32 m(Regex32::cached(U"(\\w+)|(//.*)", RegexOptions::editor()));
    m.setTarget(line);
    std::vector<std::u32string> found;
    std::vector<size_t> starts;
    while (m.find(kRaise)) {
        found.emplace_back(m.group());
        starts.push_back(m.start());
    }
    // ASCII \w: the accented letters split the words; "." stops at CR.
    EXPECT_EQ(found, (std::vector<std::u32string>{U"caf", U"na", U"ve", U"// x"}));
    EXPECT_EQ(starts, (std::vector<size_t>{0, 7, 10, 13}));
    RegexMatcher32 words(Regex32::cached(U"\\w+", {.unicodeClasses = true}));
    words.setTarget(line);
    ASSERT_TRUE(words.find(kRaise));
    EXPECT_EQ(words.group(), U"caf\u00e9");
    ASSERT_TRUE(words.find(kRaise));
    EXPECT_EQ(words.group(), U"na\u00efve");
    EXPECT_EQ(words.start(), 7u);
}

TEST(Regex32, CaselessSearchAndReplace) {
    const Regex32 re(U"stra\u00dfe|\u00f6l", {.caseSensitive = false});
    EXPECT_EQ(re.replaceAll(U"STRA\u1E9EE \u00d6L", U"<$0>", kRaise), U"<STRA\u1E9EE> <\u00d6L>");
    EXPECT_EQ(Regex32(U"(?J)(?<n>a)|(?<n>\u00e9)").replaceAll(U"a\u00e9", U"[${n}]", kRaise), U"[a][\u00e9]");
    // A lone surrogate is searched as U+FFFD; lengths stay.
    const std::u32string bad = {U'a', char32_t(0xD800), U'b'};
    const auto m = Regex32(U"a.b").search(bad, 0, kRaise);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->groups[0], (std::u32string{U'a', U'\uFFFD', U'b'}));
    EXPECT_EQ(m->end(), 3u);
}

TEST(Regex32, LiteralPatternsMatchTheirTextOnly) {
    // Every character that is special in a pattern stands for itself.
    const std::u32string specials = U"\\.^$|?*+()[]{}";
    const std::u32string text = U"a\\.^$|?*+()[]{}b (x)";
    for (size_t i = 0; i < specials.size(); ++i) {
        const std::u32string one(1, specials[i]);
        const auto m = Regex32::cached(one, {.literal = true})->search(text, 0, kRaise);
        ASSERT_TRUE(m) << i;
        EXPECT_EQ(m->start(), i + 1) << i;
    }
    EXPECT_FALSE(Regex32(U"a.b", {.literal = true}).test(U"axb", kRaise));
    EXPECT_TRUE(Regex32(U"a.b", {.literal = true}).test(U"xa.by", kRaise));
    // A text that is no valid pattern compiles as a literal.
    EXPECT_THROW(Regex32(U"(a"), RegexError);
    EXPECT_EQ(Regex32(U"(a", {.literal = true}).search(U"((a", 0, kRaise)->start(), 1u);
    // Letter case by Unicode folding when asked; the other options change
    // nothing and do not make PCRE2 refuse the pattern.
    EXPECT_FALSE(Regex32(U"\u00c9t\u00e9", {.literal = true}).test(U"\u00e9T\u00c9", kRaise));
    const RegexOptions caseless{.caseSensitive = false,
                                .dotMatchesAll = true,
                                .unicodeClasses = true,
                                .lineBreaks = LineBreaks::AnyCrLf,
                                .duplicateNames = true,
                                .literal = true};
    EXPECT_EQ(Regex32(U"\u00c9t\u00e9", caseless).search(U"x \u00e9T\u00c9", 0, kRaise)->start(), 2u);
    // The cache keeps a literal pattern apart from the same text as a pattern.
    EXPECT_NE(Regex::cached("a+", {.literal = true}), Regex::cached("a+"));
    EXPECT_FALSE(Regex::cached("a+", {.literal = true})->test("aa", kRaise));
    EXPECT_TRUE(Regex::cached("a+")->test("aa", kRaise));
}

}  // namespace
}  // namespace vornic
