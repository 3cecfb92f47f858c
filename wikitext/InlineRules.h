// The inline pass of a conversion: emphasis, headings, rules, lists, links,
// media, page links and error paragraphs, applied to one intermediate line
// at a time, and the paragraph rule that follows them.
#pragma once

#include <string>
#include <string_view>

#include "base/Regex.h"

namespace vornic::wikitext {

class InlineRules {
public:
    // Applies every inline rule, in order, to `line` in place. No rule spans
    // two lines.
    void apply(std::string& line);

    // True when the paragraph rule leaves the line unwrapped: it holds one of
    // "<h2>", "<h3>", "<h4>", "<ul>", "<li>", "<t" or "<p", letter case ignored.
    static bool exemptFromParagraph(std::string_view line);

private:
    RegexMatcher matcher_;  // one set of match data serves the whole conversion
    std::string result_;
};

}  // namespace vornic::wikitext
