// The display settings of the top relation: format (column number formats),
// label (column headings of the wikitext table) and formatdump (the formats
// as one output line). The relation is changed in place and gets no context
// of the run: a "^" name resolves through the variables it already holds.
#include "LineHandler.h"
#include "formats/ColumnFormats.h"
#include "formats/ColumnLabels.h"

namespace vornic {

void LineHandler::cmdFormat(Call& c) {
    if (!needRelations(c, 1)) return;
    Format1(stack.back(), c.arg);
}

void LineHandler::cmdLabel(Call& c) {
    if (!needRelations(c, 1)) return;
    Label(stack.back(), c.arg);
}

void LineHandler::cmdFormatdump(Call& c) {
    if (!needRelations(c, 1)) return;
    std::string line = "Formats: ";
    bool first = true;
    for (const auto& [column, format] : stack.back().formats) {
        if (!first) line += ", ";
        first = false;
        line.append(column).append(" ").append(format);
    }
    writeLine(line);
}

}  // namespace vornic
