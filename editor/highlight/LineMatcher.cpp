// The line matcher: cuts one line into styled segments and placeholders by
// the master pattern of a definition (HighlightDefinition::Highlight) and
// the spans of each context by its body pattern (HighlightContext::
// Highlight), carrying a context left open at the end of a line into the
// next. Positions are character offsets throughout: the text is UTF-32.
#include <algorithm>
#include <cassert>

#include "base/CaseMapping.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/TextPlaceholder.h"

namespace vornic::editor {

namespace {

// The position, in a list of group numbers, of group g; -1 when g wraps no
// member. The list is strictly increasing.
ptrdiff_t memberOfGroup(const std::vector<int64_t>& index, size_t g) {
    const auto it = std::lower_bound(index.begin(), index.end(), static_cast<int64_t>(g));
    if (it == index.end() || *it != static_cast<int64_t>(g)) return -1;
    return it - index.begin();
}

// The member that the searcher's last match belongs to: the first group
// that covers the whole match, looked up among the members' groups.
ptrdiff_t memberOfMatch(const Scanner& searcher, const std::vector<int64_t>& index) {
    const size_t g = searcher.firstGroupEqualToMatch();
    return g == 0 ? -1 : memberOfGroup(index, g);
}

// Moves the searcher on after an occurrence. An occurrence that was empty
// and left the position where it started would be found again if a pattern
// swap (an end search) made the engine forget that the match was empty;
// searching there once more restores that, so the next search moves on.
bool advance(Scanner& searcher, size_t matchStart, size_t matchLength) {
    if (matchLength == 0 && searcher.position() == matchStart) searcher.searchFrom(matchStart);
    return searcher.next();
}

// Gives a searcher another pattern for one search and its own back on
// leaving the scope, also when the search raises; the target and the
// position stay.
class PatternSwap {
public:
    PatternSwap(Scanner& searcher, const std::string& pattern, std::shared_ptr<const Regex32> code)
        : searcher_(searcher), kept_(searcher.pattern()), keptCode_(searcher.code()) {
        searcher_.setCompiled(pattern, std::move(code));
    }
    ~PatternSwap() { searcher_.setCompiled(kept_, std::move(keptCode_)); }
    PatternSwap(const PatternSwap&) = delete;
    PatternSwap& operator=(const PatternSwap&) = delete;

private:
    Scanner& searcher_;
    std::string kept_;
    std::shared_ptr<const Regex32> keptCode_;
};

// Nothing but white space (the Unicode White_Space property, as every trim).
bool blankAfterTrim(const std::string& s) { return CaseMapping::trim(s).empty(); }

// A placeholder of the searcher's last match, found as the member at
// position k of a pattern whose members' groups are index and whose last
// group is lastGroup. Its label is the last group of the placeholder's own
// alternative that took part, or the whole match when none did: a group of
// another alternative never took part in this match.
void makePlaceholder(const Scanner& searcher, const std::vector<int64_t>& index, int64_t lastGroup, size_t k,
                     const HighlightContext& p, size_t textOffset, SegmentList& segments,
                     PlaceholderList& placeholders) {
    const auto wrapper = static_cast<size_t>(index[k]);
    const auto past = static_cast<size_t>(k + 1 < index.size() ? index[k + 1] : lastGroup + 1);
    size_t label = wrapper;
    for (size_t g = past; g-- > wrapper + 1;) {
        if (searcher.groupSet(g)) {
            label = g;
            break;
        }
    }
    const size_t start = searcher.matchStart();
    auto placeholder = std::make_shared<TextPlaceholder>(
        static_cast<int64_t>(textOffset + start), static_cast<int64_t>(searcher.matchEnd() - start),
        static_cast<int64_t>(textOffset + searcher.groupStart(label)),
        static_cast<int64_t>(searcher.groupEnd(label) - searcher.groupStart(label)), p.HighlightColor(),
        p.BackgroundColor(), p.Bold(), p.Italic(), p.Underline());
    segments.push_back(*placeholder);
    placeholders.push_back(std::move(placeholder));
}

}  // namespace

std::shared_ptr<HighlightContext> HighlightDefinition::Highlight(std::u32string_view text, SegmentList& segments,
                                                                 PlaceholderList& placeholders,
                                                                 const std::shared_ptr<HighlightContext>& openContext) {
    auto plain = [&](size_t from, size_t to) {
        segments.emplace_back(static_cast<int64_t>(from), static_cast<int64_t>(to - from), TextSegment::kText,
                              DefaultColor(), Color(), false, false, false);
    };
    std::shared_ptr<HighlightContext> result;
    size_t lastEnd = 0;
    std::shared_ptr<HighlightContext> pending = openContext;
    bool haveMatch = false;
    if (pending) {
        contextRegex_.setTarget(text, 0);
    } else {
        haveMatch = contextRegex_.search(text, 0);
    }
    while (pending || haveMatch) {
        std::shared_ptr<HighlightContext> context;
        size_t start = 0;
        size_t length = 0;
        ptrdiff_t k = -1;
        if (pending) {
            context = std::move(pending);
            pending.reset();
        } else {
            k = memberOfMatch(contextRegex_, subExpressionIndex_);
            if (k < 0) break;
            context = subContexts_[static_cast<size_t>(k)];
            start = contextRegex_.matchStart();
            length = contextRegex_.matchEnd() - start;
        }
        if (start > lastEnd) plain(lastEnd, start);
        lastEnd = start;
        if (!context->isPlaceholder) {
            if (context->Highlight(text, start, length, 0, contextRegex_, segments, placeholders)) result = context;
        } else if (k >= 0) {
            makePlaceholder(contextRegex_, subExpressionIndex_, subExpressionCount_, static_cast<size_t>(k),
                            *context, 0, segments, placeholders);
        }
        lastEnd = std::max(lastEnd, contextRegex_.position());
        haveMatch = k >= 0 ? advance(contextRegex_, start, length) : contextRegex_.next();
    }
    if (text.size() > lastEnd) plain(lastEnd, text.size());
    return result;
}

bool HighlightContext::Highlight(std::u32string_view text, size_t matchStart, size_t matchLength, size_t textOffset,
                                 Scanner& searcher, SegmentList& segments, PlaceholderList& placeholders) {
    assert(searcher.target().data() == text.data() && "a context searches the text its searcher holds");
    bool result = false;
    size_t spanEnd = matchStart + matchLength;

    // A start/end context runs from its start match to the end of its end
    // match, searched with the searcher that found the start.
    if (!blankAfterTrim(startRegex_) && !endRegex_.empty()) {
        if (endCodeFor_ != searcher.options() || !endCode_) {
            endCode_ = searcher.compiled(endRegex_);
            endCodeFor_ = searcher.options();
        }
        bool found = false;
        size_t endMatch = 0;
        {
            const PatternSwap swap(searcher, endRegex_, endCode_);
            found = searcher.searchFrom(spanEnd);
            if (found) endMatch = searcher.matchEnd();
        }
        // Found, the searcher's position lies just past the end match.
        if (found) {
            spanEnd = endMatch;
        } else {
            spanEnd = text.size();
            searcher.setPosition(text.size());
            result = true;
        }
    }

    const std::u32string_view span = text.substr(matchStart, spanEnd - matchStart);
    const size_t spanOffset = textOffset + matchStart;
    auto styled = [&](size_t from, size_t to) {
        segments.emplace_back(static_cast<int64_t>(spanOffset + from), static_cast<int64_t>(to - from),
                              TextSegment::kText, foreColor_, backgroundColor_, bold_, italic_, underline_);
    };

    // The whitespace context makes the one segment of its blank, tab or line
    // end even when the placeholder context has been handed down to it: a
    // placeholder cannot lie inside one such character, and searching for
    // it would turn the character into a text run.
    const bool whitespace = name_ == kWhitespaceName && entryRegex_ == kWhitespacePattern;
    if (searchPattern_.empty() || whitespace) {
        int64_t type = TextSegment::kText;
        if (span == U" ") {
            type = TextSegment::kSpace;
        } else if (span == U"\t") {
            type = TextSegment::kTab;
        } else if (span == U"\n" || span == U"\r" || span == U"\r\n") {
            type = TextSegment::kLineEnd;
        }
        if (type != TextSegment::kText) {
            segments.emplace_back(static_cast<int64_t>(spanOffset), static_cast<int64_t>(span.size()), type,
                                  foreColor_, backgroundColor_, false, false, false);
        } else if (!span.empty()) {
            styled(0, span.size());
        }
        return result;
    }

    if (scanner_.pattern() != searchPattern_) scanner_.setPattern(searchPattern_);
    size_t pos = 0;
    bool haveMatch = scanner_.search(span, 0);
    while (haveMatch) {
        const ptrdiff_t k = memberOfMatch(scanner_, subExpressionIndex_);
        if (k < 0) break;
        const std::shared_ptr<HighlightContext>& sub = subContexts_[static_cast<size_t>(k)];
        const size_t mStart = scanner_.matchStart();
        const size_t mLength = scanner_.matchEnd() - mStart;
        if (mStart > pos) styled(pos, mStart);
        pos = mStart;
        if (!sub->isPlaceholder) {
            sub->Highlight(span, mStart, mLength, spanOffset, scanner_, segments, placeholders);
        } else {
            makePlaceholder(scanner_, subExpressionIndex_, subExpressionCount_, static_cast<size_t>(k), *sub,
                            spanOffset, segments, placeholders);
        }
        pos = std::max(pos, scanner_.position());
        haveMatch = advance(scanner_, mStart, mLength);
    }
    if (span.size() > pos) styled(pos, span.size());
    return result;
}

}  // namespace vornic::editor
