// Shared by the relation text readers and writers: line-end normalisation
// and each column's display format looked up once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "relation/Relation.h"

namespace vornic::text_internal {

// text with every CR LF and then every lone CR made one LF.
inline std::string unixLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Per column of the header, its format, or null where it has none or an
// empty one (such a column shows its values as stored).
inline std::vector<const std::string*> columnFormats(const Relation& r) {
    const Header& header = *r.header;
    std::vector<const std::string*> out(header.size(), nullptr);
    for (size_t c = 0; c < header.size(); ++c) {
        const std::string* f = r.formats.find(header[c]);
        if (f != nullptr && !f->empty()) out[c] = f;
    }
    return out;
}

}  // namespace vornic::text_internal
