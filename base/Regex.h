// Perl-compatible regular expressions (PCRE2, UTF mode, JIT where available)
// over UTF-8 texts (`Regex`, PCRE2's 8-bit library) and over UTF-32 texts
// (`Regex32`, its 32-bit library), one design for both: a compiled pattern
// is immutable and shared by every thread, compiled once per pattern and
// options through a process-wide cache; matching runs under match, depth
// and heap limits, and what hitting one means (an error, or simply no
// match) is stated by the caller at every search. Offsets are code units of
// the text searched: bytes for UTF-8, characters for UTF-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Errors.h"

namespace vornic {

// A pattern that PCRE2 rejects, a limit reached while matching, or a
// replacement that cannot be applied; the message is PCRE2's own. The
// number is PCRE2's error code (positive for a rejected pattern, negative
// for a failed match), or errnum::kTooLarge for a replacement result past
// the caller's cap.
class RegexError : public ScriptError {
public:
    using ScriptError::ScriptError;
};

// What a search that reaches the match, depth or heap limit means: the
// caller's command fails (Raise: RegexError), or the search found nothing
// (NoMatch: a converter leaves the rest of its line as it stands).
enum class OnMatchLimit { Raise, NoMatch };

// Which characters end a line for ".", "^" and "$" in multi-line use and
// "\N": LF alone (PCRE2's default), or CR, LF and CR LF alike.
enum class LineBreaks : uint8_t { Lf, AnyCrLf };

// The options a caller may set; everything else stays at PCRE2's defaults
// ("^" and "$" anchor at the ends of the whole text).
struct RegexOptions {
    bool caseSensitive = true;
    bool dotMatchesAll = false;  // "." also takes a line break
    bool greedy = true;
    // "\w", "\d", "\s", "\b" and the POSIX classes by Unicode properties
    // (PCRE2_UCP). Off, they know ASCII only, which highlight definitions
    // rely on; the editor's own word scanners turn it on.
    bool unicodeClasses = false;
    LineBreaks lineBreaks = LineBreaks::Lf;
    // Several groups may share a name (PCRE2_DUPNAMES). The editor joins the
    // patterns of a highlight definition into one, so two contexts that each
    // name a group alike must still compile.
    bool duplicateNames = false;
    // The pattern is plain text matched character for character
    // (PCRE2_LITERAL): no character is special, so a search text needs no
    // escaping. Only caseSensitive applies beside it; the other options are
    // ignored.
    bool literal = false;
    bool operator==(const RegexOptions&) const = default;

    // The editor's starting point: letter case ignored, "." stops at every
    // line end of its texts (CR, LF, CR LF), ASCII classes, group names
    // that may repeat.
    static constexpr RegexOptions editor() {
        return {.caseSensitive = false, .lineBreaks = LineBreaks::AnyCrLf, .duplicateNames = true};
    }
};

// One match, copied out. Group 0 is the whole match; a group that took no
// part has empty text and npos offsets.
template <class Unit>
struct BasicRegexMatch {
    std::vector<std::basic_string<Unit>> groups;
    std::vector<std::pair<size_t, size_t>> spans;  // [start, end) per group
    // Groups up to the last one that took part (PCRE2's return code - 1);
    // later unset groups are not counted.
    size_t reportedGroups = 0;

    size_t start() const { return spans.front().first; }
    size_t end() const { return spans.front().second; }
};

// A replacement text, parsed once: "$n" and "${n}" stand for group n (empty
// when the group is unset or does not exist), "$$" for one "$"; a "$" that
// starts none of these is taken literally.
template <class Unit>
class BasicRegexReplacement {
public:
    explicit BasicRegexReplacement(std::basic_string_view<Unit> text);

    struct Piece {
        std::basic_string<Unit> literal;
        int64_t group = -1;  // -1: a literal piece
    };
    const std::vector<Piece>& pieces() const { return pieces_; }

private:
    std::vector<Piece> pieces_;
};

template <class Unit>
class BasicRegexMatcher;

// A compiled pattern (and its JIT code).
template <class Unit>
class BasicRegex {
public:
    using View = std::basic_string_view<Unit>;
    using String = std::basic_string<Unit>;

    // The compiled pattern from the process-wide cache (least recently used
    // dropped past 256 patterns per code unit size), compiled on first use.
    // Raises RegexError with PCRE2's message for a rejected pattern, which
    // is not kept.
    static std::shared_ptr<const BasicRegex> cached(View pattern, RegexOptions options = {});

    // Compiles without consulting the cache. An ill-formed pattern text has
    // each bad code unit read as U+FFFD.
    explicit BasicRegex(View pattern, RegexOptions options = {});
    ~BasicRegex();
    BasicRegex(const BasicRegex&) = delete;
    BasicRegex& operator=(const BasicRegex&) = delete;

    // The one-shot searches below use a per-thread matcher; a subject that
    // is not well formed is searched as a copy with U+FFFD for each bad code
    // unit, and offsets are offsets into that copy.

    // Whether the pattern matches anywhere in subject.
    bool test(View subject, OnMatchLimit onLimit) const;

    // The first match that starts at or after offset start (moved forward to
    // a character boundary).
    std::optional<BasicRegexMatch<Unit>> search(View subject, size_t start, OnMatchLimit onLimit) const;

    // subject with every match, left to right, replaced by replacement (see
    // BasicRegexReplacement). After an empty match the search goes on at the
    // same place for a non-empty one, then one character further. A result
    // longer than both maxLength and subject raises RegexError with
    // errnum::kTooLarge. A hit limit under NoMatch ends the replacing; the
    // rest of subject is kept as it stands.
    String replaceAll(View subject, View replacement, OnMatchLimit onLimit,
                      size_t maxLength = SIZE_MAX) const;

    // The number of capturing groups of the pattern.
    uint32_t captureCount() const { return captureCount_; }
    const RegexOptions& options() const { return options_; }

    struct Code;  // PCRE2's compiled code, behind the wrapper

private:
    friend class BasicRegexMatcher<Unit>;
    std::unique_ptr<Code> code_;
    uint32_t captureCount_ = 0;
    RegexOptions options_;
};

// A search in progress, as a highlighter or converter drives it: a pattern,
// a target text that is not copied, and a search position that survives a
// change of pattern. Holds the match data of its last match. Not shared
// between threads; cheap to keep per scanner.
template <class Unit>
class BasicRegexMatcher {
public:
    using View = std::basic_string_view<Unit>;
    using String = std::basic_string<Unit>;
    static constexpr size_t npos = static_cast<size_t>(-1);

    BasicRegexMatcher();
    explicit BasicRegexMatcher(std::shared_ptr<const BasicRegex<Unit>> pattern);
    ~BasicRegexMatcher();
    BasicRegexMatcher(const BasicRegexMatcher&) = delete;
    BasicRegexMatcher& operator=(const BasicRegexMatcher&) = delete;

    // Swaps the pattern; the target and the search position stay, the last
    // match is forgotten. A pattern from the cache compiles nothing here.
    // Searching needs a pattern.
    void setPattern(std::shared_ptr<const BasicRegex<Unit>> pattern);
    const std::shared_ptr<const BasicRegex<Unit>>& pattern() const { return pattern_; }

    // The text to search, from position 0. The matcher keeps a view: the
    // text must outlive the searches. setTarget checks the text and searches
    // a corrected copy (U+FFFD per bad code unit) when it is not well formed;
    // setWellFormedTarget trusts the caller (valid UTF-8, or Unicode scalar
    // values for UTF-32) and skips the check.
    void setTarget(View target);
    void setWellFormedTarget(View target);
    View target() const { return target_; }

    // Where the next find() starts; after a match, just past it.
    size_t position() const { return position_; }
    void setPosition(size_t position);

    // The next match at or after position(). After an empty match at the
    // position, an empty match there is not found again. False when nothing
    // more matches (or a limit was hit under NoMatch); the position then stays.
    bool find(OnMatchLimit onLimit);
    // The first match at or after offset from (moved forward to a character
    // boundary).
    bool find(size_t from, OnMatchLimit onLimit);

    // Of the last successful find: the number of capturing groups of the
    // pattern plus one (group 0), the groups that took part as the engine
    // reports them (the last one set, counting group 0 as 1), and each
    // group's offsets (npos when unset) and text (empty when unset).
    size_t groupCount() const;
    size_t reportedGroupCount() const { return reported_; }
    size_t start(size_t group = 0) const;
    size_t end(size_t group = 0) const;
    View group(size_t group = 0) const;

    // The target with every match from position 0 on replaced, as
    // BasicRegex::replaceAll does; the result goes to out. Returns false, out
    // untouched, when nothing matched. The position ends past the target.
    bool replaceAll(const BasicRegexReplacement<Unit>& replacement, String& out, OnMatchLimit onLimit,
                    size_t maxLength = SIZE_MAX);

    struct Data;  // PCRE2's match data, behind the wrapper

private:
    bool run(size_t from, uint32_t flags, OnMatchLimit onLimit);
    int64_t namedGroup(const String& name) const;

    std::shared_ptr<const BasicRegex<Unit>> pattern_;
    std::unique_ptr<Data> data_;
    String storage_;  // the corrected copy of an ill-formed target
    View target_;
    size_t position_ = 0;
    size_t reported_ = 0;
    bool matched_ = false;
    bool lastEmpty_ = false;  // the last match was empty and ended at position_
};

using Regex = BasicRegex<char>;
using RegexMatch = BasicRegexMatch<char>;
using RegexMatcher = BasicRegexMatcher<char>;
using RegexReplacement = BasicRegexReplacement<char>;
using Regex32 = BasicRegex<char32_t>;
using RegexMatch32 = BasicRegexMatch<char32_t>;
using RegexMatcher32 = BasicRegexMatcher<char32_t>;
using RegexReplacement32 = BasicRegexReplacement<char32_t>;

extern template class BasicRegex<char>;
extern template class BasicRegex<char32_t>;
extern template class BasicRegexMatcher<char>;
extern template class BasicRegexMatcher<char32_t>;
extern template class BasicRegexReplacement<char>;
extern template class BasicRegexReplacement<char32_t>;

}  // namespace vornic
