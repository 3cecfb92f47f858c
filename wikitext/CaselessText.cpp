// Case-insensitive plain search by simple Unicode case folding, with the
// needle folded once.
#include "CaselessText.h"

#include <cassert>

#include "base/CaseMapping.h"
#include "base/Utf8.h"

namespace vornic::wikitext {

using CaseMapping::fold;

// Folds the needle to code points once, then finds it by a byte search for its first character,
// confirming each candidate with a folded comparison of the whole needle.
CaselessNeedle::CaselessNeedle(std::string_view needle) {
    for (size_t pos = 0; pos < needle.size();) folded_.push_back(fold(utf8::decode(needle, pos)));
    assert(!folded_.empty() && folded_[0] < 0x80 && fold(folded_[0]) == folded_[0] &&
           !(folded_[0] >= 'a' && folded_[0] <= 'z') && "needle must start with a caseless ASCII character");
}

size_t CaselessNeedle::matchAt(std::string_view text, size_t at) const {
    return CaseMapping::matchFoldedAt(folded_, text, at);
}

CaselessNeedle::Span CaselessNeedle::findIn(std::string_view text, size_t from) const {
    const char first = static_cast<char>(folded_[0]);
    // An ASCII byte never occurs inside a multi-byte UTF-8 character, so each hit is a character
    // start. Advancing by one byte keeps overlapping candidates: for "<t" in "<<td", offset 0
    // fails and offset 1 matches.
    for (size_t at = text.find(first, from); at != std::string_view::npos; at = text.find(first, at + 1)) {
        const size_t end = matchAt(text, at);
        if (end != std::string_view::npos) return {at, end};
    }
    return {std::string_view::npos, std::string_view::npos};
}

}  // namespace vornic::wikitext
