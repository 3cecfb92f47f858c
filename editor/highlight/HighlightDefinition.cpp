// HighlightDefinition: construction, the master pattern over the top-level
// contexts with the group numbers that lead back to them, the symbol
// pattern, and the operations on contexts.
#include "editor/highlight/HighlightDefinition.h"

#include <algorithm>

namespace vornic::editor {

HighlightDefinition::HighlightDefinition() {
    auto ws = std::make_shared<HighlightContext>(false, false);
    ws->setEntryRegEx(std::string(HighlightContext::kWhitespacePattern));
    ws->setName(std::string(HighlightContext::kWhitespaceName));
    addContext(ws);
}

void HighlightDefinition::setCaseSensitive(bool b) {
    caseSensitive_ = b;
    contextRegex_.setCaseSensitive(b);
}

void HighlightDefinition::addContext(const std::shared_ptr<HighlightContext>& ctx) {
    if (!ctx) return;
    subContexts_.push_back(ctx);
    if (ctx.get() != placeholderContextDef_.get()) ctx->setPlaceholderContextDef(placeholderContextDef_);
    ++subExpressionCount_;
    subExpressionIndex_.push_back(subExpressionCount_);
    subExpressionCount_ += countCapturingGroups(ctx->ContextSearchPattern());
    refreshSearchString();
}

// Each context is one group of the master pattern. A disabled context keeps
// its place as an alternative that never matches, with its groups intact:
// dropping it would shift the numbers of every later context, which were
// given when the contexts were added, and matches would reach the wrong
// context.
void HighlightDefinition::refreshSearchString() {
    std::string pattern;
    for (const auto& ctx : subContexts_) {
        if (!pattern.empty()) pattern += '|';
        if (ctx->Enabled()) {
            pattern += '(';
            pattern += ctx->ContextSearchPattern();
            pattern += ')';
        } else {
            pattern += "((?!)(?:";
            pattern += ctx->ContextSearchPattern();
            pattern += "))";
        }
    }
    contextRegex_.setPattern(pattern);
}

void HighlightDefinition::addSymbol(const std::shared_ptr<SymbolsDefinition>& sym) {
    if (!sym) return;
    symbols_.push_back(sym);
    ++symbolCount_;
    symbolIndex_.push_back(symbolCount_);
    if (!symbolPattern_.empty()) symbolPattern_ += '|';
    symbolPattern_ += '(';
    symbolPattern_ += sym->EntryRegex();
    symbolPattern_ += ')';
    symbolCount_ += countCapturingGroups(sym->EntryRegex());
    symbolRegex_.setPattern(symbolPattern_);
}

bool HighlightDefinition::ContextEnabled(std::string_view name) const {
    for (const auto& ctx : subContexts_) {
        if (ctx->Name() == name) return ctx->Enabled();
    }
    return false;
}

void HighlightDefinition::setContextEnabled(std::string_view name, bool value) {
    for (const auto& ctx : subContexts_) {
        if (ctx->Name() != name) continue;
        if (ctx->Enabled() != value) {
            ctx->setEnabled(value);
            refreshSearchString();
        }
        return;
    }
}

std::vector<std::shared_ptr<HighlightContext>> HighlightDefinition::Contexts() const {
    std::vector<std::shared_ptr<HighlightContext>> out;
    for (const auto& ctx : subContexts_) {
        if (ctx->Enabled() && ctx->Name() != HighlightContext::kWhitespaceName) out.push_back(ctx);
    }
    return out;
}

std::vector<std::string> HighlightDefinition::Keywords() const {
    std::vector<std::string> out;
    for (const auto& ctx : subContexts_) ctx->ListKeywords(out);
    std::stable_sort(out.begin(), out.end());
    return out;
}

bool HighlightDefinition::SupportsCodeBlocks() const {
    return !blockStartDef_.empty() && !blockEndDef_.empty();
}

}  // namespace vornic::editor
