// Page links ("[[Name]]"): each match links to the page of its name's slug,
// and every other occurrence of the same match text, letter case ignored,
// gets the same link.
#pragma once

#include <string>

#include "base/Regex.h"

namespace vornic::wikitext {

enum class PageLinkStrategy {
    Auto,      // one pass over the matches when that is provably the same
    OneByOne,  // the rule as written: one replace-every-occurrence per match
};

// Makes the page links of `line` in place, yielding after every match.
// `matcher` is the conversion's own; its pattern and target are replaced.
void makePageLinks(std::string& line, RegexMatcher& matcher, PageLinkStrategy strategy = PageLinkStrategy::Auto);

}  // namespace vornic::wikitext
