// Reading CSV text into a relation (the `read` command's ".csv" files):
// "#" comment lines before a header line of column names, ";" or "," as the
// separator, quoted fields with doubled quotes that may hold the separator
// and run over several lines, and a strict or lenient field count.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ByteLines.h"
#include "TextDecoding.h"
#include "relation/Relation.h"

namespace vornic {

// Replaces r's header and rows with those of the CSV lines (without line
// ends). Lines starting with "#" before the header line are skipped; the
// separator is ";" when the header line holds one, else ","; header pieces
// are trimmed and made names with CleanColumn, a repeated name counting
// once. A quoted field left open at a line end continues on the next line,
// the line end read as one blank. Equal rows are stored once.
//
// Raises RelationError "Invalid name" (102) for a header piece that makes
// no name (the header keeps the names before it, no row is stored). Unless
// lenient, raises XPError 99 "Read CSV field count in row not header count
// (line: L, header: C, fields:F)" for a row whose field count differs from
// the column count, L being the row's first line in the text counted from 1
// (every physical line counts), with the rows before it stored. Lenient
// rows fill the columns from the first and leave the rest empty; fields
// beyond the last column are dropped. Reports progress to r.Notifier every
// 5000 lines of texts of more than 5001 lines; formats, labels and the
// context are left as they are.
void SetCSV(Relation& r, const std::vector<std::string>& lines, bool lenient);

// The same over a whole text, cut into lines as CsvLines does.
void SetCSV(Relation& r, std::string_view text, bool lenient);

// The same over the bytes of a file, decoded from encoding as DecodeText
// decodes them and cut into lines as CsvLines cuts the decoded text, read
// `chunk` bytes at a time and parsed as they come: neither the whole text
// nor a list of its lines is ever held. The source is read twice, first to
// count the lines for the progress reports. With storage given, the chunk
// is read into it (see ReadBuffer).
void ReadCSV(Relation& r, ByteSource& bytes, TextEncoding encoding, bool lenient,
             size_t chunk = ByteLines::kDefaultChunk, ReadBuffer* storage = nullptr);

// The lines of a text as a text file's line reader gives them: LF, CR LF
// and a lone CR each end a line, and a line end at the very end of the
// text starts no further line (so the empty text has no line).
std::vector<std::string_view> CsvLines(std::string_view text);

}  // namespace vornic
