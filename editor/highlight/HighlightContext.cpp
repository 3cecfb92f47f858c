// HighlightContext: construction, the patterns a context is found by and
// searches its body with, and the numbering of the groups that lead from a
// match back to the sub-context that made it.
#include "editor/highlight/HighlightContext.h"

namespace vornic::editor {

// Joins the patterns of the sub-contexts into one body pattern, each wrapped in a group of its
// own, and records the number of that group at the same position as the sub-context, so a match
// can be traced back to it. A sub-context's pattern is copied when it is added, so its own
// patterns must be set before that. Search patterns derived from keywords, regexes or sub-contexts
// are built on first request and cached.
HighlightContext::HighlightContext(bool caseSensitive, bool withWhitespace) : scanner_(caseSensitive, true) {
    if (withWhitespace) {
        auto ws = std::make_shared<HighlightContext>(false, false);
        ws->setEntryRegEx(std::string(kWhitespacePattern));
        ws->setName(std::string(kWhitespaceName));
        addSubContext(ws);
    }
}

void HighlightContext::setBackgroundColor(Color c) {
    backgroundColor_ = c;
    if (!subContexts_.empty() && subContexts_.front()->Name() == kWhitespaceName) {
        subContexts_.front()->setBackgroundColor(c);
    }
    // A colour whose rgb is 0 is stored but counts as no background, so the writer leaves the
    // attribute out.
    hasBackgroundColor_ = c.rgb != 0;
}

void HighlightContext::setPlaceholderContextDef(const std::shared_ptr<HighlightContext>& p) {
    // A null p leaves the field null, so a later call can still take effect.
    if (placeholderContextDef_) return;
    placeholderContextDef_ = p;
    if (!p) return;
    addSubContext(p);
    for (const auto& sub : subContexts_) {
        // Skipping p keeps it from becoming its own sub-context, which would be an ownership
        // cycle.
        if (sub.get() != p.get()) sub->setPlaceholderContextDef(p);
    }
}

void HighlightContext::addKeyword(std::string word) {
    if (!word.empty()) keywords_.push_back(std::move(word));
}

void HighlightContext::addRegEx(std::string pattern) {
    // An empty alternative would match the empty string at any position.
    if (!pattern.empty()) regexes_.push_back(std::move(pattern));
}

void HighlightContext::addSubContext(const std::shared_ptr<HighlightContext>& sub) {
    if (!sub) return;
    subContexts_.push_back(sub);
    // The wrapping group takes the next number, and the groups inside the pattern are counted
    // last. The whitespace pattern holds one group: added first it gets 1 and leaves the count at
    // 2, so the next sub-context gets 3.
    ++subExpressionCount_;
    subExpressionIndex_.push_back(subExpressionCount_);
    // Both caches may have been built from the shorter list.
    subContextPattern_.clear();
    contextPattern_.clear();
    const std::string& pattern = sub->ContextSearchPattern();
    if (!searchPattern_.empty()) searchPattern_ += '|';
    searchPattern_ += '(';
    searchPattern_ += pattern;
    searchPattern_ += ')';
    fixSubExpressionCount(pattern);
}

void HighlightContext::fixSubExpressionCount(const std::string& pattern) {
    subExpressionCount_ += countCapturingGroups(pattern);
}

namespace {

// "(" + items joined by "|" + ")", with optional word boundaries around.
std::string alternation(const std::vector<std::string>& items, std::string_view open, std::string_view close) {
    std::string out(open);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += '|';
        out += items[i];
    }
    out += close;
    return out;
}

}  // namespace

const std::string& HighlightContext::ContextSearchPattern() {
    if (!startRegex_.empty()) return startRegex_;
    if (!entryRegex_.empty()) return entryRegex_;
    if (!contextPattern_.empty()) return contextPattern_;
    if (!keywords_.empty()) {
        // Words go in unescaped: "if" and "for" give \b(if|for)\b.
        contextPattern_ = alternation(keywords_, "\\b(", ")\\b");
    } else if (!regexes_.empty()) {
        contextPattern_ = alternation(regexes_, "(", ")");
    } else {
        contextPattern_ = subContextPattern();
    }
    return contextPattern_;
}

const std::string& HighlightContext::subContextPattern() {
    if (!subContextPattern_.empty() || subContexts_.empty()) return subContextPattern_;
    std::vector<std::string> patterns;
    patterns.reserve(subContexts_.size());
    for (const auto& sub : subContexts_) patterns.push_back(sub->ContextSearchPattern());
    subContextPattern_ = alternation(patterns, "(", ")");
    return subContextPattern_;
}

std::vector<std::shared_ptr<HighlightContext>> HighlightContext::Contexts() const {
    std::vector<std::shared_ptr<HighlightContext>> out;
    for (const auto& sub : subContexts_) {
        if (sub->Enabled() && sub->Name() != kWhitespaceName) out.push_back(sub);
    }
    return out;
}

// Disabled sub-contexts are walked too, and duplicates stay.
void HighlightContext::ListKeywords(std::vector<std::string>& out) const {
    out.insert(out.end(), keywords_.begin(), keywords_.end());
    for (const auto& sub : subContexts_) sub->ListKeywords(out);
}

}  // namespace vornic::editor
