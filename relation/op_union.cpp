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
    for (const TupleRef& row : other.tuples) {
        const Header* h = &row->header();
        if (h != lastGood) {
            if (!header.SameNames(*h)) throw RelationError(differentColumns, 301);
            lastGood = h;
        }
        rows.push_back(row);
        yieldPoint();
    }
}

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
    const std::vector<TupleRef>& rows = held.rows;
    for (size_t i = rows.size(); i-- > 0;) {
        tuples.Discard(*rows[i]);
        yieldPoint();
    }
}

void Relation::intersection(const Relation& other) {
    HeldRows held;
    checkedRows(held, *header, other, "Intersection different columns");
    const std::vector<TupleRef>& rows = held.rows;
    // From the other's last row to its first, so the common rows come out in
    // the reverse of the other's order.
    OrderedDictionary common;
    for (size_t i = rows.size(); i-- > 0;) {
        if (tuples.HasHash(*rows[i])) common.SetValue(rows[i]);
        yieldPoint();
    }
    tuples = std::move(common);
}

}  // namespace vornic
