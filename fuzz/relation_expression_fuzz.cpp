// Differential fuzz target for row expressions as the operators run them:
// extend and select evaluate through a row view, where straight numeric
// programs take the fast form and read names by their place in the row's
// layout. A relation holds rows over its own header, over another header
// object of the same names in another order (a union's) and derived rows;
// every row's value must be what the stack machine gives over a plain
// dictionary of the row's fields and its rownumber, and a failing row must
// raise the machine's error.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzWatchdog.h"
#include "base/Errors.h"
#include "expression/Errors.h"
#include "expression/XPEvaluator.h"
#include "relation/Relation.h"

namespace {

using namespace vornic;

// Aborts instead of throwing, so none of the catch blocks below can swallow a mismatch. The text
// goes to stderr first, since nothing runs after the abort.
[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "MISMATCH %s\n", what.c_str());
    std::abort();
}

// About one draw in four is free text of up to 12 bytes; the rest come from the fixed list. Once
// the input is used up each draw gives its lowest value, so further operands are empty strings.
std::string operandText(FuzzedDataProvider& in) {
    static const char* const kFixed[] = {
        "",     "0",      "-0",    "1",       "2",     "3.5",  " 5",     "5 ",    "+7",  "1e+999", "-1e+999",
        "NAN",  "0x10",   "abc",   "1,5",     "1e",    "1.",   ".5",     "0.1",   "1e22", "1e-320", "4.35",
        "9007199254740993", "99999999999999.95", "0.0000000005", "8388607.9999999995", "-2.675", "1e100",
    };
    if (in.ConsumeIntegralInRange(0, 3) == 0) return in.ConsumeRandomLengthString(12);
    return kFixed[in.ConsumeIntegralInRange<size_t>(0, std::size(kFixed) - 1)];
}

// Kinds 3 and 4 both fall through to the binary case, giving it two chances in six. Operands are
// joined without brackets, so the grouping is the compiler's: "a = b" joined by " * " to "c" reads
// "a = b * c". Depth 4 forces a leaf, which bounds the recursion and holds a text to 16 leaves;
// spent input also ends in a leaf, "a".
std::string expressionText(FuzzedDataProvider& in, int depth) {
    // a, b and c are columns, g is found only among the globals, and missing is defined nowhere.
    static const char* const kLeaves[] = {"a", "b", "c", "g", "rownumber", "missing", "2", "0.1", "b", "a"};
    static const char* const kBinary[] = {" + ", " - ", " * ", " / ", " = ",  " != ",
                                          " > ", " >= ", " < ", " <= ", " mod ", " div "};
    const int kind = depth >= 4 ? 0 : in.ConsumeIntegralInRange(0, 5);
    if (kind == 5) return "not " + expressionText(in, depth + 1);
    if (kind == 0) return kLeaves[in.ConsumeIntegralInRange<size_t>(0, std::size(kLeaves) - 1)];
    if (kind == 1) return "-" + expressionText(in, depth + 1);
    if (kind == 2) return "(" + expressionText(in, depth + 1) + ")";
    const std::string left = expressionText(in, depth + 1);
    return left + kBinary[in.ConsumeIntegralInRange<size_t>(0, std::size(kBinary) - 1)] + expressionText(in, depth + 1);
}

// The machine's value of the expression over a row, or its error.
struct Outcome {
    // Empty beside an error, so failure is told by error and not by this field.
    std::string value;
    std::string error;  // empty: none
};

// Works on its own copy of the row's fields, so adding rownumber leaves the row alone. The error
// text must be built exactly as in the two catch blocks below, because the strings are compared
// whole.
Outcome reference(XPEvaluator& xp, const Tuple& row, int64_t rownumber, const TextDict& globals) {
    TextDict fields = row.Fields();
    fields.set("rownumber", std::to_string(rownumber));
    try {
        return {xp.Evaluate(&fields, &globals), {}};
    } catch (const XPError& e) {
        return {{}, "error " + std::to_string(e.number()) + " " + e.what()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const fuzz::WatchedInput watched;
    try {
        const std::vector<std::string> names = {"a", "b", "c"};
        const auto globals = std::make_shared<TextDict>();
        globals->set("g", operandText(in));
        // Sometimes a global shares its name with column b, so that both sides must settle the
        // clash alike.
        if (in.ConsumeBool()) globals->set("b", operandText(in));
        Relation r = Relation::FromList(names, globals);
        const HeaderRef reversed = Header::Make({"c", "b", "a"});
        const HeaderRef same = Header::Make(names);
        const HeaderRef onlyA = Header::Make({"a"});
        // At least one row, so that a compiled expression is evaluated.
        const size_t rowCount = in.ConsumeIntegralInRange<size_t>(1, 30);
        for (size_t i = 0; i < rowCount; ++i) {
            const std::string a = operandText(in), b = operandText(in), c = operandText(in);
            TupleRef row;
            switch (in.ConsumeIntegralInRange(0, 3)) {
                case 0: row = Tuple::Make(r.header, {a, b, c}); break;
                // Values follow the order of the row's own header, so each name still gets its own
                // value.
                case 1: row = Tuple::Make(reversed, {c, b, a}); break;
                case 2: row = Tuple::Make(same, {a, b, c}); break;
                default: {
                    const std::string_view rest[] = {b, c};
                    row = Tuple::Widen(r.header, Tuple::Make(onlyA, {a}), rest);
                    break;
                }
            }
            r.tuples.SetValue(row);
        }
        const std::string expression = expressionText(in, 0);
        XPEvaluator xp;
        try {
            xp.compile(expression);
        } catch (const XPError&) {
            return 0;
        }
        // Taken from the relation and not from the drawing loop, so positions and row numbers are
        // those the operators see. The references also keep the tuples alive for the identity
        // check after the select.
        std::vector<TupleRef> rows;
        for (const TupleRef& t : r.tuples) rows.push_back(t);

        // Extend: rows forward, the first failure raised.
        std::vector<std::string> expected;
        std::string firstError;
        // Stops after the first failing row, whose empty value is pushed too. The list is read
        // only when there was no error, and then it has one value for each row.
        for (size_t i = 0; i < rows.size() && firstError.empty(); ++i) {
            const Outcome o = reference(xp, *rows[i], static_cast<int64_t>(i) + 1, *globals);
            expected.push_back(o.value);
            firstError = o.error;
        }
        // A clone takes the new column, leaving r as the starting point for the select.
        Relation extended = r.Clone();
        std::string error;
        try {
            extended.Extend("e", expression);
        } catch (const XPError& e) {
            error = "error " + std::to_string(e.number()) + " " + e.what();
        }
        // Catches a failure on one side only as well as two different errors.
        if (error != firstError) broken("extend error \"" + error + "\", machine \"" + firstError + "\" for " + expression);
        if (error.empty()) {
            size_t i = 0;
            for (const TupleRef& t : extended.tuples) {
                if (t->Value("e") != expected[i]) {
                    broken("extend \"" + std::string(t->Value("e")) + "\", machine \"" + expected[i] + "\" for " +
                           expression + " a=\"" + std::string(t->Value("a")) + "\" b=\"" + std::string(t->Value("b")) +
                           "\" c=\"" + std::string(t->Value("c")) + "\" row " + std::to_string(i + 1));
                }
                ++i;
            }
        }

        // Select: rows backward, a row goes when its value is "0".
        std::vector<bool> keep(rows.size());
        firstError.clear();
        // The index is tested before it is lowered, so three rows give 2, 1, 0 with row numbers 3,
        // 2, 1 and no unsigned wrap. The direction decides which error counts: if rows 1 and 3
        // both fail, row 3's is expected here, row 1's in the extend.
        for (size_t i = rows.size(); i-- > 0 && firstError.empty();) {
            const Outcome o = reference(xp, *rows[i], static_cast<int64_t>(i) + 1, *globals);
            firstError = o.error;
            // Only the exact text "0" drops a row; an empty value or "-0" keeps it.
            keep[i] = o.value != "0";
        }
        Relation selected = r.Clone();
        error.clear();
        try {
            selected.Select1(expression);
        } catch (const XPError& e) {
            error = "error " + std::to_string(e.number()) + " " + e.what();
        }
        if (error != firstError) broken("select error \"" + error + "\", machine \"" + firstError + "\" for " + expression);
        if (error.empty()) {
            auto it = selected.tuples.begin();
            for (size_t i = 0; i < rows.size(); ++i) {
                if (!keep[i]) continue;
                // Compares addresses, not contents: the select must keep the very same tuples in
                // their old order. The end test comes first so that the iterator is not read past
                // the last row.
                if (it == selected.tuples.end() || it->get() != rows[i].get()) broken("select kept other rows for " + expression);
                ++it;
            }
            if (it != selected.tuples.end()) broken("select kept more rows for " + expression);
        }
    } catch (const RunStopped&) {
    }
    // Reached also when the watchdog stopped the run, which counts as no verdict.
    return 0;
}
