// The inline rules of the converter, in their fixed order, and the paragraph
// exemptions. Each rule is a caseless pattern and a replacement; a rule is
// skipped when the line lacks a text that every match would contain, which
// saves the pattern run on almost every line of a large table.
#include "InlineRules.h"

#include <memory>
#include <vector>

#include "CaselessText.h"
#include "PageLinks.h"
#include "base/RunControl.h"

namespace vornic::wikitext {
namespace {

// What a line must hold for a rule to have any chance of matching.
enum class Needs { Quotes, Dash, Equals, Star, Http, Bracket, Braces };

// A rule without a pattern is the page-link rule, which PageLinks carries out.
struct RuleText {
    const char* pattern;
    const char* replacement;
    Needs needs;
};

// An address ends at white space and also at "<", ">", '"' and "|": an
// address written at the end of a list line would otherwise run on through
// the "</li></ul>" that the list rule put behind it, and a quote would end
// the href attribute early.
#define VORNIC_ADDRESS "https?://[^\\s<>\"|]*"

constexpr RuleText kRuleTexts[] = {
    {"'''''(.*?)'''''", "<b><i>$1</i></b>", Needs::Quotes},
    {"'''(.*?)'''", "<b>$1</b>", Needs::Quotes},
    {"''(.*?)''", "<i>$1</i>", Needs::Quotes},
    {"^----", "<hr>", Needs::Dash},
    {"^====(.*?)====", "<h4>$1</h4>", Needs::Equals},
    {"^===(.*?)===", "<h3>$1</h3>", Needs::Equals},
    {"^==(.*?)==", "<h2>$1</h2>", Needs::Equals},
    {"^\\*\\*(.*)", "<ul><li><ul><li>$1</li></ul></li></ul>", Needs::Star},
    {"^\\*(.*)", "<ul><li>$1</li></ul>", Needs::Star},
    {"^" VORNIC_ADDRESS, "<a href=\"$0\">$0</a>", Needs::Http},
    {"(\\s)(" VORNIC_ADDRESS ")", "$1<a href=\"$2\">$2</a>", Needs::Http},
    {"[[](https?://\\S*) (.*?)[]]", "<a href=\"$1\">$2</a>", Needs::Bracket},
    {"[[](\\S*\\.html) (.*?)[]]", "<a href=\"$1\">$2</a>", Needs::Bracket},
    {"[[][[]Media:(\\S*\\.csv)[]][]]", "<a href=\"$1\">$1</a>", Needs::Bracket},
    {"[[][[]Media:(\\S*\\.txt)[]][]]", "<a href=\"$1\">$1</a>", Needs::Bracket},
    {"[[][[]Image:(\\S*\\.png)[]][]]", "<img src=\"$1\" width=\"100%\">", Needs::Bracket},
    {"[[][[]Image:(\\S*\\.jpg)[]][]]", "<img src=\"$1\" width=\"100%\">", Needs::Bracket},
    {nullptr, nullptr, Needs::Bracket},  // page links "[[(.*?)]]", see PageLinks
    {"{{error}}(.*)", "<p class=\"error\">$1</p>", Needs::Braces},
};

#undef VORNIC_ADDRESS

// Letter case ignored; "." refuses a lone CR as well as LF: both are line breaks.
constexpr RegexOptions kRuleOptions{.caseSensitive = false, .lineBreaks = LineBreaks::AnyCrLf};

struct Rule {
    explicit Rule(const RuleText& text) : needs(text.needs) {
        if (text.pattern == nullptr) return;
        pattern = std::make_shared<const Regex>(text.pattern, kRuleOptions);
        replacement = std::make_unique<RegexReplacement>(text.replacement);
    }
    std::shared_ptr<const Regex> pattern;  // null: the page-link rule
    std::unique_ptr<RegexReplacement> replacement;
    Needs needs;
};

// Compiled on first use, once per process, shared by every conversion.
const std::vector<std::unique_ptr<Rule>>& rules() {
    static const std::vector<std::unique_ptr<Rule>> compiled = [] {
        std::vector<std::unique_ptr<Rule>> list;
        for (const RuleText& text : kRuleTexts) list.push_back(std::make_unique<Rule>(text));
        return list;
    }();
    return compiled;
}

// "http" in any letter case. No character outside ASCII folds to "h", "t"
// or "p", so comparing bytes agrees with the caseless pattern.
bool containsHttp(std::string_view s) {
    for (size_t i = 0; i + 4 <= s.size(); ++i) {
        if ((s[i] | 0x20) == 'h' && (s[i + 1] | 0x20) == 't' && (s[i + 2] | 0x20) == 't' &&
            (s[i + 3] | 0x20) == 'p')
            return true;
    }
    return false;
}

bool mayMatch(Needs needs, std::string_view line) {
    switch (needs) {
    case Needs::Quotes: return line.find("''") != std::string_view::npos;
    case Needs::Dash: return !line.empty() && line[0] == '-';
    case Needs::Equals: return !line.empty() && line[0] == '=';
    case Needs::Star: return !line.empty() && line[0] == '*';
    case Needs::Http: return containsHttp(line);
    case Needs::Bracket: return line.find('[') != std::string_view::npos;
    case Needs::Braces: return line.find("{{") != std::string_view::npos;
    }
    return true;
}

}  // namespace

void InlineRules::apply(std::string& line) {
    for (const auto& rule : rules()) {
        if (!mayMatch(rule->needs, line)) continue;
        if (!rule->pattern) {
            makePageLinks(line, matcher_);
            continue;
        }
        // A hit match limit ends the rule there: the rest of the line stays
        // as it stands rather than stalling or failing the conversion.
        matcher_.setPattern(rule->pattern);
        matcher_.setWellFormedTarget(line);  // the converter sanitised its input
        if (matcher_.replaceAll(*rule->replacement, result_, OnMatchLimit::NoMatch)) line.swap(result_);
    }
}

bool InlineRules::exemptFromParagraph(std::string_view line) {
    static const CaselessNeedle exemptions[] = {
        CaselessNeedle("<h2>"), CaselessNeedle("<h3>"), CaselessNeedle("<h4>"), CaselessNeedle("<ul>"),
        CaselessNeedle("<li>"), CaselessNeedle("<t"),   CaselessNeedle("<p"),
    };
    for (size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) {
        for (const CaselessNeedle& needle : exemptions)
            if (needle.matchAt(line, at) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace vornic::wikitext
