// Relation literals: relation (a new relation with the given columns),
// insert (one row) and data (one row per line up to "end data").
#include "LineHandler.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"

namespace vornic {

void LineHandler::cmdRelation(Call& c) { stack.push_back(Relation::FromText(c.arg, c.vars)); }

void LineHandler::cmdInsert(Call& c) {
    if (!needRelations(c, 1)) return;
    Relation& top = stack.back();
    setContext(top, c, false);
    top.Insert(c.arg);
}

void LineHandler::cmdData(Call& c) {
    if (!needRelations(c, 1)) return;
    Relation& top = stack.back();
    setContext(top, c, false);
    // Each line is inserted as it is read; errors carry its own number.
    while (c.index < c.last) {
        ++c.index;
        ++c.errorLine;
        const std::string_view line = CaseMapping::trim(c.lines[static_cast<size_t>(c.index)]);
        if (line == "end data") break;
        top.Insert(line);
        yieldPoint();
    }
}

}  // namespace vornic
