// Relation.Select1 and Relation.Delete: filtering rows by a condition. Every
// condition is evaluated before any row goes, so a failing evaluation leaves
// the relation as it was; the surviving rows keep their order.
#include "Relation.h"
#include "RowLoop.h"

namespace vornic {

void Relation::Select1(std::string_view condition) {
    using namespace relation_internal;
    RowExpression test(functions.get(), condition, {.globals = globals.get(), .rowNumber = true});
    std::vector<bool> drop(static_cast<size_t>(tuples.Count()), false);
    // From the last row to the first: a condition with effects that carry
    // from row to row (random numbers, a user function with state) sees the
    // rows in this order, and rownumber is each row's position before the
    // select.
    forEachRow(tuples, RowWalk::Backward, Notifier.get(), [&](const TupleRef& row, int64_t n) {
        if (test(*row, n) == "0") drop[static_cast<size_t>(n)] = true;
        return true;
    });
    tuples.RemoveFlagged(drop);
    Notifier.reset();
}

void Relation::Delete(std::string_view condition) {
    using namespace relation_internal;
    // The row's own columns only: no rownumber and no globals; no progress.
    RowExpression test(functions.get(), condition, {});
    std::vector<bool> drop(static_cast<size_t>(tuples.Count()), false);
    forEachRow(tuples, RowWalk::Forward, nullptr, [&](const TupleRef& row, int64_t n) {
        if (test(*row, n) != "0") drop[static_cast<size_t>(n)] = true;
        return true;
    });
    tuples.RemoveFlagged(drop);
}

}  // namespace vornic
