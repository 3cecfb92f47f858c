// The compiler of user-function and custom-aggregate bodies: one label per
// line, the statements function, set, if/else/end if, while/end while, goto
// and end function, and the forward scans that turn else and end lines into
// plain jumps. Expressions go to the function's own evaluator.
#include <unordered_set>

#include "ScriptLine.h"
#include "XPCompiledFunction.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"

namespace vornic {

namespace {

constexpr int64_t kInvalidInstruction = 66;
constexpr int64_t kSetEmptyField = 321;
constexpr int64_t kSetMissingEquals = 601;
constexpr int64_t kDuplicate = 801;
constexpr int64_t kMissingEnd = 802;

// The loop that an aggregate body runs in: take the next value into elem
// until the stack is empty; aggregatorfirstrun is 1 for the first value.
const char* const kAggregateHead[] = {"1",           "/aggregatorfirstrun", ":set",    "#190000", ":stackcount",
                                      "190001",      ":gotoifn",            "/elem",   ":set"};
const char* const kAggregateTail[] = {"0", "/aggregatorfirstrun", ":set", "190000", ":goto", "#190001"};

using CaseMapping::trim;
using ScriptLine::firstWord;
using ScriptLine::statement;

XPError errorAt(const char* message, const std::string& n, int64_t number) {
    return XPError(std::string(message) + "#" + n, number);
}

}  // namespace

std::string XPCompiledFunction::labelNumber(size_t line) const {
    return std::to_string(offset_ + static_cast<int64_t>(line) + 1);
}

// Main pass: a label per line, then the statement of the line, if any.
void XPCompiledFunction::Compile() {
    compiledlines.clear();
    arity = 0;
    if (isAggregator_) compiledlines.insert(compiledlines.end(), std::begin(kAggregateHead), std::end(kAggregateHead));
    for (size_t i = 0; i < lines_.size(); ++i) {
        yieldPoint();
        const std::string n = labelNumber(i);
        compiledlines.push_back("#" + n);
        const std::string& line = lines_[i];  // as earlier scans left it
        // The words are compared without the blanks a cut comment leaves
        // behind; the rest keeps them, as text that is output does.
        const std::string_view kept = ScriptLine::withoutComment(line);
        if (kept.empty()) continue;
        const std::string_view command = statement(line);
        const std::string_view word = firstWord(command);
        const std::string_view rest = ScriptLine::afterFirstWord(kept);
        if (word == "function") {
            if (i != 0 || isAggregator_) throw errorAt("Invalid instruction ", n, kInvalidInstruction);
            compileHeader(rest, n);
        } else if (word == "set") {
            compileSet(rest, n);
        } else if (word == "if") {
            compileIf(i, rest, n);
        } else if (word == "while") {
            compileWhile(i, rest, n);
        } else if (word == "else") {
            throw errorAt("Duplicate else ", n, kDuplicate);
        } else if (word == "end") {
            if (command != "end function") throw errorAt("Duplicate end ", n, kDuplicate);
        } else if (word == "goto") {
            // The target is a line number or a variable holding one, taken
            // as written; only the blanks a cut comment leaves behind are no
            // part of it.
            compiledlines.emplace_back(ScriptLine::withoutTrailingBlanks(rest));
            compiledlines.emplace_back(":goto");
        } else {
            throw errorAt("Invalid instruction ", n, kInvalidInstruction);
        }
    }
    if (isAggregator_) compiledlines.insert(compiledlines.end(), std::begin(kAggregateTail), std::end(kAggregateTail));
    compiledlines.emplace_back("result");
    checkDistinctLabels();
}

// function name(a, b, c): arity 3, args c, b, a. "()" declares no parameter.
void XPCompiledFunction::compileHeader(std::string_view rest, const std::string& n) {
    const size_t open = rest.find('(');
    if (open == std::string_view::npos) {
        throw errorAt("Missing paranthesis in function definition ", n, kInvalidInstruction);
    }
    const std::string_view list = trim(rest.substr(open));
    if (list.empty() || list.back() != ')') {
        throw errorAt("Missing paranthesis in function definition ", n, kInvalidInstruction);
    }
    const std::string_view params = list.substr(1, list.size() - 2);
    if (trim(params).empty()) return;
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t comma = params.find(',', start);
        pieces.push_back(trim(params.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    arity = static_cast<int64_t>(pieces.size());
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) args_.emplace_back(*it);
}

// set name = expression: the value (or "0" for none), then the assignment.
void XPCompiledFunction::compileSet(std::string_view rest, const std::string& n) {
    const ScriptLine::Assignment assignment = ScriptLine::splitAssignment(rest);
    const std::string name(trim(assignment.target));
    if (name.empty()) throw errorAt("Set empty field ", n, kSetEmptyField);
    if (!assignment.hasEquals) throw XPError("Set missing =", kSetMissingEquals);
    const std::string_view expression = assignment.body;
    if (expression.empty()) compiledlines.emplace_back("0");
    else appendExpression(expression);
    compiledlines.push_back("/" + name);
    compiledlines.emplace_back(":set");
}

// if: jump past the then part when the condition is "0". The matching else
// becomes a jump over the else part, the matching end if an empty line.
void XPCompiledFunction::compileIf(size_t line, std::string_view condition, const std::string& n) {
    int depth = 1;
    size_t elseLine = lines_.size();
    size_t endLine = lines_.size();
    for (size_t k = line + 1; k < lines_.size(); ++k) {
        yieldPoint();
        const std::string_view command = statement(lines_[k]);
        const std::string_view word = firstWord(command);
        if (word == "if") {
            ++depth;
        } else if (word == "else") {
            if (depth != 1) continue;  // an inner if's else
            if (elseLine != lines_.size()) throw errorAt("Duplicate else ", n, kDuplicate);
            lines_[k].clear();
            elseLine = k;
        } else if (word == "end" && command == "end if") {
            if (depth > 1) {
                --depth;
                continue;
            }
            endLine = k;
            break;
        }
    }
    if (endLine == lines_.size()) throw errorAt("Missing end if ", n, kMissingEnd);
    appendExpression(condition);
    if (elseLine == lines_.size()) {
        compiledlines.push_back(labelNumber(endLine));
    } else {
        compiledlines.push_back(labelNumber(elseLine + 1));
        lines_[elseLine] = "goto " + labelNumber(endLine);
    }
    compiledlines.emplace_back(":gotoifn");
    lines_[endLine].clear();
}

// while: jump past the end while line when the condition is "0"; the end
// while line becomes the jump back to the condition.
void XPCompiledFunction::compileWhile(size_t line, std::string_view condition, const std::string& n) {
    int depth = 1;
    size_t endLine = lines_.size();
    for (size_t k = line + 1; k < lines_.size(); ++k) {
        yieldPoint();
        const std::string_view command = statement(lines_[k]);
        const std::string_view word = firstWord(command);
        if (word == "while") {
            ++depth;
        } else if (word == "end" && command == "end while") {
            if (depth > 1) {
                --depth;
                continue;
            }
            endLine = k;
            break;
        }
    }
    // Without its end line the loop would run its body once and say nothing.
    if (endLine == lines_.size()) throw errorAt("Missing end while ", n, kMissingEnd);
    appendExpression(condition);
    compiledlines.push_back(labelNumber(endLine + 1));
    compiledlines.emplace_back(":gotoifn");
    lines_[endLine] = "goto " + n;
}

void XPCompiledFunction::appendExpression(std::string_view expression) {
    xp_.compile(expression);
    for (const std::string& token : xp_.rpn()) {
        compiledlines.push_back(token);
        yieldPoint();
    }
}

// Jumps go to the first label of a text. The and/or labels of expressions
// and the aggregate loop's labels are numbers too; should one equal a line
// label, a jump would land in the wrong place, so that is refused here.
void XPCompiledFunction::checkDistinctLabels() const {
    std::unordered_set<std::string_view> seen;
    for (const std::string& token : compiledlines) {
        if (token.empty() || token[0] != '#') continue;
        if (!seen.insert(token).second) {
            throw XPError("Label used twice in function " + label.substr(1) + ": " + token,
                          errnum::kCompileParenthesis);
        }
    }
}

}  // namespace vornic
