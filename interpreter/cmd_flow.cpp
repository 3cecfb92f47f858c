// Control flow: beep and stop, which belong to the loop itself; if, else,
// end and while, which only move the line index (forward past lines that are
// not to run, or back to the head of a loop). "end transaction" is handed on
// to cmd_transaction.cpp.
#include "LineHandler.h"

#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "expression/ScriptLine.h"
#include "expression/TextExtensions.h"

namespace vornic {

namespace {

bool startsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

}  // namespace

void LineHandler::cmdBeep(Call& c) { SetBeep(c.arg); }

void LineHandler::cmdStop(Call& c) { c.index = c.last; }

bool LineHandler::condition(Call& c, bool pushIf) {
    XPEvaluator& xp = compiled(c, c.arg);
    if (pushIf) c.ifStack.push_back(c.index);
    const double value = TextExtensions::toNumber(xp.Evaluate(c.vars.get(), nullptr));
    return value != 0;
}

// Passes over the lines of a branch: up to the matching "end if", or a
// second "else" of the same block. Lines are compared by their first letters
// only, as written, so any line beginning with "if" opens a nested block.
void LineHandler::blockSkip(Call& c) {
    int64_t depth = 1;
    bool closedByEnd = false;
    while (c.index < c.last && depth > 0) {
        ++c.index;
        const std::string_view line = CaseMapping::trim(c.lines[static_cast<size_t>(c.index)]);
        if (startsWith(line, "if")) {
            ++depth;
        } else if (startsWith(line, "else")) {
            if (depth == 1) depth = 0;
        } else if (startsWith(line, "end if")) {
            --depth;
            closedByEnd = depth == 0;
        }
        yieldPoint();
    }
    if (closedByEnd && !c.ifStack.empty()) c.ifStack.pop_back();
}

// Passes over a loop whose condition is false, to its matching "end while".
void LineHandler::loopSkip(Call& c) {
    int64_t depth = 1;
    while (c.index < c.last && depth > 0) {
        ++c.index;
        const std::string_view line = CaseMapping::trim(c.lines[static_cast<size_t>(c.index)]);
        if (startsWith(line, "while")) {
            ++depth;
        } else if (startsWith(line, "end while")) {
            --depth;
        }
        yieldPoint();
    }
}

void LineHandler::cmdIf(Call& c) {
    if (!condition(c, true)) blockSkip(c);
}

void LineHandler::cmdElse(Call& c) {
    if (c.ifStack.empty()) {
        writeError(c, " Error : End not possible here");
        return;
    }
    blockSkip(c);
}

void LineHandler::cmdEnd(Call& c) {
    // Trailing blanks can only be what a cut comment left: they do not count.
    const std::string_view line = ScriptLine::withoutTrailingBlanks(c.line);
    if (line == "end while" && !c.whileStack.empty()) {
        c.index = c.whileStack.back() - 1;
        c.whileStack.pop_back();
    } else if (line == "end if") {
        if (c.ifStack.empty()) {
            writeError(c, " Error : Endif not possible here");
        } else {
            c.ifStack.pop_back();
        }
    } else if (line == "end transaction") {
        endTransaction(c);
    } else {
        writeError(c, " Error : End not possible here");
    }
}

void LineHandler::cmdWhile(Call& c) {
    if (condition(c, false)) {
        c.whileStack.push_back(c.index);
    } else {
        loopSkip(c);
    }
}

}  // namespace vornic
