// The 26 rows of the operator table.
#include "XPOperator.h"

namespace vornic {

// Rows follow the constructor's parameter order (label, postfix name, arity, precedence,
// associativity), which differs from the order of the members. A higher precedence binds tighter,
// so in a + b * c the 9 of "*" beats the 8 of "+". The table is static, so the pointer each
// evaluator keeps stays valid.
const std::vector<XPOperator>& defaultOperators() {
    static const std::vector<XPOperator> table = {
        {"-u", ":neg", 1, 11, "L"},     {"not", ":not", 1, 100, "L"},  {"/", ":div", 2, 9, "L"},
        {"*", ":mul", 2, 9, "L"},       {"div", ":idiv", 2, 9, "L"},   {"mod", ":mod", 2, 9, "L"},
        {"+", ":add", 2, 8, "L"},       {"-", ":sub", 2, 8, "L"},      {".", ":concat", 2, 7, "L"},
        {"=", ":eqn", 2, 6, "L"},       {"!=", ":nen", 2, 6, "L"},     {">", ":gtn", 2, 6, "L"},
        {">=", ":gen", 2, 6, "L"},      {"<", ":ltn", 2, 6, "L"},      {"<=", ":len", 2, 6, "L"},
        {"regex", ":regex", 2, 5, "L"}, {"==", ":eqs", 2, 5, "L"},     {"!==", ":nes", 2, 5, "L"},
        {">>", ":gts", 2, 5, "L"},      {">==", ":ges", 2, 5, "L"},    {"<<", ":lts", 2, 5, "L"},
        {"<==", ":les", 2, 5, "L"},     {"and", ":and", 2, 4, "L"},    {"or", ":or", 2, 3, "L"},
        {"xor", ":xor", 2, 2, "L"},     {",", ":comma", 2, 1, "L"},
    };
    return table;
}

}  // namespace vornic
