// Relation.Extend: a new last column holding an expression's value in every
// row, in the two-text form and the statement form "name = expression".
#include "Relation.h"
#include "RowLoop.h"
#include "expression/ScriptLine.h"

namespace vornic {

void Relation::Extend(std::string_view name, std::string_view expression) {
    const std::string column = ValidName(name);
    if (header->contains(column)) throw XPError("Extend column exists already", 601);
    if (column.empty()) throw RelationError("Invalid name", 102);
    const HeaderRef extended = header->With(column);
    using namespace relation_internal;
    RowExpression value(functions.get(), expression, {.globals = globals.get(), .rowNumber = true});

    const Header& h = *header;
    const size_t arity = h.size();
    // The rows of a store that no other store shares (a select's result,
    // not a relation the read cache holds too) are replaced in place by
    // rows that hold them, so no second list is made: for ten million rows
    // the 80 MB of a list at the statement's peak. Given up for a row over
    // another header or at the end of its chain (rows that do not hold it),
    // with the store as it was, for the pass below.
    if (arity != 0 && !tuples.SharesRows()) {
        const RowProgress progress(Notifier.get(), tuples.Count());
        const bool done = tuples.WidenEach([&](const TupleRef& row, int64_t i) {
            if (!row->IsOver(h) || row->Depth() >= Tuple::kMaxDepth) return TupleRef();
            progress.Before(i, i);
            return Tuple::WidenByOne(extended, row, value(*row, i));
        });
        if (done) {
            header = extended;
            // As a rebuilt store would be: no sort order.
            tuples.OrderPairs.clear();
            Notifier.reset();
            return;
        }
    }
    // Distinct rows stay distinct with one more column.
    RebuiltStore result(tuples.Count(), NewRows::Distinct);
    std::vector<std::string_view> values(arity + 1);
    forEachRow(tuples, RowWalk::Forward, Notifier.get(), [&](const TupleRef& row, int64_t i) {
        // The stored value is Evaluate's display form ("1.5 * 2" stores 3);
        // an empty expression stores the empty text.
        const std::string_view v = value(*row, i);
        if (row->IsOver(h)) {
            // A row over this header: the new row holds it and adds v.
            result.add(Tuple::WidenByOne(extended, row, v));
            return true;
        }
        for (size_t c = 0; c < arity; ++c) values[c] = row->ValueIn(h, c);
        values[arity] = v;
        result.add(Tuple::Make(extended, values));
        return true;
    });
    header = extended;
    tuples = result.take();
    Notifier.reset();
}

void Relation::Extend(std::string_view statement) {
    const ScriptLine::Assignment a = relation_internal::splitAssignment(statement);
    Extend(a.target, a.body);
}

}  // namespace vornic
