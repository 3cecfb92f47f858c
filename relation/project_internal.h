// Shared by the list form of the grouped projection (op_project.cpp) and its
// inline and rollup forms (op_project_forms.cpp): one item of a projection
// list taken apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Relation.h"

namespace vornic::project_internal {

// "column [aggregate [ignored...]]": the column through ValidName (the
// empty text when invalid), the aggregate name (empty for a plain item) and
// the output name, "column_aggregate" when the item has a second field.
struct Item {
    std::string column;
    std::string aggregate;
    std::string output;
    bool plain() const { return aggregate.empty(); }
};

// The item is trimmed and split at every single blank, so two blanks in a
// row make an empty field: "amount  sum" is the plain item "amount_".
Item parseItem(const Relation& r, std::string_view text);

// The items of a projection text in the list form (split at every comma);
// none for the inline and rollup forms.
std::optional<std::vector<std::string>> listForm(std::string_view text);

}  // namespace vornic::project_internal
