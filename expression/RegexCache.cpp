// PCRE2 behind Regex: compiling with the system's options, the shared
// least-recently-used cache of compiled patterns, the per-thread match
// context that carries the limits and the JIT stack, and replace-all.
#include "RegexCache.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <new>
#include <unordered_map>

#include "TextExtensions.h"
#include "base/Utf8.h"

namespace vornic {

struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

namespace {

// A pattern that backtracks without end reaches the match limit in well
// under a second; ordinary patterns over texts of many megabytes stay far
// below all three limits.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 512 * 1024;
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 32 * 1024 * 1024;
constexpr size_t kCacheCapacity = 256;

std::string errorMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0) return "regular expression error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

// What every match on this thread uses: the limits, a JIT stack larger than
// PCRE2's 32 KiB default, and match data grown to the largest group count
// seen. Match contexts and JIT stacks must not be shared between threads.
class MatchScratch {
public:
    MatchScratch() : context_(pcre2_match_context_create(nullptr)) {
        if (context_ == nullptr) throw std::bad_alloc();
        pcre2_set_match_limit(context_, kMatchLimit);
        pcre2_set_depth_limit(context_, kDepthLimit);
        pcre2_set_heap_limit(context_, kHeapLimitKiB);
        jitStack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
        if (jitStack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jitStack_);
    }
    ~MatchScratch() {
        pcre2_match_data_free(data_);
        pcre2_jit_stack_free(jitStack_);
        pcre2_match_context_free(context_);
    }
    MatchScratch(const MatchScratch&) = delete;
    MatchScratch& operator=(const MatchScratch&) = delete;

    pcre2_match_context* context() const { return context_; }

    // Match data with room for at least `pairs` offset pairs.
    pcre2_match_data* data(uint32_t pairs) {
        if (data_ == nullptr || pairs > pairs_) {
            pcre2_match_data_free(data_);
            pairs_ = std::max(pairs, pairs_);
            data_ = pcre2_match_data_create(pairs_, nullptr);
            if (data_ == nullptr) throw std::bad_alloc();
        }
        return data_;
    }

private:
    pcre2_match_context* context_;
    pcre2_jit_stack* jitStack_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    uint32_t pairs_ = 16;
};

MatchScratch& scratch() {
    thread_local MatchScratch s;
    return s;
}

// The text PCRE2 sees: valid UTF-8 as it stands, otherwise a copy in which
// every bad byte is U+FFFD (the system's one rule). Checking here lets every
// call pass PCRE2_NO_UTF_CHECK.
std::string_view wellFormed(std::string_view text, std::string& storage) {
    if (utf8::isValid(text)) return text;
    storage = utf8::sanitize(text);
    return storage;
}

// A "$" that PCRE2 would read as a reference (digits, "{digits or name}")
// or as an escaped "$$" stays; every other "$" is doubled so that it is
// copied literally instead of failing the replacement.
std::string literalDollars(std::string_view replacement) {
    std::string out;
    out.reserve(replacement.size());
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c != '$') {
            out.push_back(c);
            continue;
        }
        const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
        if (next >= '0' && next <= '9') {
            out.push_back('$');
        } else if (next == '$') {
            out.append("$$");
            ++i;
        } else if (next == '{') {
            const size_t close = replacement.find('}', i + 2);
            bool valid = close != std::string_view::npos && close > i + 2;
            for (size_t k = i + 2; valid && k < close; ++k) {
                const char n = replacement[k];
                valid = (n >= '0' && n <= '9') || (n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || n == '_';
            }
            out.append(valid ? "$" : "$$");
        } else {
            out.append("$$");
        }
    }
    return out;
}

// Runs one match; falls back to the interpreter when the JIT stack is too
// small. Returns false for no match and raises for every other failure.
bool runMatch(pcre2_code* code, std::string_view subject, size_t start, pcre2_match_data* data) {
    MatchScratch& s = scratch();
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    int rc = pcre2_match(code, text, subject.size(), start, PCRE2_NO_UTF_CHECK, data, s.context());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        rc = pcre2_match(code, text, subject.size(), start, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, data,
                         s.context());
    }
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw RegexError(errorMessage(rc), rc);
    return true;
}

// The process-wide cache: compiled patterns by options and pattern text,
// the least recently used dropped past the capacity.
class PatternCache {
public:
    std::shared_ptr<const Regex> get(std::string_view pattern, RegexOptions options) {
        std::string key;
        key.reserve(pattern.size() + 1);
        key.push_back(static_cast<char>((options.caseSensitive ? 1 : 0) | (options.dotMatchesAll ? 2 : 0) |
                                        (options.greedy ? 4 : 0)));
        key.append(pattern);
        {
            std::lock_guard lock(mutex_);
            if (const auto it = index_.find(key); it != index_.end()) {
                order_.splice(order_.begin(), order_, it->second);
                return it->second->second;
            }
        }
        // Compile outside the lock; a rejected pattern raises and is not kept.
        auto compiled = std::make_shared<const Regex>(pattern, options);
        std::lock_guard lock(mutex_);
        if (const auto it = index_.find(key); it != index_.end()) return it->second->second;
        order_.emplace_front(key, compiled);
        index_.emplace(std::move(key), order_.begin());
        if (order_.size() > kCacheCapacity) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        return compiled;
    }

private:
    using Entry = std::pair<std::string, std::shared_ptr<const Regex>>;
    std::mutex mutex_;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace

std::shared_ptr<const Regex> Regex::cached(std::string_view pattern, RegexOptions options) {
    static PatternCache cache;
    return cache.get(pattern, options);
}

Regex::Regex(std::string_view pattern, RegexOptions options) : code_(std::make_unique<Code>()) {
    std::string storage;
    const std::string_view text = wellFormed(pattern, storage);
    uint32_t flags = PCRE2_UTF | PCRE2_NO_UTF_CHECK;
    if (!options.caseSensitive) flags |= PCRE2_CASELESS;
    if (options.dotMatchesAll) flags |= PCRE2_DOTALL;
    if (!options.greedy) flags |= PCRE2_UNGREEDY;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), flags, &error, &offset,
                                nullptr);
    if (code_->code == nullptr) throw RegexError(errorMessage(error), error);
    // Without JIT support, or for a pattern it cannot take, the interpreter runs.
    pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE);
    pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &captureCount_);
}

Regex::~Regex() = default;

bool Regex::test(std::string_view subject) const { return search(subject).has_value(); }

std::optional<RegexMatch> Regex::search(std::string_view subject, size_t start) const {
    std::string storage;
    const std::string_view text = wellFormed(subject, storage);
    if (start > text.size()) return std::nullopt;
    // PCRE2 without its UTF check needs a start on a character boundary.
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    pcre2_match_data* data = scratch().data(captureCount_ + 1);
    if (!runMatch(code_->code, text, start, data)) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    RegexMatch match;
    const size_t groups = size_t{captureCount_} + 1;
    match.groups.reserve(groups);
    match.spans.reserve(groups);
    size_t lastSet = 0;
    for (size_t g = 0; g < groups; ++g) {
        const PCRE2_SIZE a = ovector[2 * g];
        const PCRE2_SIZE b = ovector[2 * g + 1];
        if (a == PCRE2_UNSET) {
            match.groups.emplace_back();
            match.spans.emplace_back(std::string_view::npos, std::string_view::npos);
        } else {
            match.groups.emplace_back(text.substr(a, b - a));
            match.spans.emplace_back(a, b);
            lastSet = g;
        }
    }
    match.reportedGroups = lastSet;
    return match;
}

std::string Regex::replaceAll(std::string_view subject, std::string_view replacement) const {
    std::string subjectStorage;
    std::string replacementStorage;
    const std::string_view text = wellFormed(subject, subjectStorage);
    const std::string pattern = literalDollars(wellFormed(replacement, replacementStorage));
    MatchScratch& s = scratch();
    pcre2_match_data* data = s.data(captureCount_ + 1);
    uint32_t flags = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNKNOWN_UNSET |
                     PCRE2_SUBSTITUTE_UNSET_EMPTY | PCRE2_NO_UTF_CHECK;
    std::string out(text.size() + pattern.size() + 16, '\0');
    for (;;) {
        PCRE2_SIZE length = out.size();
        const int rc = pcre2_substitute(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                        flags, data, s.context(), reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                        pattern.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (rc >= 0) {
            out.resize(length);
            return out;
        }
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT && (flags & PCRE2_NO_JIT) == 0) {
            flags |= PCRE2_NO_JIT;
        } else if (rc == PCRE2_ERROR_NOMEMORY && length > out.size()) {
            // length is what the result needs, its closing zero included.
            if (length - 1 > text.size() && length - 1 > static_cast<size_t>(kMaxGeneratedLength)) {
                throw RegexError("Replacement result too long", errnum::kTooLarge);
            }
            out.assign(length, '\0');
        } else {
            throw RegexError(errorMessage(rc), rc);
        }
    }
}

}  // namespace vornic
