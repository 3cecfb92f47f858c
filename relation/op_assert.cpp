// Relation.Assert: tests a property of the relation ("all", "exists",
// "unique", "columns") and answers true or false, never changing it. Every
// error inside the test comes out as "Assert Runtime Error " + its message.
#include <unordered_set>

#include "Relation.h"
#include "RowLoop.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "expression/ScriptLine.h"

namespace vornic {

namespace {

enum class Method { All, Exists, Unique };

// Walks the rows with the compiled expression, stopping at the first row
// that decides; no progress reports.
bool testRows(const Relation& r, relation_internal::RowExpression& test, Method method) {
    std::unordered_set<std::string> seen;
    const bool walkedAll = relation_internal::forEachRow(
        r.tuples, relation_internal::RowWalk::Forward, nullptr, [&](const TupleRef& row, int64_t n) {
            const std::string_view v = test(*row, n);
            switch (method) {
                case Method::All:
                    if (v == "0") return false;
                    break;
                case Method::Exists:
                    if (v != "0") return false;
                    break;
                case Method::Unique:
                    if (!seen.emplace(v).second) return false;
                    break;
            }
            return true;
        });
    // A row that decides answers false for all and unique, true for exists.
    return walkedAll ? method != Method::Exists : method == Method::Exists;
}

// Inclusion of every listed name in the header; the names are taken
// literally ("^" is not resolved) and may repeat or come in any order.
bool hasColumns(const Header& header, std::string_view list) {
    for (std::string_view piece : splitAt(list, ',')) {
        if (!header.contains(CaseMapping::trim(piece))) return false;
        yieldPoint();
    }
    return true;
}

bool assertUnwrapped(const Relation& r, std::string_view method, std::string_view expression) {
    Method m;
    if (method == "all") m = Method::All;
    else if (method == "exists") m = Method::Exists;
    else if (method == "unique") m = Method::Unique;
    else if (method == "columns") return hasColumns(*r.header, expression);
    else throw RelationError("Assert invalid method", 402);
    // Compiled before any row is seen, so a syntax error shows even on a
    // relation without rows. The built-ins only: an assert expression cannot
    // call user functions. The row's own columns (no rownumber) and the
    // run's variables as globals.
    relation_internal::RowExpression test(nullptr, expression, {.globals = r.globals.get()});
    return testRows(r, test, m);
}

}  // namespace

bool Relation::Assert(std::string_view text) {
    const ScriptLine::FirstWord method = ScriptLine::splitFirstWord(text);
    if (!method.hasBlank) throw RelationError("Assert missing expression", 401);
    return Assert(method.word, method.rest);
}

bool Relation::Assert(std::string_view method, std::string_view expression) {
    try {
        return assertUnwrapped(*this, method, expression);
    } catch (const std::exception& e) {
        // A stop request (RunStopped) is no std::exception and passes.
        throw RelationError("Assert Runtime Error " + std::string(e.what()), 402);
    }
}

}  // namespace vornic
