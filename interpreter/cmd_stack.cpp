// The relation stack commands: the operators on the top relation, the set
// operations on the two top relations, join and project, assert, print,
// and dup, pop and swap. Every
// command follows one protocol: check that the stack holds enough relations
// ("Stack empty" otherwise), set the run's context on the operands, call the
// operation, take its progress receiver off again. The operators are atomic,
// and a two-relation command pops its right operand only once the operation
// has succeeded, so a failed command leaves the stack as it was.
#include "LineHandler.h"
#include "formats/RelationText.h"
#include "formats/WikiTable.h"

namespace vornic {

namespace {

// Takes the interpreter off a relation's progress receiver when a command
// ends, however it ends.
class NotifierScope {
public:
    explicit NotifierScope(Relation& r) : r_(r) {}
    ~NotifierScope() { r_.Notifier.reset(); }
    NotifierScope(const NotifierScope&) = delete;
    NotifierScope& operator=(const NotifierScope&) = delete;

private:
    Relation& r_;
};

}  // namespace

void LineHandler::cmdSelect(Call& c) {
    if (!needRelations(c, 1)) return;
    Relation& top = stack.back();
    setContext(top, c, true);
    NotifierScope scope(top);
    top.Select1(c.arg);
}

void LineHandler::cmdUpdate(Call& c) {
    if (!needRelations(c, 1)) return;
    Relation& top = stack.back();
    setContext(top, c, true);
    NotifierScope scope(top);
    top.Update(c.arg);
}

void LineHandler::cmdExtend(Call& c) {
    if (!needRelations(c, 1)) return;
    Relation& top = stack.back();
    setContext(top, c, true);
    NotifierScope scope(top);
    top.Extend(c.arg);
}

void LineHandler::cmdLimit(Call& c) {
    if (!needRelations(c, 1)) return;
    Relation& top = stack.back();
    setContext(top, c, false);
    top.Limit(c.arg);
}

void LineHandler::cmdParse(Call& c) {
    if (!needRelations(c, 1)) return;
    Relation& top = stack.back();
    setContext(top, c, false);
    top.Parse(c.arg);
}

void LineHandler::cmdRename(Call& c) {
    if (!needRelations(c, 1)) return;
    stack.back().Rename(c.arg);
}

void LineHandler::cmdOrder(Call& c) {
    if (!needRelations(c, 1)) return;
    stack.back().Order(c.arg);
}

void LineHandler::cmdSerialize(Call& c) {
    if (!needRelations(c, 1)) return;
    stack.back().Serialize();
}

void LineHandler::cmdDeserialize(Call& c) {
    if (!needRelations(c, 1)) return;
    stack.back().Deserialize();
}

void LineHandler::cmdAssert(Call& c) {
    if (!needRelations(c, 1)) return;
    Relation& top = stack.back();
    top.globals = c.vars;
    if (top.Assert(c.arg)) return;
    writeError(c, std::string(" Assertion error : ").append(c.arg));
    if (!transactionprefix.empty()) {
        transactionerror = std::to_string(c.errorLine + 1) + " Assertion error : " + std::string(c.arg);
    }
}

void LineHandler::cmdUnion(Call& c) {
    if (!needRelations(c, 2)) return;
    stack[stack.size() - 2].Union(stack.back());
    stack.pop_back();
}

void LineHandler::cmdDifference(Call& c) {
    if (!needRelations(c, 2)) return;
    stack[stack.size() - 2].Difference(stack.back());
    stack.pop_back();
}

void LineHandler::cmdIntersection(Call& c) {
    if (!needRelations(c, 2)) return;
    stack[stack.size() - 2].intersection(stack.back());
    stack.pop_back();
}

void LineHandler::cmdJoin(Call& c) {
    if (!needRelations(c, 2)) return;
    Relation& right = stack.back();
    Relation& left = stack[stack.size() - 2];
    setContext(right, c, true);
    // A condition join evaluates with the left operand's context, so the left
    // operand gets the variables and functions of this run as well, not
    // those of the command that made it.
    setContext(left, c, true);
    // A projection right after the join reads the joined rows as the join
    // makes them, where it can: the joined relation, often many times the
    // size of the projection, is then never built. The projection's line
    // has run with the join's.
    const std::optional<NextCommand> next = commandAfter(c);
    const bool projecting = next && next->word == "project";
    bool projected = false;
    {
        NotifierScope rightScope(right);
        NotifierScope leftScope(left);
        if (projecting) {
            left.aggregators = aggregators;
            projected = left.JoinProjected(right, c.arg, next->arg);
        }
        if (!projected) left.Join(right, c.arg);
    }
    stack.pop_back();
    if (projected) c.index = next->index;
}

void LineHandler::cmdProject(Call& c) {
    if (!needRelations(c, 1)) return;
    Relation& top = stack.back();
    top.aggregators = aggregators;
    setContext(top, c, true);
    NotifierScope scope(top);
    top.Project(c.arg);
}

void LineHandler::cmdPrint(Call& c) {
    if (!needRelations(c, 1)) return;
    const Relation& top = stack.back();
    if (mode == "HTML") {
        Result += ToHTML(top, c.arg);
    } else {
        writeLine(CSV(top));
    }
}

void LineHandler::cmdDup(Call& c) {
    if (!needRelations(c, 1)) return;
    Relation copy = stack.back().Clone();
    stack.push_back(std::move(copy));
}

void LineHandler::cmdPop(Call& c) {
    if (!needRelations(c, 1)) return;
    stack.pop_back();
}

void LineHandler::cmdSwap(Call& c) {
    if (!needRelations(c, 2)) return;
    std::swap(stack[stack.size() - 2], stack.back());
}

}  // namespace vornic
