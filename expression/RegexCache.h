// Perl-compatible regular expressions over UTF-8 texts (PCRE2 in UTF mode,
// JIT where available), compiled once per pattern and options and shared by
// every caller and thread. Every match runs under match, depth and heap
// limits, so a pattern that backtracks without end raises RegexError
// instead of hanging the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Errors.h"

namespace vornic {

// A pattern that PCRE2 rejects, a limit reached while matching, or a
// replacement that cannot be applied; the message is PCRE2's own. The
// number is PCRE2's error code (positive for a rejected pattern, negative
// for a failed match or replacement), or errnum::kTooLarge for a
// replacement result past the cap of generated texts.
class RegexError : public ScriptError {
public:
    using ScriptError::ScriptError;
};

// The options a caller may set; everything else stays at PCRE2's defaults
// (case-sensitive, greedy, "." does not match a line break, "^" and "$"
// anchor at the ends of the whole text).
struct RegexOptions {
    bool caseSensitive = true;
    bool dotMatchesAll = false;
    bool greedy = true;
    bool operator==(const RegexOptions&) const = default;
};

// One match. Offsets are byte offsets into the subject (into its sanitized
// copy when the subject was not valid UTF-8). Group 0 is the whole match;
// a group that took no part in the match has empty text and npos offsets.
struct RegexMatch {
    std::vector<std::string> groups;
    std::vector<std::pair<size_t, size_t>> spans;  // [start, end) per group
    // Groups up to the last one that took part (PCRE2's return code - 1);
    // later unset groups are not counted.
    size_t reportedGroups = 0;

    size_t start() const { return spans.front().first; }
    size_t end() const { return spans.front().second; }
};

class Regex {
public:
    // The compiled pattern from the process-wide cache, compiled on first
    // use. Raises RegexError with PCRE2's message for a rejected pattern.
    static std::shared_ptr<const Regex> cached(std::string_view pattern, RegexOptions options = {});

    // Compiles without consulting the cache.
    explicit Regex(std::string_view pattern, RegexOptions options = {});
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // Whether the pattern matches anywhere in subject.
    bool test(std::string_view subject) const;

    // The first match that starts at or after byte offset start.
    std::optional<RegexMatch> search(std::string_view subject, size_t start = 0) const;

    // subject with every match replaced by replacement, in which "$n" and
    // "${n}" stand for group n (empty when the group is unset or does not
    // exist) and "$$" for one "$"; any other "$" is taken literally.
    std::string replaceAll(std::string_view subject, std::string_view replacement) const;

    // The number of capturing groups of the pattern.
    uint32_t captureCount() const { return captureCount_; }

private:
    struct Code;
    std::unique_ptr<Code> code_;
    uint32_t captureCount_ = 0;
};

}  // namespace vornic
