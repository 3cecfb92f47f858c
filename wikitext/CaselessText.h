// Plain text search that ignores letter case (simple Unicode case folding,
// so positions map one character to one character), as the converter's
// nowiki tags and paragraph exemptions need it (replacing every occurrence
// is CaseMapping::replaceAllIgnoreCase).
#pragma once

#include <string>
#include <string_view>

namespace vornic::wikitext {

// A needle folded once, searched for many times. Its first character must be
// an ASCII character without case partners ("<", "[", ...), so candidates are
// found byte-wise; the rest is compared character by character, folded.
class CaselessNeedle {
public:
    explicit CaselessNeedle(std::string_view needle);

    // End byte offset of the occurrence starting at byte offset `at`, or npos.
    size_t matchAt(std::string_view text, size_t at) const;

    // Start and end byte offsets of the first occurrence at or after `from`;
    // begin is npos when there is none. An occurrence may differ in byte
    // length from the needle (the Kelvin sign folds to "k").
    struct Span {
        size_t begin;
        size_t end;
    };
    Span findIn(std::string_view text, size_t from = 0) const;

private:
    std::u32string folded_;
};

}  // namespace vornic::wikitext
