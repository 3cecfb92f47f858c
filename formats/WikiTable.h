// The wikitext data table that the `print` command shows: display labels in
// the heading, formatted cells right-aligned, and an optional row limit that
// keeps only the first or the last rows of a long relation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "relation/Relation.h"

namespace vornic {

// The table text: "{| class="datatable" ", "|-", the heading line, "|-" and
// a row line per printed row, "|}", each line ending in a line feed, and one
// more line feed. limit is read as a number L (its leading numeric prefix, 0
// without one): L > 0 prints the rows at positions 0 to trunc(L - 1) and
// L < 0 the rows from trunc(n + L) on, but only when the relation has more
// than |L| + 1 rows; otherwise every row. Nothing is escaped. Changes
// nothing; errors of format2 pass through.
std::string ToHTML(const Relation& r, std::string_view limit);

}  // namespace vornic
