// Relation.Select1 and Relation.Delete: filtering rows by a condition. Every
// condition is evaluated before any row goes, so a failing evaluation leaves
// the relation as it was; the surviving rows keep their order.
#include "Relation.h"
#include "TupleView.h"
#include "base/RunControl.h"
#include "expression/XPEvaluator.h"
#include "relation_internal.h"

namespace vornic {

namespace {

// Removes the rows whose flag is set, from the back, so that no removal
// moves a row still to be removed (each step is then a direct slot access).
void removeFlagged(OrderedDictionary& store, const std::vector<bool>& drop) {
    for (size_t n = drop.size(); n-- > 0;) {
        if (drop[n]) store.Remove(static_cast<int64_t>(n));
    }
}

}  // namespace

void Relation::Select1(std::string_view condition) {
    XPEvaluator xp(functions.get());
    xp.compile(condition);

    const std::vector<const Tuple*> rows = relation_internal::rowList(tuples);
    const auto count = static_cast<int64_t>(rows.size());
    const int64_t last = count - 1;
    const RowProgress progress(Notifier.get(), count);
    std::vector<bool> drop(rows.size(), false);
    TupleView view;
    // From the last row to the first: a condition with effects that carry
    // from row to row (random numbers, a user function with state) sees the
    // rows in this order, and rownumber is each row's position before the
    // select.
    for (int64_t n = last; n >= 0; --n) {
        progress.Before(n, last - n);
        view.bind(rows[static_cast<size_t>(n)]);
        relation_internal::setRowNumber(view, n);
        if (xp.Evaluate(&view, globals.get()) == "0") drop[static_cast<size_t>(n)] = true;
        yieldPoint();
    }
    view.bind(nullptr);
    removeFlagged(tuples, drop);
    Notifier.reset();
}

void Relation::Delete(std::string_view condition) {
    XPEvaluator xp(functions.get());
    xp.compile(condition);

    const std::vector<const Tuple*> rows = relation_internal::rowList(tuples);
    std::vector<bool> drop(rows.size(), false);
    TupleView view;
    // From the first row to the last, with the row's own columns only: no
    // rownumber and no globals.
    for (size_t n = 0; n < rows.size(); ++n) {
        view.bind(rows[n]);
        if (xp.Evaluate(&view, nullptr) != "0") drop[n] = true;
        yieldPoint();
    }
    view.bind(nullptr);
    removeFlagged(tuples, drop);
}

}  // namespace vornic
