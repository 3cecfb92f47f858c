// PCRE2 behind the converter's rules: compiling once, matching with a limit,
// and replacing every match of a line.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "Pattern.h"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace vornic::wikitext {
namespace {

// The match limit of one search: a real match costs about one step per
// character of the line (the lazy rules scan to their closing mark), so the
// limit grows with the line and never cuts one short; what it stops is
// backtracking that grows faster than the line.
constexpr uint64_t kMatchLimitBase = 10'000'000;
constexpr uint64_t kMatchStepsPerByte = 16;

uint32_t matchLimitFor(size_t subjectSize) {
    const uint64_t limit = kMatchLimitBase + kMatchStepsPerByte * static_cast<uint64_t>(subjectSize);
    return limit > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(limit);
}

constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 4 * 1024 * 1024;
constexpr uint32_t kMaxGroups = 10;

[[noreturn]] void fail(std::string_view source, int code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(code, message, sizeof message);
    std::fprintf(stderr, "wikitext pattern %.*s does not compile: %s\n",
                 static_cast<int>(source.size()), source.data(),
                 reinterpret_cast<const char*>(message));
    std::abort();
}

}  // namespace

Pattern::Pattern(std::string_view source) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    // "." refuses a lone CR as well as LF: both are line breaks.
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                          PCRE2_UTF | PCRE2_CASELESS, &error, &offset, context);
    pcre2_compile_context_free(context);
    if (code_ == nullptr) fail(source, error);
    // Without JIT the interpreter still gives the same results, only slower.
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Pattern::~Pattern() { pcre2_code_free(code_); }

Replacement::Replacement(std::string_view text) {
    std::string literal;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
            if (!literal.empty()) pieces_.push_back({std::move(literal), -1});
            literal.clear();
            pieces_.push_back({{}, text[i + 1] - '0'});
            ++i;
        } else {
            literal.push_back(text[i]);
        }
    }
    if (!literal.empty()) pieces_.push_back({std::move(literal), -1});
}

MatchScratch::MatchScratch() {
    data_ = pcre2_match_data_create(kMaxGroups, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    if (data_ == nullptr || context_ == nullptr) {
        pcre2_match_context_free(context_);
        pcre2_match_data_free(data_);
        throw std::bad_alloc();  // a memory failure reaches the caller, as any other would
    }
}

MatchScratch::~MatchScratch() {
    pcre2_jit_stack_free(stack_);
    pcre2_match_context_free(context_);
    pcre2_match_data_free(data_);
}

bool MatchScratch::find(const Pattern& pattern, std::string_view subject, size_t from) {
    if (from > subject.size()) return false;
    pcre2_set_match_limit(context_, matchLimitFor(subject.size()));
    int rc = pcre2_match(pattern.code(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                         PCRE2_NO_UTF_CHECK, data_, context_);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && stack_ == nullptr) {
        // The JIT's default stack (32 KB on the machine stack) is enough for
        // nearly every line; a bigger one costs a mapping, so it is made only
        // when a line needs it, then kept for the rest of the conversion.
        stack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
        if (stack_ == nullptr) throw std::bad_alloc();
        pcre2_jit_stack_assign(context_, nullptr, stack_);
        rc = pcre2_match(pattern.code(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                         PCRE2_NO_UTF_CHECK, data_, context_);
    }
    // Below 0: no match, or a limit was hit; either way nothing more matches.
    return rc > 0;
}

size_t MatchScratch::begin(int g) const {
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
    if (v[2 * g] == PCRE2_UNSET) return v[0];
    return v[2 * g];
}

size_t MatchScratch::end(int g) const {
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
    if (v[2 * g] == PCRE2_UNSET) return v[0];
    return v[2 * g + 1];
}

bool MatchScratch::replaceAll(const Pattern& pattern, std::string_view subject,
                              const Replacement& replacement, std::string& out) {
    size_t copied = 0;  // subject bytes already in the result
    size_t from = 0;
    bool any = false;
    while (find(pattern, subject, from)) {
        if (!any) {
            out.clear();
            any = true;
        }
        const size_t matchBegin = begin(0);
        const size_t matchEnd = end(0);
        out.append(subject, copied, matchBegin - copied);
        for (const Replacement::Piece& piece : replacement.pieces()) {
            if (piece.group < 0)
                out += piece.literal;
            else
                out += group(subject, piece.group);
        }
        copied = matchEnd;
        if (matchEnd > matchBegin) {
            from = matchEnd;
        } else {
            // An empty match: step over one whole character before looking again.
            if (matchEnd >= subject.size()) break;
            from = matchEnd + 1;
            while (from < subject.size() && (static_cast<unsigned char>(subject[from]) & 0xC0) == 0x80)
                ++from;
        }
    }
    if (!any) return false;
    out.append(subject, copied);
    return true;
}

}  // namespace vornic::wikitext
