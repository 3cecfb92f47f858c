// Document symbols: the record of the lines the highlighter reported with
// declarations (CurrentDocumentSymbols, kept by line object), pruned when
// the line index reports lines that lost theirs.
#include "editor/control/CodeEditor.h"

namespace vornic::editor {

void CodeEditor::LineHighlighted(int64_t line) {
    InvalidateLine(line);
    const TextLinePtr l = lines()->getLine(line);
    if (!l || !l->hasLineSymbols()) return;
    if (!CurrentDocumentSymbols) CurrentDocumentSymbols = std::make_shared<std::set<TextLinePtr>>();
    CurrentDocumentSymbols->insert(l);
}

void CodeEditor::LineSymbolsRemoved(const RemovedSymbolLines& removed) {
    if (!CurrentDocumentSymbols) return;
    for (const TextLinePtr& l : removed) CurrentDocumentSymbols->erase(l);
}

}  // namespace vornic::editor
