// One scan of the editor's UTF-32 text with the compiled literal pattern.
#include "app/find/FindMatches.h"

#include "base/Regex.h"

namespace vornic::app {

std::u32string LiteralFindPattern(std::u32string_view term) {
    static constexpr std::u32string_view kSpecial = U"\\()[]{}?*+|^$.";
    std::u32string pattern;
    pattern.reserve(term.size() * 2);
    for (const char32_t c : term) {
        if (kSpecial.find(c) != std::u32string_view::npos) pattern += U'\\';
        pattern += c;
    }
    return pattern;
}

std::vector<std::pair<int64_t, int64_t>> FindAllMatches(std::u32string_view text, std::u32string_view term,
                                                       bool ignoreCase) {
    std::vector<std::pair<int64_t, int64_t>> matches;
    if (term.empty()) return matches;
    RegexOptions options;
    options.caseSensitive = !ignoreCase;
    RegexMatcher32 matcher(Regex32::cached(LiteralFindPattern(term), options));
    matcher.setTarget(text);
    while (matcher.find(OnMatchLimit::Raise)) {
        const size_t start = matcher.start();
        const size_t end = matcher.end();
        matches.emplace_back(static_cast<int64_t>(start), static_cast<int64_t>(end - start));
    }
    return matches;
}

}  // namespace vornic::app
