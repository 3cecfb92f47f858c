// Document symbols: the declarations of one line, found by the definition's
// symbol pattern (one group around each symbol definition's entry pattern).
#include "base/CaseMapping.h"
#include "base/Utf8.h"
#include "editor/highlight/HighlightDefinition.h"

namespace vornic::editor {

// Walks the matches of one combined pattern over a line and turns each into a named symbol. The
// group that equals the whole match tells which definition matched, by way of symbolIndex_, whose
// sorted group numbers run parallel to symbols_. No definitions and no named match both give
// nullopt.
std::optional<LineSymbolMap> HighlightDefinition::ScanSymbols(std::u32string_view text) {
    if (symbols_.empty()) return std::nullopt;
    LineSymbolMap found;
    ptrdiff_t a = 0;
    bool haveMatch = symbolRegex_.search(text, 0);
    while (haveMatch) {
        const size_t start = symbolRegex_.matchStart();
        const size_t g = symbolRegex_.firstGroupEqualToMatch();
        if (g != 0) {
            const auto it = std::lower_bound(symbolIndex_.begin(), symbolIndex_.end(), static_cast<int64_t>(g));
            // With symbolIndex_ holding 1 and 3, group 3 gives a = 1, while group 2 is no entry
            // and gives -1, which ends the scan but keeps the symbols found so far.
            a = it != symbolIndex_.end() && *it == static_cast<int64_t>(g) ? it - symbolIndex_.begin() : -1;
        }
        if (a < 0 || static_cast<size_t>(a) >= symbols_.size()) break;
        const std::string match = utf8::fromUtf32(text.substr(start, symbolRegex_.matchEnd() - start));
        const std::string_view name = CaseMapping::trim(match);
        if (!name.empty()) {
            found.set(name, DocumentSymbol{std::string(name), static_cast<int64_t>(start),
                                           symbols_[static_cast<size_t>(a)]->Type()});
        }
        haveMatch = symbolRegex_.next();
    }
    if (found.empty()) return std::nullopt;
    return found;
}

}  // namespace vornic::editor
