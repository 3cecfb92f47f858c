// Page links: the one-pass strategy must give exactly what the rule written
// out (one replace-every-occurrence per match) gives, on lines made to stress
// it: nested and overlapping brackets, letter case (the Kelvin sign folds to
// "k"), line breaks that "." refuses.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "wikitext/PageLinks.h"
#include "base/Regex.h"

namespace vornic::wikitext {
namespace {

TEST(PageLinks, OnePassAgreesWithOneByOne) {
    const char* const pieces[] = {"[[", "]]", "[[", "]]", "[", "]", "a", "A", "\u212A", "k", "\u00e9", "\u00c9", " ", "\r"};
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 12);
    RegexMatcher scratch;
    RegexMatcher pageLink(std::make_shared<const Regex>(
        "[[][[](.*?)[]][]]", RegexOptions{.caseSensitive = false, .lineBreaks = LineBreaks::AnyCrLf}));
    int onePassLines = 0;  // lines with links and no "[[" inside a match
    for (int i = 0; i < 50'000; ++i) {
        std::string line;
        for (int n = length(random); n > 0; --n) line += pieces[pick(random)];
        std::string onePass = line;
        std::string oneByOne = line;
        makePageLinks(onePass, scratch, PageLinkStrategy::Auto);
        makePageLinks(oneByOne, scratch, PageLinkStrategy::OneByOne);
        ASSERT_EQ(onePass, oneByOne) << "line: " << line;
        bool matched = false;
        bool nested = false;
        pageLink.setTarget(line);
        while (pageLink.find(OnMatchLimit::Raise)) {
            matched = true;
            nested = nested || pageLink.group(0).find("[[", 1) != std::string_view::npos;
        }
        onePassLines += matched && !nested;
    }
    EXPECT_GT(onePassLines, 2'000);  // the one-pass strategy was put to the test
}

TEST(PageLinks, RepeatedNamesShareTheFirstLink) {
    RegexMatcher scratch;
    std::string line = "[[\u212Aey]] [[key]] [[KEY]] [[k]]";
    makePageLinks(line, scratch);
    EXPECT_EQ(line,
              "<a href=\"key.html\">\u212Aey</a> <a href=\"key.html\">\u212Aey</a> "
              "<a href=\"key.html\">\u212Aey</a> <a href=\"k.html\">k</a>");
}

}  // namespace
}  // namespace vornic::wikitext
