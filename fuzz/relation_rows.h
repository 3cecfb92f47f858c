// A relation's rows as plain texts in header order, for comparing what an
// operator or a reader left behind with what a model of its rules expects.
#pragma once

#include <string>
#include <vector>

#include "relation/Relation.h"

inline std::vector<std::vector<std::string>> rowsOf(const vornic::Relation& r) {
    std::vector<std::vector<std::string>> rows;
    for (const vornic::TupleRef& t : r.tuples) {
        std::vector<std::string> values;
        for (size_t i = 0; i < r.header->size(); ++i) values.emplace_back(t->ValueIn(*r.header, i));
        rows.push_back(std::move(values));
    }
    return rows;
}
