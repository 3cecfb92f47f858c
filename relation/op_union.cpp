// The set operations Relation.Union, Relation.Difference and
// Relation.intersection. The other relation's rows must carry this
// relation's column names (in any order); every row is checked before this
// relation changes. Rows match by identity (equal values name by name), and
// the rows stored are the other relation's own, shared, not copied.
#include "Relation.h"

#include <algorithm>
#include <span>

#include "RowFreer.h"
#include "base/RunControl.h"

namespace vornic {

namespace {

constexpr size_t kRowsAhead = 16;

void prefetchForCount(const TupleRef& row) noexcept {
    if (row) __builtin_prefetch(row.get(), 1);
}

// The other relation's rows, counted, for the length of an operation. A
// few million of them released where the operation ends, or where a stop
// ends it, hold the run up for a tenth of a second and more (a count
// dropped on each, all over memory): a large list goes to the freer's
// thread instead.
class HeldRows {
public:
    HeldRows() = default;
    HeldRows(const HeldRows&) = delete;
    HeldRows& operator=(const HeldRows&) = delete;
    ~HeldRows() {
        if (rows.size() >= RowFreer::kManyRows) RowFreer::Hand(std::move(rows));
    }

    std::vector<TupleRef> rows;
};

// The other relation's rows in its order, each checked against this
// relation's header (the headers themselves are never compared, so an
// other relation without rows passes whatever its columns). Taking the rows
// first also keeps the walk valid when both relations are the same object.
void checkedRows(HeldRows& held, const Header& header, const Relation& other, const char* differentColumns) {
    std::vector<TupleRef>& rows = held.rows;
    rows.reserve(static_cast<size_t>(other.Cardinality()));
    const Header* lastGood = nullptr;  // rows mostly share their header object
    // Each row is counted (a write to it): a row of a sorted relation lies
    // anywhere in memory, so it is asked for a few rows ahead.
    const std::span<const TupleRef> slots = other.tuples.Slots();
    for (size_t s = 0; s < slots.size(); ++s) {
        if (s + kRowsAhead < slots.size()) prefetchForCount(slots[s + kRowsAhead]);
        const TupleRef& row = slots[s];
        if (!row) continue;
        const Header* h = &row->header();
        if (h != lastGood) {
            if (!header.SameNames(*h)) throw RelationError(differentColumns, 301);
            lastGood = h;
        }
        rows.push_back(row);
        yieldPoint();
    }
}

// The rows probed between two yields by difference and intersection.
constexpr size_t kPart = 4096;

}  // namespace

void Relation::Union(const Relation& other) {
    HeldRows held;
    checkedRows(held, *header, other, "Union different columns");
    std::vector<TupleRef>& rows = held.rows;
    // New rows go to the end in the other's order; a row held already keeps
    // its place and takes the other's (equal) row. Filed in bursts, whose
    // probes overlap (large ones sweep the index), with a yield between.
    constexpr size_t kBurst = size_t{1} << 16;
    for (size_t from = 0; from < rows.size(); from += kBurst) {
        tuples.SetValues(std::span(rows).subspan(from, std::min(kBurst, rows.size() - from)));
        yieldPoint();
    }
}

void Relation::Difference(const Relation& other) {
    HeldRows held;
    checkedRows(held, *header, other, "Difference different columns");
    const std::span<const TupleRef> rows = held.rows;
    // From the other's last row to its first, in parts whose probes overlap,
    // with a yield between.
    for (size_t end = rows.size(); end > 0;) {
        const size_t from = end > kPart ? end - kPart : 0;
        tuples.DiscardEach(rows.subspan(from, end - from));
        end = from;
        yieldPoint();
    }
}

void Relation::intersection(const Relation& other) {
    HeldRows held;
    checkedRows(held, *header, other, "Intersection different columns");
    const std::span<const TupleRef> rows = held.rows;
    // Which of the other's rows this relation holds, in parts whose probes
    // overlap, with a yield between.
    std::vector<bool> common(rows.size());
    size_t count = 0;
    bool found[kPart];
    for (size_t from = 0; from < rows.size(); from += kPart) {
        const size_t n = std::min(kPart, rows.size() - from);
        tuples.HasEach(rows.subspan(from, n), std::span(found, n));
        for (size_t k = 0; k < n; ++k) {
            common[from + k] = found[k];
            count += found[k] ? 1 : 0;
        }
        yieldPoint();
    }
    // The common rows from the other's last to its first, so they come out
    // in the reverse of the other's order. The other's rows differ from one
    // another, so they go in without a probe; the new store's index is made
    // when something first looks a row up in it.
    OrderedDictionary kept;
    kept.Reserve(count);
    for (size_t i = rows.size(); i-- > 0;) {
        if (i >= kRowsAhead && common[i - kRowsAhead]) prefetchForCount(rows[i - kRowsAhead]);
        if (common[i]) kept.AppendDistinct(rows[i]);
        if (i % kPart == 0) yieldPoint();
    }
    tuples = std::move(kept);
}

}  // namespace vornic
