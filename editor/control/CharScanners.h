// CharScanners: the character classes of the editor's own scanners (word
// moves and deletes, double clicks, the word at the caret, the bracket
// test). A class is a Perl-compatible pattern tested against a text of one
// character, with Unicode classes, so "\w" takes "é" and a double click on
// "café" selects the whole word. Highlight definitions keep their ASCII
// classes; only the editor's scanners use these.
//
// Every answer is the pattern's own: a test of an ASCII character is looked
// up in a table that the pattern filled on its first use, any other
// character is searched with the compiled pattern (cached by base/Regex).
#pragma once

#include <cstdint>
#include <string_view>

namespace vornic::editor {

class CharScanners {
public:
    // The editor's patterns.
    static constexpr std::u32string_view kWord = U"\\w";
    static constexpr std::u32string_view kWhitespace = U"\\s";
    // What ends the word at the caret: neither a word character nor a dot,
    // so a dotted member path counts as one word.
    static constexpr std::u32string_view kWordStop = U"[^\\w\\.]";

    // Whether pattern matches anywhere in text (Unicode classes). An empty
    // text never holds a character, so only a pattern that matches the
    // empty text matches it. A pattern the engine rejects raises RegexError.
    static bool matches(std::u32string_view pattern, std::u32string_view text);
    // Whether pattern matches the one character c; the same answer as
    // matches(pattern, that character), in constant time for ASCII.
    static bool matchesChar(std::u32string_view pattern, char32_t c);

    static bool isWord(char32_t c) { return matchesChar(kWord, c); }
    static bool isWhitespace(char32_t c) { return matchesChar(kWhitespace, c); }

    // Drops the ASCII tables (tests that count regex work).
    static void resetForTests();
};

}  // namespace vornic::editor
