// Commands over script variables and the output: set (assignment), echo
// (a value as a line of wikitext), compile (the postfix program of an
// expression) and memory (live objects and memory in use).
#include <malloc.h>

#include <cmath>

#include "LineHandler.h"
#include "expression/ScriptLine.h"
#include "expression/Errors.h"

namespace vornic {

void LineHandler::cmdSet(Call& c) {
    offerTopRow(c);
    const ScriptLine::Assignment assignment = ScriptLine::splitAssignment(c.arg);
    if (!assignment.hasEquals) throw XPError("Set missing =", 601);
    std::string value = evaluate(c, assignment.body);
    c.vars->set(assignment.target, std::move(value));
}

void LineHandler::cmdEcho(Call& c) {
    offerTopRow(c);
    const std::string value = evaluate(c, c.arg);
    writeLine(value);
    if (!value.empty() && value[0] != '=' && value[0] != '*' && value[0] != '{' && value[0] != '|') {
        Result.push_back('\n');
    }
}

void LineHandler::cmdCompile(Call& c) { writeLine(compiled(c, c.arg).programText()); }

void LineHandler::cmdMemory(Call&) {
    // The live objects of a run: the relations it holds and their rows.
    int64_t objects = 0;
    const auto count = [&objects](const Relation& r) { objects += 1 + r.Cardinality(); };
    for (const Relation& r : stack) count(r);
    for (const auto& [name, r] : globalrelations) count(r);
    if (readcache) {
        for (const auto& [key, r] : *readcache) count(r);
    }
    const struct mallinfo2 info = mallinfo2();
    const double megabytes =
        static_cast<double>(info.uordblks + info.hblkhd) / 1024.0 / 1024.0;
    writeLine("Objects : " + std::to_string(objects) + ". Memory used : " +
              std::to_string(std::llround(megabytes)) + " MB ");
}

}  // namespace vornic
