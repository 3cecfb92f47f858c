// The marker tests of a highlight definition: block start and end under an
// indentation state, and line continuation.
#include "editor/highlight/BlockMarkers.h"

#include "base/Saturate.h"
#include "editor/highlight/HighlightDefinition.h"

namespace vornic::editor {

// Both block tests fetch the rules stored under the state passed in and search the text with each
// in turn; the first hit decides the result, the next state and the rule handed back. On a miss
// the next state equals the state passed in and rule keeps its old value. A matching start rule
// may itself have an indent of 0, so a return of 0 does not prove that nothing matched.
int64_t HighlightDefinition::IsBlockStart(std::u32string_view text, const std::string& condition,
                                          std::string& newState, BlockRule& rule) {
    newState = condition;
    const std::vector<BlockStartRule>* rules = blockStartDef_.find(condition);
    if (rules == nullptr) return 0;
    for (const BlockStartRule& r : *rules) {
        if (!r.pattern->search(text, 0)) continue;
        if (r.hasNewState) newState = r.newState;
        rule = r.pattern;
        return saturateToInt64(r.indent);
    }
    return 0;
}

bool HighlightDefinition::IsBlockEnd(std::u32string_view text, const std::string& condition, std::string& newState,
                                     BlockRule& rule) {
    newState = condition;
    const std::vector<BlockEndRule>* rules = blockEndDef_.find(condition);
    if (rules == nullptr) return false;
    for (const BlockEndRule& r : *rules) {
        if (!r.pattern->search(text, 0)) continue;
        if (r.hasNewState) newState = r.newState;
        // This is the start's object, not the end pattern that just matched.
        rule = r.start;
        return true;
    }
    return false;
}

int64_t HighlightDefinition::IsLineContinuation(std::u32string_view text) {
    if (lineContinuationDef_.empty()) return 0;
    // Later rules are not tried when this one misses.
    const LineContinuationRule& first = lineContinuationDef_.front();
    return first.pattern->search(text, 0) ? saturateToInt64(first.indent) : 0;
}

// Takes the indent from a block-start rule, not from lineContinuationDef_.
int64_t HighlightDefinition::LineContinuationIndent() const {
    const std::vector<BlockStartRule>* rules = blockStartDef_.find("");
    if (rules == nullptr || rules->empty()) return 0;
    return saturateToInt64(rules->front().indent);
}

}  // namespace vornic::editor
