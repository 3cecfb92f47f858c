// Page links. The rule: collect the matches of "[[(.*?)]]" on the line as it
// stands; for each in order, replace every occurrence of its whole match
// (letter case ignored) by its link; then link whatever still matches to its
// name unchanged. Done literally that costs one pass over the line per
// match, so a long line of distinct links is quadratic.
//
// When no match holds a "[[" past its opening one, the result is the same as
// one pass that gives every match the link of the first match with the same
// folded text: a link then holds no "[[", so every "[[" of the line is the
// line's own and none lies inside a match; the regex would have started a
// match at any other "[[" followed by a "]]" (a name never holds "]]" nor
// ends in "]"), so each occurrence of a match text starts at a match, is
// that whole match, and nothing is left for the final sweep. With a "[["
// inside some match, links can combine with the text around them and
// matches with each other, and the rule is followed literally.
#include "PageLinks.h"

#include <unordered_map>
#include <vector>

#include "WikitextModule.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "base/Utf8.h"

namespace vornic::wikitext {
namespace {

const std::shared_ptr<const Regex>& pageLinkPattern() {
    static const auto pattern = std::make_shared<const Regex>(
        "[[][[](.*?)[]][]]", RegexOptions{.caseSensitive = false, .lineBreaks = LineBreaks::AnyCrLf});
    return pattern;
}

// The final sweep: the name serves unchanged as the address.
const RegexReplacement& sweepReplacement() {
    static const RegexReplacement replacement("<a href=\"$1.html\">$1</a>");
    return replacement;
}

struct Found {
    size_t begin;
    size_t end;
    std::string_view whole;
    std::string_view name;
};

std::string linkFor(std::string_view name) {
    std::string link = "<a href=\"";
    link += WikitextModule::urltext(name);
    link += ".html\">";
    link += name;
    link += "</a>";
    return link;
}

// The match text folded character by character, as the caseless comparison sees it.
std::u32string foldedKey(std::string_view text) {
    std::u32string key;
    for (size_t pos = 0; pos < text.size();) key.push_back(CaseMapping::fold(utf8::decode(text, pos)));
    return key;
}

std::string oneByOne(const std::string& original, const std::vector<Found>& found) {
    std::string line = original;
    for (const Found& f : found) {
        line = CaseMapping::replaceAllIgnoreCase(line, f.whole, linkFor(f.name));
        yieldPoint();
    }
    return line;
}

std::string onePass(const std::string& original, const std::vector<Found>& found) {
    std::unordered_map<std::u32string, std::string> links;  // folded match text -> link of its first match
    std::string line;
    line.reserve(original.size() + found.size() * 24);
    size_t copied = 0;
    for (const Found& f : found) {
        auto [it, added] = links.try_emplace(foldedKey(f.whole));
        if (added) it->second = linkFor(f.name);
        line.append(original, copied, f.begin - copied);
        line += it->second;
        copied = f.end;
        yieldPoint();
    }
    line.append(original, copied);
    return line;
}

}  // namespace

void makePageLinks(std::string& line, RegexMatcher& matcher, PageLinkStrategy strategy) {
    // A hit match limit counts as no match: the rest of the line is left as
    // it stands rather than stalling the conversion.
    constexpr auto onLimit = OnMatchLimit::NoMatch;
    matcher.setPattern(pageLinkPattern());
    matcher.setWellFormedTarget(line);  // the converter sanitised its input
    std::vector<Found> found;
    bool nested = false;  // some match holds a "[[" past its opening one
    while (matcher.find(onLimit)) {
        const std::string_view whole = matcher.group(0);
        nested = nested || whole.find("[[", 1) != std::string_view::npos;
        found.push_back({matcher.start(0), matcher.end(0), whole, matcher.group(1)});
    }
    if (!found.empty()) {
        const bool literal = strategy == PageLinkStrategy::OneByOne || nested;
        std::string linked = literal ? oneByOne(line, found) : onePass(line, found);
        line.swap(linked);
    }
    std::string swept;
    matcher.setWellFormedTarget(line);
    if (matcher.replaceAll(sweepReplacement(), swept, onLimit)) line.swap(swept);
}

}  // namespace vornic::wikitext
