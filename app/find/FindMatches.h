// The search behind Replace All: every match that its loop of searches
// would visit, found in one scan of the text with the pattern and options
// of the editor's Find (the term as plain text, every character standing
// for itself).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornic::app {

// The non-overlapping matches of term in text, left to right, as
// (offset, length) in characters: the matches that searching from 0, and
// after each match from its end, finds. Letter case counts unless
// ignoreCase. An empty term matches nothing. A search that hits the
// regex engine's limits raises RegexError.
std::vector<std::pair<int64_t, int64_t>> FindAllMatches(std::u32string_view text, std::u32string_view term,
                                                       bool ignoreCase);

}  // namespace vornic::app
