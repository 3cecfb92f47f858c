// One scan of the editor's UTF-32 text with the pattern of its Find.
#include "app/find/FindMatches.h"

#include "base/Regex.h"

namespace vornic::app {

std::vector<std::pair<int64_t, int64_t>> FindAllMatches(std::u32string_view text, std::u32string_view term,
                                                       bool ignoreCase) {
    std::vector<std::pair<int64_t, int64_t>> matches;
    if (term.empty()) return matches;
    // The pattern and options of the editor's Find: the term as plain text.
    RegexMatcher32 matcher(Regex32::cached(term, {.caseSensitive = !ignoreCase, .literal = true}));
    matcher.setTarget(text);
    while (matcher.find(OnMatchLimit::Raise)) {
        const size_t start = matcher.start();
        const size_t end = matcher.end();
        matches.emplace_back(static_cast<int64_t>(start), static_cast<int64_t>(end - start));
    }
    return matches;
}

}  // namespace vornic::app
