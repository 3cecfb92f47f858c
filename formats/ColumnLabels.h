// Display labels per column: the relation's `labels` dictionary as the label
// command sets it. A label only changes the heading of the wikitext table;
// the column keeps its name everywhere else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "relation/Relation.h"

namespace vornic {

// The list form the label command passes: split at every "," (pieces not
// trimmed) and handed to the item form.
void Label(Relation& relation, std::string_view list);

// Each item is a column name, blanks and the label words. Items apply in
// order; an error stops the items after it, those before it stay applied.
// Raises RelationError "Invalid label" (121) for an item of fewer than two
// words and "Unknown label " + name (122) for a name that is no column.
void Label(Relation& relation, const std::vector<std::string>& items);

}  // namespace vornic
