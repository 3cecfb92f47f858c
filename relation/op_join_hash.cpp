// Relation.JoinHash: the joins that match rows by equal values in the
// columns both headers share ("natural", "left", "leftsemi", "leftanti").
// The other relation's rows are filed once into buckets by those values;
// this relation's rows then probe the buckets in order. A bucket is a run
// of row numbers walked by index, so a probe costs its matches and nothing
// more, however many rows share a key.
#include <cstdint>
#include <functional>
#include <span>

#include "RowLoop.h"
#include "base/RunControl.h"
#include "join_internal.h"

namespace vornic {

namespace join_internal {

namespace {

// The hash of a row's values in the given columns of header h. Each value's
// hash covers its bytes and its length, so ("1", "11") and ("11", "1")
// differ; a match is confirmed by comparing the values anyway.
uint64_t keyHash(const Tuple& row, const Header& h, const std::vector<size_t>& cols) {
    uint64_t k = 0x6a09e667f3bcc909ULL;
    for (size_t c : cols) {
        k ^= std::hash<std::string_view>{}(row.ValueIn(h, c)) + 0x9e3779b97f4a7c15ULL + (k << 6) + (k >> 2);
        k *= 0xbf58476d1ce4e5b9ULL;
        k ^= k >> 31;
    }
    return k;
}

// The other relation's rows grouped by their values in the common columns.
// Each bucket's rows sit together in one array, in the other relation's row
// order, and a key finds its bucket through an open-addressing table.
class BucketTable {
public:
    BucketTable(const std::vector<const Tuple*>& rows, const Header& h, const std::vector<size_t>& cols)
        : rows_(rows), h_(h), cols_(cols) {
        size_t capacity = 16;
        while (capacity < rows.size() * 2) capacity <<= 1;
        slots_.assign(capacity, 0);
        mask_ = capacity - 1;
        std::vector<uint32_t> bucketOf(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const uint64_t hash = keyHash(*rows[i], h_, cols_);
            uint32_t b = lookup(*rows[i], h_, cols_, hash);
            if (b == kNone) {
                b = static_cast<uint32_t>(buckets_.size());
                buckets_.push_back({static_cast<uint32_t>(i), 0, 0});
                place(hash, b);
            }
            ++buckets_[b].count;
            bucketOf[i] = b;
            yieldPoint();
        }
        uint32_t start = 0;
        for (Bucket& b : buckets_) {
            b.start = start;
            start += b.count;
            b.count = 0;
        }
        members_.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            Bucket& b = buckets_[bucketOf[i]];
            members_[b.start + b.count++] = static_cast<uint32_t>(i);
        }
    }

    // The numbers of the other rows whose common values equal row's (read
    // in columns cols of header h), in the other relation's order.
    std::span<const uint32_t> find(const Tuple& row, const Header& h, const std::vector<size_t>& cols) const {
        const uint32_t b = lookup(row, h, cols, keyHash(row, h, cols));
        if (b == kNone) return {};
        return {members_.data() + buckets_[b].start, buckets_[b].count};
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Bucket {
        uint32_t first;  // the first row filed, standing for the key
        uint32_t start;  // where the bucket's rows begin in members_
        uint32_t count;
    };

    static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

    uint32_t lookup(const Tuple& row, const Header& h, const std::vector<size_t>& cols, uint64_t hash) const {
        for (size_t s = hash & mask_;; s = (s + 1) & mask_) {
            const uint64_t entry = slots_[s];
            if (entry == 0) return kNone;
            if (static_cast<uint32_t>(entry >> 32) != tagOf(hash)) continue;
            const uint32_t b = static_cast<uint32_t>(entry) - 1;
            if (sameKey(row, h, cols, *rows_[buckets_[b].first])) return b;
        }
    }

    bool sameKey(const Tuple& row, const Header& h, const std::vector<size_t>& cols, const Tuple& other) const {
        for (size_t k = 0; k < cols.size(); ++k) {
            if (row.ValueIn(h, cols[k]) != other.ValueIn(h_, cols_[k])) return false;
        }
        return true;
    }

    void place(uint64_t hash, uint32_t bucket) {
        size_t s = hash & mask_;
        while (slots_[s] != 0) s = (s + 1) & mask_;
        slots_[s] = (static_cast<uint64_t>(tagOf(hash)) << 32) | (bucket + 1);
    }

    const std::vector<const Tuple*>& rows_;
    const Header& h_;
    const std::vector<size_t>& cols_;
    std::vector<uint64_t> slots_;  // 0 = free, else tag << 32 | (bucket + 1)
    size_t mask_ = 0;
    std::vector<Bucket> buckets_;
    std::vector<uint32_t> members_;
};

enum class Kind { Natural, Left, LeftSemi, LeftAnti };

Kind kindOf(std::string_view kind) {
    if (kind == "natural") return Kind::Natural;
    if (kind == "left") return Kind::Left;
    if (kind == "leftsemi") return Kind::LeftSemi;
    if (kind == "leftanti") return Kind::LeftAnti;
    throw RelationError("Join Hash invalid expression", 671);
}

// A matched row of the other relation must hold every column of its
// relation's header, since the output takes them all from it. Rows carry
// their header's names unless built by hand; the test costs a pointer
// comparison for rows over the relation's own header.
void requireFields(const Tuple& row, const Header& h, const Header*& lastGood) {
    if (&row.header() == &h || &row.header() == lastGood) return;
    for (const std::string& name : h) {
        if (!row.HasKey(name)) throw RelationError("Join missing field " + name, 671);
    }
    lastGood = &row.header();
}

}  // namespace

Outcome hashJoin(const Relation& self, const Relation& other, std::string_view kind, RelationNotifier* notifier) {
    const Header& mine = *self.header;
    const Header& theirs = *other.header;
    const Columns cols = columnsOf(mine, theirs);
    Outcome out;
    takeDisplaySettings(self, other, cols, out);
    // Without a shared column nothing can match: the result has no columns
    // and no rows, whatever the kind (never a cross product).
    if (cols.common.empty()) {
        out.header = Header::Empty();
        return out;
    }
    const Kind k = kindOf(kind);
    const bool widens = (k == Kind::Natural || k == Kind::Left) && !cols.otherOnly.empty();
    if (widens) {
        std::vector<std::string> names = mine.names();
        for (size_t c : cols.otherOnly) {
            requireValidName(self, theirs[c]);
            names.push_back(theirs[c]);
            yieldPoint();
        }
        out.header = Header::Make(std::move(names));
    } else {
        out.header = self.header;
    }

    const std::vector<const Tuple*> otherRows = relation_internal::rowList(other.tuples);
    const BucketTable buckets(otherRows, theirs, cols.commonOther);

    // No kind can repeat a row: each output row holds all of one distinct
    // row of this relation, and the rows joined to it differ in the columns
    // only the other relation has. So rows go in without the probe.
    relation_internal::RebuiltStore result(self.Cardinality(), relation_internal::NewRows::Distinct);
    const size_t arity = mine.size();
    std::vector<std::string_view> values(out.header->size());
    const Header* lastGood = nullptr;
    relation_internal::forEachRow(self.tuples, relation_internal::RowWalk::Forward, notifier,
                                  [&](const TupleRef& row, int64_t) {
        const std::span<const uint32_t> matches = buckets.find(*row, mine, cols.common);
        switch (k) {
        case Kind::LeftSemi:
            if (!matches.empty()) result.add(row);
            break;
        case Kind::LeftAnti:
            if (matches.empty()) result.add(row);
            break;
        case Kind::Natural:
        case Kind::Left:
            if (!widens) {
                // Every column of the other header is one of this header's,
                // and a match holds the same values in them: the output row
                // is the row itself.
                for (uint32_t m : matches) requireFields(*otherRows[m], theirs, lastGood);
                if (!matches.empty() || k == Kind::Left) result.add(row);
                break;
            }
            for (size_t c = 0; c < arity; ++c) values[c] = row->ValueIn(mine, c);
            if (matches.empty()) {
                if (k == Kind::Natural) break;
                for (size_t c = arity; c < values.size(); ++c) values[c] = std::string_view();
                result.add(Tuple::Make(out.header, values));
                break;
            }
            // The common columns hold equal values on both sides, so only
            // the other-only columns are read from the match.
            for (uint32_t m : matches) {
                const Tuple& o = *otherRows[m];
                requireFields(o, theirs, lastGood);
                for (size_t j = 0; j < cols.otherOnly.size(); ++j) values[arity + j] = o.ValueIn(theirs, cols.otherOnly[j]);
                result.add(Tuple::Make(out.header, values));
                yieldPoint();
            }
            break;
        }
        return true;
    });
    out.tuples = result.take();
    return out;
}

}  // namespace join_internal

void Relation::JoinHash(const Relation& other, std::string_view kind) {
    join_internal::apply(*this, join_internal::hashJoin(*this, other, kind, Notifier.get()));
}

}  // namespace vornic
