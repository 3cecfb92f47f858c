// Relation.Select1 and Relation.Delete: filtering rows by a condition. Every
// condition is evaluated before any row goes, so a failing evaluation leaves
// the relation as it was; the surviving rows keep their order.
#include "Relation.h"
#include "RowLoop.h"

namespace vornic {

void Relation::Select1(std::string_view condition) {
    using namespace relation_internal;
    RowExpression test(functions.get(), condition, {.globals = globals.get(), .rowNumber = true});
    // A bit per row, set for the rows that go. The bits of 64 rows are
    // gathered in a word and stored together, without a branch on the
    // outcome: a condition over a column comes out about as good as at
    // random, and a branch on it would be mispredicted for many rows.
    std::vector<uint64_t> drop((static_cast<size_t>(tuples.Count()) + 63) / 64);
    uint64_t word = 0;
    // From the last row to the first: a condition with effects that carry
    // from row to row (random numbers, a user function with state) sees the
    // rows in this order, and rownumber is each row's position before the
    // select.
    forEachRow(tuples, RowWalk::Backward, Notifier.get(), [&](const TupleRef& row, int64_t n) {
        const std::string_view shown = test(*row, n);
        const auto at = static_cast<size_t>(n);
        word |= static_cast<uint64_t>(shown.size() == 1 && shown[0] == '0') << (at & 63);
        if ((at & 63) == 0) {
            drop[at >> 6] = word;  // the lowest row of its word: the word is complete
            word = 0;
        }
        return true;
    });
    tuples.RemoveFlagged(drop);
    Notifier.reset();
}

void Relation::Delete(std::string_view condition) {
    using namespace relation_internal;
    // The row's own columns only: no rownumber and no globals; no progress.
    RowExpression test(functions.get(), condition, {});
    std::vector<uint64_t> drop((static_cast<size_t>(tuples.Count()) + 63) / 64);
    forEachRow(tuples, RowWalk::Forward, nullptr, [&](const TupleRef& row, int64_t n) {
        const auto at = static_cast<size_t>(n);
        if (test(*row, n) != "0") drop[at >> 6] |= uint64_t{1} << (at & 63);
        return true;
    });
    tuples.RemoveFlagged(drop);
}

}  // namespace vornic
