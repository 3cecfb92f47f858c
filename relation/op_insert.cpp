// Relation.Insert: one row from a list of values, or from a comma-separated
// list of expressions evaluated against the run's variables.
#include "Relation.h"
#include "base/RunControl.h"
#include "expression/XPEvaluator.h"

namespace vornic {

void Relation::Insert(const std::vector<std::string>& values) {
    if (values.size() != header->size()) throw RelationError("Insert Arity", 101);
    tuples.SetValue(Tuple::Make(header, values));
}

void Relation::Insert(std::string_view expressions) {
    XPEvaluator xp(functions.get());
    xp.expectedreturn = Arity();
    xp.compile(expressions);
    // The variables stand in the place of the row, so a name is found among
    // them first. Evaluate's own result (the display form of the first
    // value) is not used: the values go in as the functions pushed them.
    xp.Evaluate(globals.get(), nullptr);
    std::vector<std::string> values;
    values.reserve(xp.stack.size());
    for (std::string& v : xp.stack) {
        values.push_back(std::move(v));
        yieldPoint();
    }
    xp.stack.clear();
    Insert(values);
}

}  // namespace vornic
