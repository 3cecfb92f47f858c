// The regular-expression object of syntax highlighting: a search pattern
// with its options, the target last searched and the search start position,
// all kept between calls. The pattern can be swapped while the target and
// the position stay (the matcher searches end patterns that way), and a
// search can continue from the position. Compiled code comes from the regex
// cache of base/, so a swap compiles nothing new. Texts are UTF-32, so every
// position is a character offset. "\w" and "\b" stay ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/Regex.h"

namespace vornic::editor {

class Scanner {
public:
    // A fresh scanner ignores letter case and its "." stops at line ends
    // (CR, LF and CR LF alike); "\w" and "\b" know ASCII only.
    Scanner() = default;
    Scanner(bool caseSensitive, bool dotMatchesAll);
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // The pattern text (UTF-8, as the definition document holds it).
    const std::string& pattern() const { return pattern_; }
    // Replaces the pattern; the target, the position and the options stay.
    // Nothing is compiled until the next search, so a faulty pattern shows
    // only when it is searched with.
    void setPattern(std::string_view pattern);
    // The same with code already compiled under this scanner's options
    // (see compiled()); a swap that costs no cache lookup.
    void setCompiled(std::string_view pattern, std::shared_ptr<const Regex32> code);
    bool caseSensitive() const { return options_.caseSensitive; }
    void setCaseSensitive(bool b);
    const RegexOptions& options() const { return options_; }
    // The compiled code of the current pattern (compiled now if need be).
    std::shared_ptr<const Regex32> code();

    // The compiled code of a pattern under this scanner's options, from the
    // cache of base/. Raises RegexError for a pattern the engine rejects.
    std::shared_ptr<const Regex32> compiled(std::string_view pattern) const;

    // Makes target the text to search (checked once: a lone surrogate is
    // searched as U+FFFD) with the position at start, searching nothing.
    void setTarget(std::u32string_view target, size_t start = 0);
    // Searches target from start. On a match the position lies just past
    // it; the target is kept for next(). A pattern the engine rejects, or a
    // match that runs past the engine's limits, raises RegexError.
    bool search(std::u32string_view target, size_t start = 0);
    // Searches the current target again from start.
    bool searchFrom(size_t start);
    std::u32string_view target() const { return target_; }
    // Continues the last target from the position. After an empty match the
    // search moves on (a non-empty match at the same place, else one
    // character further), so no loop over matches can stall.
    bool next();

    size_t position() const { return matcher_.position(); }
    void setPosition(size_t p) { matcher_.setPosition(p); }

    // Of the last successful search: the number of groups counting group 0,
    // whether group g took part, and its span [start, end).
    size_t groupCount() const { return matcher_.groupCount(); }
    bool groupSet(size_t g) const { return g < matcher_.groupCount() && matcher_.start(g) != RegexMatcher32::npos; }
    size_t groupStart(size_t g) const { return matcher_.start(g); }
    size_t groupEnd(size_t g) const { return matcher_.end(g); }
    size_t matchStart() const { return matcher_.start(0); }
    size_t matchEnd() const { return matcher_.end(0); }
    // The first group from 1 on that took part and whose text equals the
    // whole match; 0 when there is none.
    size_t firstGroupEqualToMatch() const;

private:
    void ensureCompiled();

    std::string pattern_;
    RegexOptions options_ = RegexOptions::editor();
    bool stale_ = true;  // pattern or options changed since the last compile
    RegexMatcher32 matcher_;
    std::u32string_view target_;  // the text last handed to the matcher
};

// The number of capturing groups of a pattern as the engine numbers them,
// named groups included; for a pattern the engine rejects, the count of the
// hand rule below.
int64_t countCapturingGroups(std::string_view pattern);

// The hand rule: every "(" outside a character class that is not escaped
// and not followed by "?"; a "]" right after "[" or escaped stays inside
// the class.
int64_t countGroupsByHand(std::string_view pattern);

}  // namespace vornic::editor
