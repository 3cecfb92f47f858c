// The operator table of the expression language: which signs and words are
// operators, how tightly they bind and which postfix name each compiles to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornic {

struct XPOperator {
    XPOperator(std::string label, std::string functionlabel, int64_t arity, int64_t precedence,
               std::string associativity)
        : precedence(precedence),
          associativity(std::move(associativity)),
          label(std::move(label)),
          functionlabel(std::move(functionlabel)),
          arity(arity) {}

    int64_t precedence;
    std::string associativity;  // "L" or "R"
    std::string label;          // the sign or word; "-u" is negation
    std::string functionlabel;  // the postfix name written for it
    int64_t arity;
};

// The 26 rows in their fixed order. Rows never change, so all evaluators
// share this one table.
const std::vector<XPOperator>& defaultOperators();

}  // namespace vornic
