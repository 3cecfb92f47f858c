// Shared by the relation text readers and writers: line-end normalisation,
// each column's display format looked up once, and rows filed in bursts.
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
    size_t from = 0;
    for (size_t cr; (cr = text.find('\r', from)) != std::string_view::npos; from = cr + 1) {
        out.append(text, from, cr - from);
        out += '\n';
        if (cr + 1 < text.size() && text[cr + 1] == '\n') ++cr;
    }
    out.append(text, from);
    return out;
}

// The text with LF line ends: the text itself when it holds no CR, else its
// normalised copy kept in storage.
inline std::string_view withUnixLineEnds(std::string_view text, std::string& storage) {
    if (text.find('\r') == std::string_view::npos) return text;
    storage = unixLineEnds(text);
    return storage;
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

// Files rows into a store in bursts. Filing a row costs a cache miss in the
// store's hash index; a batch prefetches its entries ahead of the probes so
// the misses overlap, where between the parsing of two rows each would be
// paid in full. Call flush() at the end:
// rows still waiting are not in the store.
class RowBatch {
public:
    explicit RowBatch(OrderedDictionary& store) : store_(store) { rows_.reserve(kBatch); }
    void add(TupleRef row) {
        rows_.push_back(std::move(row));
        if (rows_.size() == kBatch) flush();
    }
    void flush() {
        store_.SetValues(rows_);
        rows_.clear();
    }

private:
    static constexpr size_t kBatch = 256;
    OrderedDictionary& store_;
    std::vector<TupleRef> rows_;
};

}  // namespace vornic::text_internal
