// The wiki-field import: fields and non-fields, value lists and the row
// layout, and the one-pass link scanner held to the regular expression it
// stands in for, on generated pages and on pages that make the expression
// backtrack for ever.
#include <gtest/gtest.h>

#include <random>

#include "base/Regex.h"
#include "expression/Errors.h"
#include "formats/ImportModule.h"
#include "formats/WikiFieldScanner.h"

namespace vornic {
namespace {

using Table = std::vector<std::vector<std::pair<std::string, std::string>>>;

Table rows(std::string_view page) {
    Table out;
    for (const TextDict& row : ImportModule::ImportWikiFields(page)) out.emplace_back(row.begin(), row.end());
    return out;
}

TEST(ImportWikiFields, WorkedExample) {
    EXPECT_EQ(rows("Berlin lies in [[country::Germany]] on the [[river::Spree::Havel]] and the [[river::Dahme]]; "
                   "it has [[population::3.6 million]]. See also [[Paris]]."),
              (Table{{{"country", "Germany"}, {"river", "Spree"}, {"population", "3.6 million"}},
                     {{"country", "Germany"}, {"river", "Havel"}, {"population", "3.6 million"}},
                     {{"country", "Germany"}, {"river", "Dahme"}, {"population", "3.6 million"}}}));
}

TEST(ImportWikiFields, EdgeCases) {
    struct Case {
        const char* page;
        Table table;
    };
    const Case cases[] = {
        {"no fields, [[Paris]] and [[File:x.png|a::b]]", {}},
        {"[[a::b|c::d]]", {{{"a", "b|c"}}, {{"a", "d"}}}},
        {"[[::x]]", {{{"", "x"}}}},
        {"[[ a :: b ]]", {{{" a ", " b "}}}},
        {"[[a::1]] [[b::x]] [[a::2::3]]", {{{"a", "1"}, {"b", "x"}}, {{"a", "2"}, {"b", "x"}}, {{"a", "3"}, {"b", "x"}}}},
        {"[[a::1::1]]", {{{"a", "1"}}, {{"a", "1"}}}},  // two equal rows; a relation keeps one
        {"[[a::]]", {{{"a", ""}}}},                     // one empty value, never none
        {"[[a::]] [[b::1::2]]", {{{"a", ""}, {"b", "1"}}, {{"a", ""}, {"b", "2"}}}},
        {"[[line\nkey::v\nw]]", {{{"line\nkey", "v\nw"}}}},  // group 1 spans lines
        {"[[a::b|label\nmore]]", {}},                         // the label may not
        {"[[a::x]]]", {{{"a", "x"}}}},
        {"[[[a::x]]", {{{"[a", "x"}}}},
        {"[[a:::b]]", {{{"a", ":b"}}}},
        {"[[a::1]][[A::2]]", {{{"a", "1"}, {"A", "2"}}}},  // keys differ by case
        {"[[a::x]y]]", {{{"a", "x]y"}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows(c.page), c.table) << c.page;
}

// Every link the scanner finds, as its groups, and the same through the
// pattern the scanner stands in for.
std::vector<std::string> scanned(std::string_view page) {
    std::vector<std::string> out;
    WikiFieldScanner scanner(page);
    size_t from = 0;
    while (const auto link = scanner.next(from)) {
        out.push_back(std::string(link->group1) + "\x1F" + std::string(link->group2) + "\x1F" +
                      std::string(link->group3) + "\x1F" + std::to_string(link->end));
        from = link->end;
    }
    return out;
}

std::vector<std::string> matched(std::string_view page) {
    static const Regex pattern(R"(\[\[([^\]\|]*)([\|]?)(.*?)\]\])");
    std::vector<std::string> out;
    size_t from = 0;
    while (const auto m = pattern.search(page, from, OnMatchLimit::Raise)) {
        out.push_back(m->groups[1] + "\x1F" + m->groups[2] + "\x1F" + m->groups[3] + "\x1F" + std::to_string(m->end()));
        from = m->end();
    }
    return out;
}

TEST(WikiFieldScanner, FindsWhatThePatternFinds) {
    std::mt19937 rng(20261212);
    const std::string alphabet = "[[[]]]||::a\n\r";
    for (int round = 0; round < 20000; ++round) {
        std::string page(rng() % 24, ' ');
        for (char& c : page) c = alphabet[rng() % alphabet.size()];
        ASSERT_EQ(scanned(page), matched(page)) << '"' << page << '"';
    }
    const std::string fixed = "x [[a::1]] [[b|c]] [[ [[d::e|f]] g]] [[h\n::i]] [[j|k\nl]] m]]";
    EXPECT_EQ(scanned(fixed), matched(fixed));
}

TEST(WikiFieldScanner, PagesThatMakeThePatternBacktrackEndPromptly) {
    // Each of these costs the pattern at least quadratic time per start.
    const std::string pages[] = {
        std::string(2'000'000, '['),
        [] {
            std::string s;
            while (s.size() < 2'000'000) s += "[[a|";
            return s;
        }(),
        [] {
            std::string s;
            while (s.size() < 2'000'000) s += "[[key::value\n";
            return s;
        }(),
    };
    for (const std::string& page : pages) EXPECT_TRUE(rows(page).empty());
    std::string many;
    for (int i = 0; i < 100'000; ++i) many += "[[k::" + std::to_string(i) + "]] ";
    EXPECT_EQ(rows(many).size(), 100'000u);
}

TEST(ImportWikiFields, TooManyCellsIsAnError) {
    std::string page = "[[a";
    for (int i = 0; i < 200'000; ++i) page += "::v";
    page += "]]";
    for (int i = 0; i < 100; ++i) page += "[[k" + std::to_string(i) + "::x]]";
    EXPECT_THROW(ImportModule::ImportWikiFields(page), XPError);
}

}  // namespace
}  // namespace vornic
