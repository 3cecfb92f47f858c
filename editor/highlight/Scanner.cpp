// Scanner: the stateful search of syntax highlighting over base's Regex32,
// and the counting of capturing groups.
#include "editor/highlight/Scanner.h"

#include "base/Utf8.h"

namespace vornic::editor {

// Keeps a pattern, its options and a matcher between searches, so the pattern can change while the
// target stays. The setters for pattern and letter case only mark the compiled code stale, and
// each search first runs ensureCompiled, which fetches code through the regex cache. A target must
// be given by search or setTarget before searchFrom or next can work on it. The group counters
// stand apart and use no scanner state.
Scanner::Scanner(bool caseSensitive, bool dotMatchesAll) {
    options_.caseSensitive = caseSensitive;
    options_.dotMatchesAll = dotMatchesAll;
}

void Scanner::setPattern(std::string_view pattern) {
    if (!stale_ && pattern == pattern_) return;
    pattern_.assign(pattern);
    stale_ = true;
}

// The code must come from this same pattern under the current options: with stale_ cleared,
// searches run it as given until a setter marks it stale again.
void Scanner::setCompiled(std::string_view pattern, std::shared_ptr<const Regex32> code) {
    pattern_.assign(pattern);
    matcher_.setPattern(std::move(code));
    stale_ = false;
}

void Scanner::setCaseSensitive(bool b) {
    if (options_.caseSensitive == b) return;
    options_.caseSensitive = b;
    stale_ = true;
}

std::shared_ptr<const Regex32> Scanner::compiled(std::string_view pattern) const {
    return Regex32::cached(utf8::toUtf32(pattern), options_);
}

std::shared_ptr<const Regex32> Scanner::code() {
    ensureCompiled();
    return matcher_.pattern();
}

void Scanner::ensureCompiled() {
    if (!stale_) return;
    // When compiling raises, stale_ stays true, so the next search tries again instead of running
    // the previous pattern's code.
    matcher_.setPattern(compiled(pattern_));
    stale_ = false;
}

void Scanner::setTarget(std::u32string_view target, size_t start) {
    matcher_.setTarget(target);
    matcher_.setPosition(start);
    target_ = target;
}

bool Scanner::search(std::u32string_view target, size_t start) {
    ensureCompiled();
    matcher_.setTarget(target);
    target_ = target;
    return matcher_.find(start, OnMatchLimit::Raise);
}

bool Scanner::searchFrom(size_t start) {
    ensureCompiled();
    return matcher_.find(start, OnMatchLimit::Raise);
}

bool Scanner::next() {
    ensureCompiled();
    return matcher_.find(OnMatchLimit::Raise);
}

size_t Scanner::firstGroupEqualToMatch() const {
    const size_t start = matcher_.start(0);
    const size_t end = matcher_.end(0);
    const std::u32string_view whole = matcher_.group(0);
    const size_t n = matcher_.reportedGroupCount();
    for (size_t g = 1; g < n; ++g) {
        const size_t s = matcher_.start(g);
        if (s == RegexMatcher32::npos) continue;
        // Equal text is enough, even at another place: "a(?=(a))" on "aa" matches 0 to 1 while
        // group 1 spans 1 to 2, and the result is 1.
        if ((s == start && matcher_.end(g) == end) || matcher_.group(g) == whole) return g;
    }
    return 0;
}

int64_t countCapturingGroups(std::string_view pattern) {
    try {
        return Regex32::cached(utf8::toUtf32(pattern), RegexOptions::editor())->captureCount();
    } catch (const RegexError&) {
        return countGroupsByHand(pattern);
    }
}

int64_t countGroupsByHand(std::string_view pattern) {
    const std::u32string p = utf8::toUtf32(pattern);
    bool escape = false;
    bool inClass = false;
    bool justOpened = false;
    int64_t count = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (c == U'\\') {
            // Toggling pairs the backslashes up: in "\\(" the second one ends the escape, so the
            // "(" after it counts.
            escape = !escape;
            justOpened = false;
        } else if (c == U'(') {
            if (!inClass && !escape && (i + 1 >= p.size() || p[i + 1] != U'?')) ++count;
            escape = false;
            justOpened = false;
        } else if (c == U'[') {
            if (!inClass && !escape) {
                inClass = true;
                justOpened = true;
            } else {
                escape = false;
                justOpened = false;
            }
        } else if (c == U']') {
            // In "[](]" the first "]" follows the opening directly and stays a member, so the "("
            // is not counted and the last "]" closes the class.
            if (escape) {
                escape = false;
            } else if (!justOpened) {
                inClass = false;
            }
            justOpened = false;
        } else {
            escape = false;
            justOpened = false;
        }
    }
    return count;
}

}  // namespace vornic::editor
