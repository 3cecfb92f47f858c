// The relation as tab-separated, CSV and JSON text: the `Tab`, `CSV` and
// `JSON` properties of a relation, as the read and write commands use them.
// The writers separate lines by a line feed and end without one; Tab and CSV
// show formatted columns through their formats, JSON writes stored values;
// none shows labels.
#pragma once

#include <string>
#include <string_view>

#include "relation/Relation.h"

namespace vornic {

// A header line of names joined by tabs, then a line per row of its values
// (formatted where the column has a non-empty format) joined by tabs. No
// quoting: a value holding a tab or a line end does not read back as one.
std::string Tab(const Relation& r);

// Replaces the columns and rows by those of a tab-separated text (LF, CR LF
// or CR line ends). Header fields pass through CleanColumn and AddColumn
// ("Invalid name", 102, for one that cleans to no valid name); each later
// line is a row, its fields cut or padded to the header line's count; equal
// rows are one. Header fields that clean to one name raise RelationError
// "TXT duplicate column <name>" (121) at the first row. After an error the
// relation holds the columns and rows read before it.
void AssignTab(Relation& r, std::string_view text);

// A header line of names joined by ",", then a line per row: each value
// (formatted first where the column has a format) bare when it is numeric,
// else in double quotes with its quotes doubled. Nothing else is escaped.
std::string CSV(const Relation& r);

// Replaces the columns and rows by those of a CSV text through SetCSV in
// strict mode: line ends normalised to LF and the text split at every LF,
// so a final line end adds one empty line. SetCSV's errors pass through.
void AssignCSV(Relation& r, std::string_view text);

// One object "{ "relation": [ ... ]}" holding an object per row, every value
// a JSON string; control characters are escaped, so the text always reads
// back.
std::string JSON(const Relation& r);

// Adds the columns and rows of every array of objects that stands directly
// under the document's root; objects there are skipped. The relation is not
// cleared first. A member value that is no string gives its JSON text
// (numbers as written; objects and arrays compact). Raises DocumentError for
// a text that is no JSON document and for a string, number, truth value or
// null where a root entry or a row is expected; "Invalid name" (102) for a
// member name that is no column name. What was added before an error stays.
void AssignJSON(Relation& r, std::string_view text);

}  // namespace vornic
