// Column display formats: the `format` command's list of "column "pattern""
// items stored in a relation's formats, and format2, which shows one number
// through a pattern. The wikitext table, templates and the text writers show
// the cells of formatted columns through format2.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "relation/Relation.h"

namespace vornic {

// Splits text at every "," (empty pieces kept, so the empty text is one
// empty item) and stores the items as the list form does.
void Format1(Relation& r, std::string_view text);

// Each item is a column name, one blank and a pattern between double quotes
// (the pattern holds no blank and no comma; it may be empty). Items are
// checked and stored in order; the first bad one raises RelationError:
// "Invalid format" (121) unless the item is exactly two words, "Invalid
// format missing quotes" (121) unless the second word is quoted, "Unknown
// field <name>" (122) unless the name (after "^" indirection) is a column.
// Entries stored before the bad item stay.
void Format1(Relation& r, const std::vector<std::string>& items);

// The display text of value under format: the printf-style formatter with
// the value as its one argument; the format "#" shows nothing for values of
// magnitude below 1e-11; one leading apostrophe of the result is dropped.
// Errors of the formatter pass through.
std::string format2(double value, std::string_view format);

}  // namespace vornic
