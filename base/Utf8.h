// UTF-8 helpers. Core text is UTF-8 in std::string; a character is a Unicode
// code point. Every invalid byte decodes to U+FFFD and counts as one
// character, the one rule used everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornic::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at byte offset pos and advances pos past it.
// pos must be below s.size().
char32_t decode(std::string_view s, size_t& pos);

// Appends the UTF-8 form of c; an invalid code point appends U+FFFD.
void append(std::string& out, char32_t c);

std::string encode(char32_t c);

// Number of characters (code points) of s.
size_t length(std::string_view s);

// Byte offset of the character with index n (s.size() when n >= length).
size_t offsetOf(std::string_view s, size_t n);

// Up to count characters of s from character index start.
std::string_view substr(std::string_view s, size_t start, size_t count = std::string_view::npos);

std::u32string toUtf32(std::string_view s);
std::string fromUtf32(std::u32string_view s);

// s with every invalid byte replaced by U+FFFD.
std::string sanitize(std::string_view s);

bool isValid(std::string_view s);

}  // namespace vornic::utf8
