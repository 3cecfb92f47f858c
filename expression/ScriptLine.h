// The words of one line of script text, as every statement reader takes them
// apart: the line without its "//" comment, the line as a word of the
// language is compared with it, the first word and the rest, and an
// assignment's two sides. Words are separated by one blank (" "); tabs and
// other white space belong to the words. User functions and the relation
// operators read their statements through it, and the interpreter its
// first words and assignments. Two comment cuts exist: a function body's
// line ends at "//" (withoutComment); a line of the interpreter's run loop
// only at "// " (two slashes and a blank), which the loop cuts itself.
#pragma once

#include <string_view>

namespace vornic::ScriptLine {

// The line trimmed at both ends, with everything from the first "//" on cut
// off; the blanks before the comment stay, since text that is output keeps
// them. A "//" inside a quoted literal is cut as well: a line has no quoting
// of its own.
std::string_view withoutComment(std::string_view line);

// withoutComment, trimmed again: the form a line is compared in with a word
// of the language, so that "end if // done" closes its block.
std::string_view statement(std::string_view line);

// A text cut at its first blank: the word before it (the whole text when
// there is none) and the text after it, untrimmed.
struct FirstWord {
    std::string_view word;
    std::string_view rest;  // empty when there is no blank
    bool hasBlank = false;
};
FirstWord splitFirstWord(std::string_view text);

inline std::string_view firstWord(std::string_view text) { return splitFirstWord(text).word; }
inline std::string_view afterFirstWord(std::string_view text) { return splitFirstWord(text).rest; }

// A statement "target = body": the first word as written, then the rest
// trimmed, whose first word must be exactly "=" (the blanks around it are
// required: "x=1" is no assignment), then the text after it, trimmed.
struct Assignment {
    std::string_view target;
    std::string_view body;  // empty unless hasEquals
    bool hasEquals = false;
};
Assignment splitAssignment(std::string_view statement);

// text without the white space at its end; its beginning stays.
std::string_view withoutTrailingBlanks(std::string_view text);

}  // namespace vornic::ScriptLine
