// PCRE2 behind Regex and Regex32: one implementation over the code unit type,
// mapped onto PCRE2's 8-bit or 32-bit library by a table of its functions;
// compiling with our options, the shared least-recently-used cache, the
// per-thread match context that carries the limits and the JIT stack, the
// search loop and replace-all.
#include "base/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 0  // both libraries, by their suffixed names
#include <pcre2.h>

#include <algorithm>
#include <cassert>
#include <list>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "base/Utf8.h"

namespace vornic {

namespace {

template <class Unit>
struct Api;

#define VORNIC_PCRE2_API(UNIT, W)                                                  \
    template <>                                                                    \
    struct Api<UNIT> {                                                             \
        using Code = pcre2_code_##W;                                               \
        using MatchData = pcre2_match_data_##W;                                    \
        using MatchContext = pcre2_match_context_##W;                              \
        using CompileContext = pcre2_compile_context_##W;                          \
        using JitStack = pcre2_jit_stack_##W;                                      \
        using Sptr = PCRE2_SPTR##W;                                                \
        using Uchar = PCRE2_UCHAR##W;                                              \
        static constexpr auto compile = &pcre2_compile_##W;                        \
        static constexpr auto codeFree = &pcre2_code_free_##W;                     \
        static constexpr auto jitCompile = &pcre2_jit_compile_##W;                 \
        static constexpr auto patternInfo = &pcre2_pattern_info_##W;               \
        static constexpr auto match = &pcre2_match_##W;                            \
        static constexpr auto matchDataCreate = &pcre2_match_data_create_##W;      \
        static constexpr auto matchDataFree = &pcre2_match_data_free_##W;          \
        static constexpr auto ovector = &pcre2_get_ovector_pointer_##W;            \
        static constexpr auto contextCreate = &pcre2_match_context_create_##W;     \
        static constexpr auto contextFree = &pcre2_match_context_free_##W;         \
        static constexpr auto setMatchLimit = &pcre2_set_match_limit_##W;          \
        static constexpr auto setDepthLimit = &pcre2_set_depth_limit_##W;          \
        static constexpr auto setHeapLimit = &pcre2_set_heap_limit_##W;            \
        static constexpr auto jitStackCreate = &pcre2_jit_stack_create_##W;        \
        static constexpr auto jitStackFree = &pcre2_jit_stack_free_##W;            \
        static constexpr auto jitStackAssign = &pcre2_jit_stack_assign_##W;        \
        static constexpr auto errorMessage = &pcre2_get_error_message_##W;         \
        static constexpr auto compileContextCreate = &pcre2_compile_context_create_##W; \
        static constexpr auto compileContextFree = &pcre2_compile_context_free_##W; \
        static constexpr auto setNewline = &pcre2_set_newline_##W;                 \
        static constexpr auto numberFromName = &pcre2_substring_number_from_name_##W; \
        static constexpr auto nametableScan = &pcre2_substring_nametable_scan_##W; \
    };
VORNIC_PCRE2_API(char, 8)
VORNIC_PCRE2_API(char32_t, 32)
#undef VORNIC_PCRE2_API

// A pattern that backtracks without end reaches the match limit in well
// under a second. A real match costs about one step per character (lazy
// patterns scan to their closing mark), so the limit grows with the subject
// and never cuts an honest search short; what it stops is backtracking that
// grows faster than the text.
constexpr uint64_t kMatchLimitBase = 10'000'000;
constexpr uint64_t kMatchStepsPerUnit = 16;
constexpr uint32_t kDepthLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 512 * 1024;
// The JIT's default stack (32 KiB on the machine stack) serves nearly every
// search; a larger one is made per thread only when a search needs it.
// Past its maximum the interpreter, bounded by the heap limit, takes over.
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 32 * 1024 * 1024;
constexpr size_t kCacheCapacity = 256;

uint32_t matchLimitFor(size_t subjectUnits) {
    const uint64_t limit = kMatchLimitBase + kMatchStepsPerUnit * static_cast<uint64_t>(subjectUnits);
    return limit > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(limit);
}

template <class Unit>
std::string errorMessage(int code) {
    typename Api<Unit>::Uchar buffer[256];
    const int n = Api<Unit>::errorMessage(code, buffer, 256);
    if (n < 0) return "regular expression error " + std::to_string(code);
    std::string out;  // PCRE2's messages are ASCII
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(buffer[i]));
    return out;
}

template <class Unit>
[[noreturn]] void fail(int code) {
    throw RegexError(errorMessage<Unit>(code), code);
}

// Well-formedness: valid UTF-8, or Unicode scalar values. A correction
// replaces each bad code unit by U+FFFD (the system's one rule); for UTF-32
// lengths and offsets stay as they were.
bool wellFormed(std::string_view text) { return utf8::isValid(text); }
bool wellFormed(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); });
}
std::string corrected(std::string_view text) { return utf8::sanitize(text); }
std::u32string corrected(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t& c : out)
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = utf8::kReplacement;
    return out;
}

template <class Unit>
std::basic_string_view<Unit> checked(std::basic_string_view<Unit> text, std::basic_string<Unit>& storage) {
    if (wellFormed(text)) return text;
    storage = corrected(text);
    return storage;
}

// Offsets on a character boundary: every UTF-32 unit is one; in UTF-8 a
// continuation byte is skipped.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool isContinuation(char32_t) { return false; }

template <class Unit>
size_t toBoundary(std::basic_string_view<Unit> text, size_t at) {
    while (at < text.size() && isContinuation(text[at])) ++at;
    return at;
}

template <class Unit>
size_t nextCharacter(std::basic_string_view<Unit> text, size_t at) {
    return toBoundary(text, at + 1);
}

// What every match on this thread shares: the limits and, once one search
// needed it, the larger JIT stack. Match contexts and JIT stacks must not be
// shared between threads.
template <class Unit>
class ThreadContext {
public:
    using A = Api<Unit>;
    ThreadContext() : context_(A::contextCreate(nullptr)) {
        if (context_ == nullptr) throw std::bad_alloc();
        A::setDepthLimit(context_, kDepthLimit);
        A::setHeapLimit(context_, kHeapLimitKiB);
    }
    ~ThreadContext() {
        A::jitStackFree(stack_);
        A::contextFree(context_);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    typename A::MatchContext* forSubject(size_t units) {
        // Searches of one text in a row (a converter's rules over a line)
        // keep the limit as it is.
        const uint32_t limit = matchLimitFor(units);
        if (limit != limit_) {
            A::setMatchLimit(context_, limit);
            limit_ = limit;
        }
        return context_;
    }

    // False when the larger stack is already in use (or cannot be made).
    bool growJitStack() {
        if (stack_ != nullptr) return false;
        stack_ = A::jitStackCreate(kJitStackStart, kJitStackMax, nullptr);
        if (stack_ == nullptr) return false;
        A::jitStackAssign(context_, nullptr, stack_);
        return true;
    }

    static ThreadContext& get() {
        thread_local ThreadContext context;
        return context;
    }

private:
    typename A::MatchContext* context_;
    typename A::JitStack* stack_ = nullptr;
    uint32_t limit_ = 0;  // the match limit the context holds
};

}  // namespace

template <class Unit>
struct BasicRegex<Unit>::Code {
    typename Api<Unit>::Code* code = nullptr;
    ~Code() { Api<Unit>::codeFree(code); }
};

// Match data grown to the largest group count seen.
template <class Unit>
struct BasicRegexMatcher<Unit>::Data {
    typename Api<Unit>::MatchData* data = nullptr;
    uint32_t pairs = 0;
    ~Data() { Api<Unit>::matchDataFree(data); }

    typename Api<Unit>::MatchData* forPairs(uint32_t wanted) {
        if (data == nullptr || wanted > pairs) {
            Api<Unit>::matchDataFree(data);
            pairs = std::max({wanted, pairs, uint32_t{16}});
            data = Api<Unit>::matchDataCreate(pairs, nullptr);
            if (data == nullptr) throw std::bad_alloc();
        }
        return data;
    }
};

namespace {

// One match attempt. Returns PCRE2's code (> 0) for a match, 0 for none;
// a hit limit is "none" under NoMatch and raises otherwise, as does every
// other failure. The JIT stack grows once, then the interpreter runs.
template <class Unit>
int runMatch(const typename Api<Unit>::Code* code, std::basic_string_view<Unit> subject, size_t from,
             uint32_t flags, typename Api<Unit>::MatchData* data, OnMatchLimit onLimit) {
    using A = Api<Unit>;
    ThreadContext<Unit>& context = ThreadContext<Unit>::get();
    const auto text = reinterpret_cast<typename A::Sptr>(subject.data());
    auto* matchContext = context.forSubject(subject.size());
    flags |= PCRE2_NO_UTF_CHECK;
    int rc = A::match(code, text, subject.size(), from, flags, data, matchContext);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && context.growJitStack())
        rc = A::match(code, text, subject.size(), from, flags, data, matchContext);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = A::match(code, text, subject.size(), from, flags | PCRE2_NO_JIT, data, matchContext);
    if (rc > 0) return rc;
    if (rc == PCRE2_ERROR_NOMATCH) return 0;
    const bool limit = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
                       rc == PCRE2_ERROR_JIT_STACKLIMIT;
    if (limit && onLimit == OnMatchLimit::NoMatch) return 0;
    if (rc == 0) throw std::bad_alloc();  // match data too small: cannot happen, sized by the pattern
    fail<Unit>(rc);
}

// The process-wide cache of one code unit size: compiled patterns by options
// and pattern text, the least recently used dropped past the capacity.
template <class Unit>
class PatternCache {
public:
    using Key = std::basic_string<Unit>;

    std::shared_ptr<const BasicRegex<Unit>> get(std::basic_string_view<Unit> pattern, RegexOptions options) {
        Key key;
        key.reserve(pattern.size() + 1);
        key.push_back(static_cast<Unit>((options.caseSensitive ? 1 : 0) | (options.dotMatchesAll ? 2 : 0) |
                                        (options.greedy ? 4 : 0) | (options.unicodeClasses ? 8 : 0) |
                                        (static_cast<unsigned>(options.lineBreaks) << 4) |
                                        (options.duplicateNames ? 32 : 0) | (options.literal ? 64 : 0)));
        key.append(pattern);
        {
            std::lock_guard lock(mutex_);
            if (const auto it = index_.find(key); it != index_.end()) {
                order_.splice(order_.begin(), order_, it->second);
                return it->second->second;
            }
        }
        // Compile outside the lock; a rejected pattern raises and is not kept.
        auto compiled = std::make_shared<const BasicRegex<Unit>>(pattern, options);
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
    using Entry = std::pair<Key, std::shared_ptr<const BasicRegex<Unit>>>;
    std::mutex mutex_;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator> index_;
};

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isNameCharacter(char32_t c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Replacement pieces beyond literals and group numbers: a group given by
// name, resolved against the pattern when used, and the references PCRE2
// rejects when a match uses them: "${digits...}" (no closing brace right
// after the digits) and a name too long to be one.
constexpr int64_t kNamedGroup = -2;
constexpr int64_t kMissingBrace = -3;
constexpr int64_t kNameTooLong = -4;  // PCRE2 takes names of up to 32 characters
constexpr size_t kMaxNameLength = 32;
constexpr int64_t kGroupPastAny = INT64_MAX / 16;  // a number no pattern reaches

}  // namespace

// ---------------------------------------------------------------- replacement

template <class Unit>
BasicRegexReplacement<Unit>::BasicRegexReplacement(std::basic_string_view<Unit> text) {
    std::basic_string<Unit> literal;
    auto flush = [&] {
        if (!literal.empty()) pieces_.push_back({std::move(literal), -1});
        literal.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '$' || i + 1 == text.size()) {
            literal.push_back(text[i]);
            continue;
        }
        const Unit next = text[i + 1];
        if (next == '$') {
            literal.push_back('$');
            ++i;
        } else if (isDigit(next)) {
            int64_t group = 0;
            size_t k = i + 1;
            for (; k < text.size() && isDigit(text[k]); ++k)
                group = std::min(group * 10 + static_cast<int64_t>(text[k] - '0'), kGroupPastAny);
            flush();
            pieces_.push_back({{}, group});
            i = k - 1;
        } else if (next == '{') {
            size_t close = i + 2;
            while (close < text.size() && isNameCharacter(text[close])) ++close;
            if (close == i + 2 || close == text.size() || text[close] != '}') {
                literal.push_back('$');  // not a reference: taken literally
                continue;
            }
            flush();
            const std::basic_string_view<Unit> inside = text.substr(i + 2, close - i - 2);
            if (isDigit(inside.front())) {
                int64_t group = 0;
                size_t k = 0;
                for (; k < inside.size() && isDigit(inside[k]); ++k)
                    group = std::min(group * 10 + static_cast<int64_t>(inside[k] - '0'), kGroupPastAny);
                if (k == inside.size())
                    pieces_.push_back({{}, group});
                else
                    pieces_.push_back({{}, kMissingBrace});
            } else {
                pieces_.push_back({std::basic_string<Unit>(inside),
                                   inside.size() > kMaxNameLength ? kNameTooLong : kNamedGroup});
            }
            i = close;
        } else {
            literal.push_back('$');
        }
    }
    flush();
}

// ---------------------------------------------------------------- regex

template <class Unit>
std::shared_ptr<const BasicRegex<Unit>> BasicRegex<Unit>::cached(View pattern, RegexOptions options) {
    static PatternCache<Unit> cache;
    return cache.get(pattern, options);
}

template <class Unit>
BasicRegex<Unit>::BasicRegex(View pattern, RegexOptions options)
    : code_(std::make_unique<Code>()), options_(options) {
    using A = Api<Unit>;
    String storage;
    const View text = checked(pattern, storage);
    uint32_t flags = PCRE2_UTF | PCRE2_NO_UTF_CHECK;
    if (!options.caseSensitive) flags |= PCRE2_CASELESS;
    // PCRE2 refuses the pattern options beside a literal pattern; none of
    // them can change how plain text matches.
    if (options.literal) {
        flags |= PCRE2_LITERAL;
    } else {
        if (options.dotMatchesAll) flags |= PCRE2_DOTALL;
        if (!options.greedy) flags |= PCRE2_UNGREEDY;
        if (options.unicodeClasses) flags |= PCRE2_UCP;
        if (options.duplicateNames) flags |= PCRE2_DUPNAMES;
    }
    typename A::CompileContext* context = nullptr;
    if (options.lineBreaks == LineBreaks::AnyCrLf && !options.literal) {
        context = A::compileContextCreate(nullptr);
        if (context == nullptr) throw std::bad_alloc();
        A::setNewline(context, PCRE2_NEWLINE_ANYCRLF);
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_->code = A::compile(reinterpret_cast<typename A::Sptr>(text.data()), text.size(), flags, &error, &offset,
                             context);
    A::compileContextFree(context);
    if (code_->code == nullptr) fail<Unit>(error);
    // Without JIT support, or for a pattern it cannot take, the interpreter
    // gives the same results, only slower.
    A::jitCompile(code_->code, PCRE2_JIT_COMPLETE);
    A::patternInfo(code_->code, PCRE2_INFO_CAPTURECOUNT, &captureCount_);
}

template <class Unit>
BasicRegex<Unit>::~BasicRegex() = default;

namespace {

// The per-thread match data of the one-shot searches.
template <class Unit>
typename BasicRegexMatcher<Unit>::Data& threadData() {
    thread_local typename BasicRegexMatcher<Unit>::Data data;
    return data;
}

}  // namespace

template <class Unit>
bool BasicRegex<Unit>::test(View subject, OnMatchLimit onLimit) const {
    String storage;
    const View text = checked(subject, storage);
    auto* data = threadData<Unit>().forPairs(captureCount_ + 1);
    return runMatch<Unit>(code_->code, text, 0, 0, data, onLimit) > 0;
}

template <class Unit>
std::optional<BasicRegexMatch<Unit>> BasicRegex<Unit>::search(View subject, size_t start,
                                                              OnMatchLimit onLimit) const {
    String storage;
    const View text = checked(subject, storage);
    if (start > text.size()) return std::nullopt;
    start = toBoundary(text, start);
    auto* data = threadData<Unit>().forPairs(captureCount_ + 1);
    const int rc = runMatch<Unit>(code_->code, text, start, 0, data, onLimit);
    if (rc == 0) return std::nullopt;
    const PCRE2_SIZE* ovector = Api<Unit>::ovector(data);
    BasicRegexMatch<Unit> match;
    const size_t groups = size_t{captureCount_} + 1;
    match.groups.reserve(groups);
    match.spans.reserve(groups);
    for (size_t g = 0; g < groups; ++g) {
        const PCRE2_SIZE a = ovector[2 * g];
        const PCRE2_SIZE b = ovector[2 * g + 1];
        if (a == PCRE2_UNSET) {
            match.groups.emplace_back();
            match.spans.emplace_back(View::npos, View::npos);
        } else {
            match.groups.emplace_back(text.substr(a, b - a));
            match.spans.emplace_back(a, b);
        }
    }
    match.reportedGroups = static_cast<size_t>(rc) - 1;
    return match;
}

template <class Unit>
typename BasicRegex<Unit>::String BasicRegex<Unit>::replaceAll(View subject, View replacement,
                                                               OnMatchLimit onLimit, size_t maxLength) const {
    String subjectStorage;
    String replacementStorage;
    const View text = checked(subject, subjectStorage);
    const BasicRegexReplacement<Unit> parsed(checked(replacement, replacementStorage));
    // The thread's matcher borrows this pattern for the call (nothing in it
    // calls back into a regex), so the match data is not made per call.
    thread_local BasicRegexMatcher<Unit> matcher;
    struct Release {
        BasicRegexMatcher<Unit>& m;
        ~Release() {
            m.setPattern(nullptr);
            m.setWellFormedTarget({});
        }
    } release{matcher};
    matcher.setPattern(std::shared_ptr<const BasicRegex>(std::shared_ptr<const BasicRegex>(), this));
    matcher.setWellFormedTarget(text);
    String out;
    if (!matcher.replaceAll(parsed, out, onLimit, maxLength)) return String(text);
    return out;
}

// ---------------------------------------------------------------- matcher

template <class Unit>
BasicRegexMatcher<Unit>::BasicRegexMatcher() : data_(std::make_unique<Data>()) {}

template <class Unit>
BasicRegexMatcher<Unit>::BasicRegexMatcher(std::shared_ptr<const BasicRegex<Unit>> pattern)
    : BasicRegexMatcher() {
    setPattern(std::move(pattern));
}

template <class Unit>
BasicRegexMatcher<Unit>::~BasicRegexMatcher() = default;

template <class Unit>
void BasicRegexMatcher<Unit>::setPattern(std::shared_ptr<const BasicRegex<Unit>> pattern) {
    pattern_ = std::move(pattern);
    matched_ = false;
    lastEmpty_ = false;
    reported_ = 0;
}

template <class Unit>
void BasicRegexMatcher<Unit>::setTarget(View target) {
    if (wellFormed(target)) {
        storage_.clear();
        setWellFormedTarget(target);
    } else {
        storage_ = corrected(target);
        setWellFormedTarget(storage_);
    }
}

template <class Unit>
void BasicRegexMatcher<Unit>::setWellFormedTarget(View target) {
    target_ = target;
    position_ = 0;
    matched_ = false;
    lastEmpty_ = false;
    reported_ = 0;
}

template <class Unit>
void BasicRegexMatcher<Unit>::setPosition(size_t position) {
    position_ = std::min(position, target_.size());
    lastEmpty_ = false;
}

template <class Unit>
bool BasicRegexMatcher<Unit>::run(size_t from, uint32_t flags, OnMatchLimit onLimit) {
    assert(pattern_ && "a matcher searches only once it has a pattern");
    matched_ = false;
    reported_ = 0;
    auto* data = data_->forPairs(pattern_->captureCount() + 1);
    const int rc = runMatch<Unit>(pattern_->code_->code, target_, from, flags, data, onLimit);
    if (rc == 0) return false;
    const PCRE2_SIZE* ovector = Api<Unit>::ovector(data);
    // "\K" in a lookaround can set a match that ends before it starts; the
    // search goes on from the larger of the two.
    position_ = std::max(ovector[0], ovector[1]);
    lastEmpty_ = ovector[0] == ovector[1];
    reported_ = static_cast<size_t>(rc);
    matched_ = true;
    return true;
}

template <class Unit>
bool BasicRegexMatcher<Unit>::find(OnMatchLimit onLimit) {
    if (position_ > target_.size()) return false;
    // After an empty match the next one must not be that same empty match.
    return run(position_, lastEmpty_ ? PCRE2_NOTEMPTY_ATSTART : 0, onLimit);
}

template <class Unit>
bool BasicRegexMatcher<Unit>::find(size_t from, OnMatchLimit onLimit) {
    if (from > target_.size()) return false;
    return run(toBoundary(target_, from), 0, onLimit);
}

template <class Unit>
size_t BasicRegexMatcher<Unit>::groupCount() const {
    return pattern_ ? size_t{pattern_->captureCount()} + 1 : 0;
}

template <class Unit>
size_t BasicRegexMatcher<Unit>::start(size_t group) const {
    if (!matched_ || group >= groupCount()) return npos;
    const PCRE2_SIZE v = Api<Unit>::ovector(data_->data)[2 * group];
    return v == PCRE2_UNSET ? npos : v;
}

template <class Unit>
size_t BasicRegexMatcher<Unit>::end(size_t group) const {
    if (!matched_ || group >= groupCount()) return npos;
    const PCRE2_SIZE* v = Api<Unit>::ovector(data_->data);
    return v[2 * group] == PCRE2_UNSET ? npos : v[2 * group + 1];
}

template <class Unit>
typename BasicRegexMatcher<Unit>::View BasicRegexMatcher<Unit>::group(size_t group) const {
    const size_t a = start(group);
    if (a == npos) return {};
    const size_t b = end(group);
    return b > a ? target_.substr(a, b - a) : View();
}

namespace {

// The group number at the head of a name table entry: two code units, high
// first, in the 8-bit library; one in the 32-bit library.
size_t entryGroup(const unsigned char* e) { return (size_t{e[0]} << 8) | e[1]; }
size_t entryGroup(const char32_t* e) { return e[0]; }

}  // namespace

template <class Unit>
int64_t BasicRegexMatcher<Unit>::namedGroup(const String& name) const {
    // Rare enough to look up per match. An unknown name is an unset group;
    // of groups that share a name ((?J)), the first one set counts.
    using A = Api<Unit>;
    const auto* code = pattern_->code_->code;
    const auto key = reinterpret_cast<typename A::Sptr>(name.c_str());
    const int n = A::numberFromName(code, key);
    if (n > 0) return n;
    if (n != PCRE2_ERROR_NOUNIQUESUBSTRING) return kGroupPastAny;
    typename A::Sptr first = nullptr;
    typename A::Sptr last = nullptr;
    const int size = A::nametableScan(code, key, &first, &last);
    if (size <= 0) return kGroupPastAny;
    using Entry = std::conditional_t<sizeof(Unit) == 1, const unsigned char*, const char32_t*>;
    for (auto e = first; e <= last; e += size) {
        const size_t g = entryGroup(reinterpret_cast<Entry>(e));
        if (start(g) != npos) return static_cast<int64_t>(g);
    }
    return kGroupPastAny;
}

template <class Unit>
bool BasicRegexMatcher<Unit>::replaceAll(const BasicRegexReplacement<Unit>& replacement, String& out,
                                         OnMatchLimit onLimit, size_t maxLength) {
    const View text = target_;
    bool any = false;
    size_t copied = 0;  // target units already in the result
    size_t from = 0;
    uint32_t flags = 0;
    auto tooLong = [&] { return out.size() > maxLength && out.size() > text.size(); };
    for (;;) {
        if (!run(from, flags, onLimit)) {
            if (flags == 0 || from >= text.size()) break;
            // No non-empty match where the last empty one was: move on by
            // one character (CR LF as one where either ends a line).
            size_t next = nextCharacter(text, from);
            if (pattern_->options().lineBreaks == LineBreaks::AnyCrLf && text[from] == '\r' && next < text.size() &&
                text[next] == '\n')
                ++next;
            from = next;
            flags = 0;
            continue;
        }
        const size_t matchStart = start(0);
        const size_t matchEnd = end(0);
        if (matchEnd < matchStart) fail<Unit>(PCRE2_ERROR_BADSUBSPATTERN);
        if (!any) {
            out.clear();
            out.reserve(text.size() + 16);
            any = true;
        }
        out.append(text, copied, matchStart - copied);
        for (const auto& piece : replacement.pieces()) {
            int64_t g = piece.group;
            if (g == -1) {
                out += piece.literal;
                continue;
            }
            if (g == kMissingBrace) fail<Unit>(PCRE2_ERROR_REPMISSINGBRACE);
            if (g == kNameTooLong) fail<Unit>(PCRE2_ERROR_BADREPLACEMENT);
            if (g == kNamedGroup) g = namedGroup(piece.literal);
            if (g < static_cast<int64_t>(groupCount())) out += group(static_cast<size_t>(g));
        }
        if (tooLong()) throw RegexError("Replacement result too long", errnum::kTooLarge);
        copied = matchEnd;
        from = matchEnd;
        // After an empty match, a non-empty one may still start at its place.
        flags = matchStart == matchEnd ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
    if (!any) return false;
    out.append(text, copied, View::npos);
    position_ = text.size();
    lastEmpty_ = false;
    if (tooLong()) throw RegexError("Replacement result too long", errnum::kTooLarge);
    return true;
}

template class BasicRegex<char>;
template class BasicRegex<char32_t>;
template class BasicRegexMatcher<char>;
template class BasicRegexMatcher<char32_t>;
template class BasicRegexReplacement<char>;
template class BasicRegexReplacement<char32_t>;

}  // namespace vornic
