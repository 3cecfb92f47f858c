// Relation.Limit: keeps a run of consecutive rows, given by a start counted
// from 1 and a length, as numbers or as one or two expressions.
#include <limits>

#include "Relation.h"
#include "expression/TextExtensions.h"
#include "expression/XPEvaluator.h"

namespace vornic {

namespace {

// The numeric value of a text truncated toward zero; a value beyond the
// range of 64-bit integers becomes the smallest one (so an enormous start
// or length is reported as too small rather than wrapping).
int64_t truncateOrSmallest(std::string_view text) {
    const double x = TextExtensions::toNumber(text);
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(x);
}

}  // namespace

void Relation::Limit(int64_t start, int64_t length) {
    if (start < 1) throw XPError("Limit Start < 1", 88);
    const int64_t count = tuples.Count();
    if (count < start) {
        throw XPError("Limit Start > count " + std::to_string(start) + ">" + std::to_string(count), 88);
    }
    if (length < 0) throw XPError("Limit Length < 0", 88);

    // Kept: positions first..end (0-based, end exclusive). The end is
    // clamped before it is computed, so start + length cannot overflow.
    const int64_t first = start - 1;
    const int64_t end = length > count - first ? count : first + length;
    // One pass over the store: a shared row list (the read cache's) gives
    // the run's rows to a list of this relation's own without copying the
    // rest.
    tuples.KeepRun(first, end);
}

void Relation::Limit(std::string_view text) {
    XPEvaluator xp(functions.get());
    xp.expectedreturn = 2;
    xp.compile(text);
    // The start is read from Evaluate's display form, the length from the
    // value as it was pushed.
    const std::string first = xp.Evaluate(globals.get(), nullptr);
    const int64_t start = truncateOrSmallest(first);
    if (xp.stack.size() >= 2) {
        Limit(start, truncateOrSmallest(xp.stack[1]));
    } else {
        Limit(start, tuples.Count());
    }
}

}  // namespace vornic
