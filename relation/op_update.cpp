// Relation.Update: a new value for one column in the rows whose condition
// gives exactly "1", in the three-text form and the statement form
// "column = expression [where condition]".
#include "Relation.h"
#include "RowLoop.h"
#include "base/CaseMapping.h"
#include "expression/ScriptLine.h"

namespace vornic {

void Relation::Update(std::string_view condition, std::string_view column, std::string_view expression) {
    const size_t target = header->indexOf(column);
    if (target == Header::npos) throw XPError("Update column does not exist", 601);
    // The expression compiles first, so its syntax error is the one reported
    // when both are wrong.
    // The condition sees the row's columns only; the value expression also
    // sees the row's position as rownumber.
    using namespace relation_internal;
    RowExpression value(functions.get(), expression, {.globals = globals.get(), .rowNumber = true});
    RowExpression test(functions.get(), condition, {.globals = globals.get()});

    const Header& h = *header;
    const size_t arity = h.size();
    RebuiltStore result(tuples.Count(), NewRows::MayRepeat);
    std::vector<std::string_view> values(arity);
    forEachRow(tuples, RowWalk::Forward, Notifier.get(), [&](const TupleRef& row, int64_t i) {
        if (test(*row, i) == "1") {
            const std::string_view v = value(*row, i);
            for (size_t c = 0; c < arity; ++c) values[c] = c == target ? v : row->ValueIn(h, c);
            // An updated row equal to one the result holds already merges
            // into it, at the earlier position.
            uint64_t hash;
            TupleRef updated = Tuple::Make(header, values, hash);
            result.add(std::move(updated), hash);
        } else {
            result.add(row);
        }
        return true;
    });
    tuples = result.take();
    Notifier.reset();
}

void Relation::Update(std::string_view statement) {
    // The column word is resolved before the rest is read; an invalid word
    // becomes the empty text, which names no column.
    const std::string column = ValidName(ScriptLine::firstWord(statement));
    const std::string_view body = relation_internal::splitAssignment(statement).body;
    // A plain search, letter case ignored: " where " inside a quoted literal
    // splits the statement there too.
    static constexpr std::string_view kWhere = " where ";
    const size_t at = CaseMapping::findIgnoreCase(body, kWhere);
    if (at == std::string_view::npos) {
        Update("1", column, body);
    } else {
        Update(body.substr(at + kWhere.size()), column, body.substr(0, at));
    }
}

}  // namespace vornic
