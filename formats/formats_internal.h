// Shared inside formats/: cutting texts into pieces and building output in
// one buffer. Nothing here is part of the library's surface.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vornic::formats_internal {

// The pieces of text between every occurrence of sep, empty pieces kept;
// the empty text gives one empty piece (the system's one split rule).
inline std::vector<std::string_view> splitAt(std::string_view text, char sep) {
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

}  // namespace vornic::formats_internal
