// Relation.Extend: a new last column holding an expression's value in every
// row, in the two-text form and the statement form "name = expression".
#include "Relation.h"
#include "TupleView.h"
#include "base/RunControl.h"
#include "expression/ScriptLine.h"
#include "expression/XPEvaluator.h"
#include "relation_internal.h"

namespace vornic {

void Relation::Extend(std::string_view name, std::string_view expression) {
    const std::string column = ValidName(name);
    if (header->contains(column)) throw XPError("Extend column exists already", 601);
    if (column.empty()) throw RelationError("Invalid name", 102);
    const HeaderRef extended = header->With(column);
    XPEvaluator xp(functions.get());
    xp.compile(expression);

    const Header& h = *header;
    const size_t arity = h.size();
    const int64_t count = tuples.Count();
    const RowProgress progress(Notifier.get(), count);
    OrderedDictionary result;
    result.Reserve(static_cast<size_t>(count));
    relation_internal::StoreFiller filler(result);
    TupleView view;
    std::vector<std::string_view> values(arity + 1);
    int64_t i = 0;
    for (const TupleRef& row : tuples) {
        progress.Before(i, i);
        view.bind(row.get());
        relation_internal::setRowNumber(view, i);
        // The stored value is Evaluate's display form ("1.5 * 2" stores 3);
        // an empty expression stores the empty text.
        const std::string v = xp.Evaluate(&view, globals.get());
        for (size_t c = 0; c < arity; ++c) values[c] = row->ValueIn(h, c);
        values[arity] = v;
        filler.add(Tuple::Make(extended, values));
        ++i;
        yieldPoint();
    }
    filler.flush();
    header = extended;
    tuples = std::move(result);
    Notifier.reset();
}

void Relation::Extend(std::string_view statement) {
    const ScriptLine::Assignment a = relation_internal::splitAssignment(statement);
    Extend(a.target, a.body);
}

}  // namespace vornic
