// Finding the double-bracketed links of a wikitext page as the pattern
// \[\[([^\]\|]*)([\|]?)(.*?)\]\] finds them (no options: "." stops at a line
// feed), in one pass. The pattern backtracks through every split of a long
// run between "[[" and "|" or "]"; this scanner decides each start in
// constant time instead, so a page full of "[[" without "]]" takes linear
// time. A test holds it to the pattern's own matches.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vornic {

struct WikiLink {
    std::string_view group1;  // up to the first "]" or "|" (may span lines)
    std::string_view group2;  // "|" or empty
    std::string_view group3;  // the shortest rest before "]]", on one line
    size_t end;               // just after the closing "]]"
    // Everything between the brackets: the three groups joined.
    std::string_view inner(std::string_view text) const {
        const size_t begin = static_cast<size_t>(group1.data() - text.data());
        return text.substr(begin, static_cast<size_t>(group3.data() + group3.size() - group1.data()));
    }
};

class WikiFieldScanner {
public:
    explicit WikiFieldScanner(std::string_view text) : text_(text) {}
    // The first link that starts at or after from, or none.
    std::optional<WikiLink> next(size_t from);

private:
    std::string_view text_;
    // The scan only moves forward, so the next "]]" and the next line feed
    // at or after a position are found once and reused.
    size_t close_ = 0, closeFrom_ = 0;
    size_t newline_ = 0, newlineFrom_ = 0;
    bool closeKnown_ = false, newlineKnown_ = false;
};

}  // namespace vornic
