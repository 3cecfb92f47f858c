// XPEvaluator::compile: the shunting yard from tokens to the postfix
// program, with the short-circuit form of "and" and "or" (a label number,
// ":andleft"/":orleft" after the left operand, ":andright"/":orright" and
// the label "#N" after the right one).
#include <string>
#include <vector>

#include "base/RunControl.h"
#include "XPEvaluator.h"

namespace vornic {

namespace {

// An entry of the operator stack: an opening parenthesis, a call opener, or
// a waiting operator with its precedence.
struct Entry {
    enum Kind { Open, Call, Operator } kind;
    std::string name;        // the call's function name, or the postfix name
    std::string label;       // for "and"/"or": the label number
    int64_t precedence = 0;  // for waiting operators
};

// Writes a waiting operator to the program; "and"/"or" close their label.
void appendOperator(std::vector<std::string>& rpn, const Entry& e) {
    rpn.push_back(e.name);
    if (!e.label.empty()) rpn.push_back("#" + e.label);
}

// The program so far as the parenthesis errors show it. There the closing
// entry of an "and"/"or" is one word with its label, ":andright#N", as it
// waits on the operator stack; the finished program holds the label as an
// instruction of its own. No other element can begin with "#": the
// tokenizer refuses that character outside text literals.
std::string joined(const std::vector<std::string>& rpn) {
    std::string out;
    for (size_t i = 0; i < rpn.size(); ++i) {
        if (i > 0 && rpn[i][0] != '#') out.push_back(' ');
        out += rpn[i];
    }
    return out;
}

const XPOperator* findOperator(const std::vector<XPOperator>& table, const std::string& token) {
    for (const XPOperator& row : table) {
        if (row.label == token) return &row;
    }
    return nullptr;
}

}  // namespace

void XPEvaluator::compile(std::string_view expression) {
    source_ = std::string(expression);
    rpn_.clear();
    resolved_ = false;
    Tokenize(expression);

    std::vector<Entry> ops;
    bool operandExpected = true;

    for (const std::string& token : tokens_) {
        const char first = token[0];
        std::string_view word = token;
        if (token == "-" && operandExpected) word = "-u";

        if (first >= '0' && first <= '9') {
            rpn_.push_back(token);
            operandExpected = false;
        } else if (first == '$') {
            rpn_.push_back(token);
            operandExpected = false;
        } else if (first == '@') {
            ops.push_back({Entry::Call, token.substr(2), {}, 0});
            operandExpected = true;
        } else if (first == '(') {
            ops.push_back({Entry::Open, {}, {}, 0});
            operandExpected = true;
        } else if (first == ')') {
            // Close: write waiting operators down to the opening entry.
            for (;;) {
                if (ops.empty()) {
                    throw XPError("Compile missing open paranthesis " + joined(rpn_),
                                  errnum::kCompileParenthesis);
                }
                Entry e = std::move(ops.back());
                ops.pop_back();
                yieldPoint();
                if (e.kind == Entry::Call) {
                    rpn_.push_back(":" + e.name);
                    break;
                }
                if (e.kind == Entry::Open) break;
                appendOperator(rpn_, e);
            }
            operandExpected = false;
        } else if (const XPOperator* row = findOperator(*operators_, std::string(word))) {
            // Operator rule: pop waiting operators that bind at least as tightly.
            while (!ops.empty() && ops.back().kind == Entry::Operator) {
                const int64_t waiting = ops.back().precedence;
                const bool popIt = row->associativity == "L" ? row->precedence <= waiting
                                                             : row->precedence < waiting;
                if (!popIt) break;
                appendOperator(rpn_, ops.back());
                ops.pop_back();
                yieldPoint();
            }
            Entry e{Entry::Operator, row->functionlabel, {}, row->precedence};
            if (row->functionlabel == ":and" || row->functionlabel == ":or") {
                // Label numbers come from a counter kept across compiles, so
                // every program built on this evaluator has distinct labels.
                if (nextLabel_ > 80000) {
                    throw XPError("Compile too many and/or labels", errnum::kCompileParenthesis);
                }
                e.label = std::to_string(nextLabel_++);
                const bool isAnd = row->functionlabel == ":and";
                rpn_.push_back(e.label);
                rpn_.push_back(isAnd ? ":andleft" : ":orleft");
                e.name = isAnd ? ":andright" : ":orright";
            }
            ops.push_back(std::move(e));
            operandExpected = true;
        } else {
            rpn_.push_back(token);  // a name or an indirect name
            operandExpected = false;
        }
        yieldPoint();
    }

    // An opening parenthesis or call left open is an error, not a guess.
    for (const Entry& e : ops) {
        if (e.kind != Entry::Operator) {
            throw XPError("Compile missing close paranthesis " + joined(rpn_),
                          errnum::kCompileParenthesis);
        }
    }
    while (!ops.empty()) {
        appendOperator(rpn_, ops.back());
        ops.pop_back();
        yieldPoint();
    }
}

}  // namespace vornic
