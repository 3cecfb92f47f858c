// The search behind Find and Replace All, as plain functions: the literal
// pattern the editor's Find builds from a term, and every match that
// Replace All's loop would visit, found in one scan of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornic::app {

// term with a backslash put before each of \ ( ) [ ] { } ? * + | ^ $ . so
// that it matches itself and nothing else.
std::u32string LiteralFindPattern(std::u32string_view term);

// The non-overlapping matches of term in text, left to right, as
// (offset, length) in characters: the matches that searching from 0, and
// after each match from its end, finds. Letter case counts unless
// ignoreCase. An empty term matches nothing. A search that hits the
// regex engine's limits raises RegexError.
std::vector<std::pair<int64_t, int64_t>> FindAllMatches(std::u32string_view text, std::u32string_view term,
                                                       bool ignoreCase);

}  // namespace vornic::app
