// Shared by the relation text readers and writers: line-end normalisation,
// each column's display format looked up once, and rows filed in bursts.
#pragma once

#include <algorithm>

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
// store's hash index; a large batch is filed in the order of its probes'
// places in the index, so that they sweep it once instead of jumping about
// in it (see OrderedDictionary::SetValues). Call flush() at the end: rows
// still waiting are not in the store.
class RowBatch {
public:
    // With the number of rows to come known, a batch is a sixteenth of them
    // (at least 4096, at most kMaxBatch): its transient buffers, some 24
    // bytes a row, stay small beside the rows, and the sweep pays off only
    // where the index is large anyway.
    explicit RowBatch(OrderedDictionary& store, size_t expected = kMaxBatch)
        : store_(store), limit_(std::clamp<size_t>(expected / 16, 4096, kMaxBatch)) {}
    // A row with its Hash() (Tuple::Make works it out as it lays the row
    // out); a row without one is hashed here, while it is still in the cache.
    void add(TupleRef row, uint64_t hash) {
        rows_.push_back(std::move(row));
        hashes_.push_back(hash);
        if (rows_.size() == limit_) flush();
    }
    void add(TupleRef row) {
        const uint64_t hash = row->Hash();
        add(std::move(row), hash);
    }
    void flush() {
        store_.SetValues(rows_, hashes_);
        rows_.clear();
        hashes_.clear();
    }

private:
    // A quarter of a million rows: at ten million rows neighbouring probes
    // of a batch then share a page of the index eight times over, and the
    // batch is filed in a few milliseconds, well within a stop's limit.
    static constexpr size_t kMaxBatch = size_t{1} << 18;
    OrderedDictionary& store_;
    const size_t limit_;
    std::vector<TupleRef> rows_;
    std::vector<uint64_t> hashes_;  // one per row of rows_
};

}  // namespace vornic::text_internal
