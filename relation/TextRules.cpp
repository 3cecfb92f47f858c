// Splitting texts at a separator, for the relation engine and the formats.
#include "TextRules.h"

namespace vornic {

std::vector<std::string_view> splitAt(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        if (at == std::string_view::npos) break;
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace vornic
