// The fixed-width text table: a rule of "─", a line of column names and a
// line per row, each cell filled with blanks to its column's width. No
// command shows it; it renders a relation for a fixed-width font.
#pragma once

#include <span>
#include <string>

#include "relation/Relation.h"

namespace vornic {

// The rule (as long as every other line), the name line and one line per
// row in store order, joined by line feeds with none after the last. A
// column is as wide as its longest name or value in characters; values are
// shown as stored (no formats, no labels) and nothing is escaped.
std::string Print(const Relation& r);

namespace ArrayExtensions {
// The running total of the values from the first to the last; 0 when empty.
double Sum(std::span<const double> values);
}  // namespace ArrayExtensions

}  // namespace vornic
