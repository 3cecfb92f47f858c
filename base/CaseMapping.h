// Letter case and white space over UTF-8 texts, through ICU and without a
// locale: full upper/lower case mapping, simple case folding for comparisons
// that ignore case (search, replace-all, ordering), and trimming by the
// Unicode White_Space property. Invalid UTF-8 bytes count as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vornic::CaseMapping {

// Full Unicode case mappings of the root locale; a mapping may change the
// length ("ß" upper-cases to "SS").
std::string upper(std::string_view text);
std::string lower(std::string_view text);

// Simple case folding of a code point outside ASCII (ICU).
char32_t foldNonAscii(char32_t c);

// Simple case folding of one code point: one code point in, one out, so
// positions in a folded text are positions in the original. Inline, since
// searches that ignore case call it per character.
inline char32_t fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return foldNonAscii(c);
}

// Every code point of text simply folded.
std::string fold(std::string_view text);

// Equality and three-way order of the folded texts (code point order).
bool equalsIgnoreCase(std::string_view a, std::string_view b);
int compareIgnoreCase(std::string_view a, std::string_view b);

// End byte offset of an occurrence of a needle, given as its simply folded
// code points, that starts at byte offset at of text; npos when none starts
// there. The occurrence may differ in byte length from the needle (the
// Kelvin sign folds to "k"). For searches that fold their needle once.
size_t matchFoldedAt(std::u32string_view folded, std::string_view text, size_t at);

// Byte offset of the first occurrence of needle in text at or after byte
// offset from, ignoring case; npos when there is none. An empty needle is
// found at from.
size_t findIgnoreCase(std::string_view text, std::string_view needle, size_t from = 0);

// text with every occurrence of needle, found from left to right without
// overlaps and ignoring case, replaced by replacement as it stands. An empty
// needle finds nothing, so text comes back unchanged.
std::string replaceAllIgnoreCase(std::string_view text, std::string_view needle,
                                 std::string_view replacement);

// The Unicode White_Space property.
bool isWhiteSpace(char32_t c);

// text without the white space at its beginning and its end.
std::string_view trim(std::string_view text);

}  // namespace vornic::CaseMapping
