// Small builders shared by the relation tests: a relation from a header text
// and rows, and the rows of a relation read back as value lists.
#pragma once

#include <string>
#include <vector>

#include "relation/Relation.h"

namespace vornic::testing {

using Rows = std::vector<std::vector<std::string>>;

inline Relation makeRelation(std::string_view header, const Rows& rows,
                             std::shared_ptr<TextDict> globals = nullptr) {
    Relation r = Relation::FromText(header, std::move(globals));
    for (const auto& values : rows) r.tuples.SetValue(Tuple::Make(r.header, values));
    return r;
}

// Every row's values in header order, rows in store order.
inline Rows rowsOf(const Relation& r) {
    Rows out;
    for (const TupleRef& t : r.tuples) {
        std::vector<std::string> values;
        for (size_t i = 0; i < r.header->size(); ++i) values.emplace_back(t->ValueIn(*r.header, i));
        out.push_back(std::move(values));
    }
    return out;
}

// One column's values in store order.
inline std::vector<std::string> columnOf(const Relation& r, std::string_view column) {
    std::vector<std::string> out;
    for (const TupleRef& t : r.tuples) out.emplace_back(t->Value(column));
    return out;
}

}  // namespace vornic::testing
