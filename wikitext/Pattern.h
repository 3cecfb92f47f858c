// The converter's regular expressions: PCRE2 patterns compiled once per
// process (UTF, letter case ignored, JIT) and the per-conversion scratch that
// runs them, with the "replace every match" operation the rules are built on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;
struct pcre2_real_jit_stack_8;

namespace vornic::wikitext {

// A compiled pattern. Construction compiles and JIT-compiles; a pattern that
// does not compile is a programming error and aborts with its message.
// Compiled patterns are immutable and shared by every thread.
class Pattern {
public:
    explicit Pattern(std::string_view source);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    const pcre2_real_code_8* code() const { return code_; }

private:
    pcre2_real_code_8* code_ = nullptr;
};

// A replacement text in which "$0" to "$9" stand for the whole match and its
// groups; every other character is literal.
class Replacement {
public:
    explicit Replacement(std::string_view text);

    struct Piece {
        std::string literal;
        int group;  // -1 for a literal piece
    };
    const std::vector<Piece>& pieces() const { return pieces_; }

private:
    std::vector<Piece> pieces_;
};

// Match data, match context and JIT stack for one conversion. Not shared
// between threads. Subjects must be valid UTF-8 (the converter sanitises
// its input once), so matching skips PCRE2's own UTF check.
class MatchScratch {
public:
    MatchScratch();
    ~MatchScratch();
    MatchScratch(const MatchScratch&) = delete;
    MatchScratch& operator=(const MatchScratch&) = delete;

    // Looks for the next match at or after byte offset `from`. A run that
    // hits the match limit counts as no match: the rest of the line is left
    // as it stands rather than stalling the conversion.
    bool find(const Pattern& pattern, std::string_view subject, size_t from);

    // Byte span of group g of the last match (g = 0: the whole match);
    // an unset group is the empty span at the match start.
    size_t begin(int g) const;
    size_t end(int g) const;
    std::string_view group(std::string_view subject, int g) const {
        return subject.substr(begin(g), end(g) - begin(g));
    }

    // Every match of `pattern` in `subject`, left to right and without
    // overlap, replaced by `replacement`; the result goes to `out`.
    // Returns false (and leaves `out` untouched) when nothing matched.
    bool replaceAll(const Pattern& pattern, std::string_view subject,
                    const Replacement& replacement, std::string& out);

private:
    pcre2_real_match_data_8* data_ = nullptr;
    pcre2_real_match_context_8* context_ = nullptr;
    pcre2_real_jit_stack_8* stack_ = nullptr;
};

}  // namespace vornic::wikitext
