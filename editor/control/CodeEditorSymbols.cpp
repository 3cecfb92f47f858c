// Document symbols: the record of the lines the highlighter reported with
// declarations (CurrentDocumentSymbols, kept by line object), pruned when
// the line index reports lines that lost theirs, and the queries over it:
// every declaration with its absolute offset, and the declaration that
// encloses a line (the caret's for the info bar).
//
// The record holds line objects, whose offsets the line index fixes lazily
// after an edit: every query validates the offsets before reading them.
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/highlight/SymbolsDefinition.h"

namespace vornic::editor {

namespace {

// A copy of the line's first declaration with its absolute offset; none
// when the line is missing or has no declaration.
std::optional<DocumentSymbol> firstSymbolOf(const TextLinePtr& line) {
    if (!line || !line->hasLineSymbols()) return std::nullopt;
    DocumentSymbol symbol = line->LineSymbols->begin()->second;
    symbol.Offset += line->Offset();
    return symbol;
}

}  // namespace

void CodeEditor::LineHighlighted(int64_t line) {
    InvalidateLine(line);
    const TextLinePtr l = lines()->getLine(line);
    if (!l || !l->hasLineSymbols()) return;
    if (!CurrentDocumentSymbols) CurrentDocumentSymbols = std::make_shared<SymbolLines>();
    CurrentDocumentSymbols->insert(l);
}

void CodeEditor::LineSymbolsRemoved(const RemovedSymbolLines& removed) {
    if (!CurrentDocumentSymbols) return;
    for (const TextLinePtr& l : removed) CurrentDocumentSymbols->erase(l.get());
}

std::optional<std::vector<DocumentSymbol>> CodeEditor::DocumentSymbols() {
    if (!CurrentDocumentSymbols) return std::nullopt;
    auto manager = lines();
    manager->validateOffsets();
    std::vector<DocumentSymbol> list;
    for (const TextLinePtr& l : CurrentDocumentSymbols->snapshot()) {
        if (!l->LineSymbols) continue;
        // A line removed by an edit whose removal report is still queued
        // has no place in the text any more: its offset would be stale.
        if (manager->getLine(manager->getLineNumberForOffset(l->Offset(), 0)) != l) continue;
        for (const auto& [name, symbol] : *l->LineSymbols) {
            DocumentSymbol copy = symbol;
            copy.Offset += l->Offset();
            list.push_back(std::move(copy));
        }
    }
    return list;
}

std::optional<DocumentSymbol> CodeEditor::SymbolAtLine(int64_t line) {
    // The declaration of the line itself, else of the line opening the
    // innermost block around it, else of the line just above that opening
    // line, and so on outward block by block. A loop, not a recursion:
    // thousands of unclosed block openers make as many levels.
    auto manager = lines();
    int64_t n = line;
    while (n >= 0) {
        const TextLinePtr l = manager->getLine(n);
        if (auto symbol = firstSymbolOf(l)) return symbol;
        // A declaration on the line directly above a block opener counts
        // for the opener.
        if (l && l->isBlockStart(nullptr)) {
            if (auto symbol = firstSymbolOf(manager->getLine(n - 1))) return symbol;
        }
        const int64_t b = OpeningBlockLineForLine(n);
        if (b < 0) return std::nullopt;
        const TextLinePtr opening = manager->getLine(b);
        if (!opening) return std::nullopt;
        if (auto symbol = firstSymbolOf(opening)) return symbol;
        if (auto symbol = firstSymbolOf(manager->getLine(b - 1))) return symbol;
        n = b - 1;  // b is never after n, so every round climbs
    }
    return std::nullopt;
}

std::optional<DocumentSymbol> CodeEditor::CaretSymbol() { return SymbolAtLine(CaretLine()); }

int64_t CodeEditor::SymbolCount() {
    return CurrentDocumentSymbols ? static_cast<int64_t>(CurrentDocumentSymbols->size()) : 0;
}

}  // namespace vornic::editor
