// The words of a script line: comment cutting, the first word, assignments.
#include "ScriptLine.h"

#include "base/CaseMapping.h"

namespace vornic::ScriptLine {

using CaseMapping::trim;

// Trimming comes before the cut, so "  a // b" gives "a " and a line that starts with "//" gives
// the empty text.
std::string_view withoutComment(std::string_view line) {
    std::string_view t = trim(line);
    if (const size_t c = t.find("//"); c != std::string_view::npos) t = t.substr(0, c);
    return t;
}

std::string_view statement(std::string_view line) { return trim(withoutComment(line)); }

FirstWord splitFirstWord(std::string_view text) {
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {text, {}, false};
    // A text that starts with a blank has an empty word: " x" gives "", "x" and true.
    return {text.substr(0, blank), text.substr(blank + 1), true};
}

Assignment splitAssignment(std::string_view statement) {
    // "x = a b" splits into "x" and "= a b", then into "=" and "a b"; "x =" still counts as an
    // assignment, with an empty body.
    const FirstWord target = splitFirstWord(statement);
    const FirstWord equals = splitFirstWord(trim(target.rest));
    if (equals.word != "=") return {target.word, {}, false};
    return {target.word, trim(equals.rest), true};
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    const std::string_view t = trim(text);
    // The end of t, measured from the start of text, is the length to keep: "  a " keeps 3 bytes.
    return t.empty() ? std::string_view() : text.substr(0, static_cast<size_t>(t.data() + t.size() - text.data()));
}

}  // namespace vornic::ScriptLine
