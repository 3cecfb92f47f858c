// The import command's reading of a whole file into a relation: the file
// name's ending picks JSON, XML, wiki fields or plain text lines.
#pragma once

#include <string_view>

#include "relation/Relation.h"

namespace vornic {

// The four readings, chosen by the file name alone.
enum class ImportReading { JSON, XML, WikiFields, PlainText };

// ".json", else ".xml", else ".wiki" at the end of filename (case counts),
// else plain text. A name that is only the ending ("".xml") has it.
ImportReading ChooseReading(std::string_view filename);

// Fills r (which the import command creates without columns or rows) from
// content:
//  - JSON and XML: the columns "path" and "text", a row per entry of the
//    flattened document in document order;
//  - wiki fields: a column per field key in order of first appearance and a
//    row per value position; a page without fields changes nothing;
//  - plain text: the columns "line" and "text", a row per line (LF, CR LF
//    and CR end lines; a final line end gives a last, empty line) holding
//    the line and its number from 1.
// Equal rows are stored once. A text that is not a well-formed JSON or XML
// document raises the reader's DocumentError after the columns are set.
void Import(Relation& r, std::string_view content, std::string_view filename);

}  // namespace vornic
