// The stack command: a new relation describing the relation stack as it
// stands, one row per column of each relation (its position from 1 at the
// bottom, its row count, the column name), pushed on top.
#include "LineHandler.h"
#include "base/RunControl.h"

namespace vornic {

void LineHandler::cmdStack(Call& c) {
    Relation description = Relation::FromText("stack, cardinality, column", c.vars);
    for (size_t p = 0; p < stack.size(); ++p) {
        const Relation& r = stack[p];
        const Header& header = *r.header;
        for (size_t i = 0; i < header.size(); ++i) {
            // The values the expression list "p, cardinality, "column"" gives.
            description.Insert(std::vector<std::string>{std::to_string(p + 1), std::to_string(r.Cardinality()),
                                                        header[i]});
            yieldPoint();
        }
        yieldPoint();
    }
    stack.push_back(std::move(description));
}

}  // namespace vornic
