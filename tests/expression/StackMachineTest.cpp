// The stack machine: name lookup, literals, control instructions, jumps,
// the stack-not-consumed rule and the failures of a run.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <type_traits>
#include <string>
#include <vector>

#include "expression/Errors.h"
#include "base/RunControl.h"
#include "expression/XPEvaluator.h"

namespace vornic {
namespace {

// Feeds small programs, written as blank-separated instructions, to the stack machine and checks
// the shown result, the error text and the entries left on the stack. Most tests go through run,
// which splits the text, hands the tokens to setRpn without compiling them and gathers the outcome
// in a RunResult. Tests that need two runs on one evaluator, the call form of the compiler or a
// second thread drive XPEvaluator themselves.
std::vector<std::string> split(const std::string& program) {
    std::vector<std::string> out;
    std::istringstream in(program);
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// A failed run leaves result empty, as does the empty program, so only error tells the two apart.
struct RunResult {
    std::string result;
    std::string error;  // the message, or empty
    std::vector<std::string> stack;
};

// Each call builds its own evaluator, so no variable or stack entry passes from one case to the
// next. Only ScriptError becomes text; another exception escapes and fails the test.
RunResult run(const std::string& program, const TextDict& row = {}, int64_t expected = 1,
        const TextDict* globals = nullptr) {
    XPEvaluator ev;
    ev.setRpn(split(program));
    ev.expectedreturn = expected;
    RunResult r;
    try {
        r.result = ev.Evaluate(&row, globals);
    } catch (const ScriptError& e) {
        r.error = e.what();
    }
    // Copied after the try block, so the entries are also kept when the run fails.
    r.stack = ev.stack;
    return r;
}

TEST(StackMachine, ResultsOfPrograms) {
    struct Case {
        const char* program;
        const char* result;
    };
    // p names x, so "p^" takes two lookups: p gives "x", then x gives "abc". After "$y /p :set"
    // the own p is found first, and y gives "7".
    const TextDict row = {{"x", "abc"}, {"y", "7"}, {"p", "x"}};
    // With one value expected, a jump case also proves what was skipped: "$ 7 :gotoif 1 #7 2"
    // shows 2 only because the empty condition jumps over the 1; otherwise two entries would
    // remain and the run would fail.
    const Case cases[] = {
        {"", ""},
        {"$", "0"},
        {"nothing", "0"},
        {"x", "abc"},
        {"0.0", "0"},
        {"007", "7"},
        {"-3", "0"},  // a negative number token pushes the empty text
        {":stackcount", "0"},
        {"1 2 :add", "3"},
        {"0 7 :andleft 1 :andright #7", "0"},
        {"5 7 :andleft 3 :andright #7", "1"},
        {"5 7 :orleft 0 :orright #7", "1"},
        {"0 7 :orleft 0 :orright #7", "0"},
        {"$ 7 :gotoif 1 #7 2", "2"},
        {"7 :goto 1 #7 2", "2"},
        {"$y /p :set p^", "7"},
        {"p^", "abc"},  // the row holds p = x, and x = abc
        {"q^", "0"},    // nothing holds q: the name keeps its "^"
        {"1 #3 #3", "1"},
        {"5 /v :set v", "5"},
        {"$abc 1 :pop", "abc"},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.program, row);
        EXPECT_EQ(r.error, "") << c.program;
        EXPECT_EQ(r.result, c.result) << c.program;
    }
}

// In the second program n^ finds the own n = "x", but x itself is then looked up as a plain name,
// so the row's 1 wins over the own 9.
TEST(StackMachine, RowGoesBeforeOwnVariablesForPlainNames) {
    EXPECT_EQ(run("2 /x :set x", {{"x", "1"}}).result, "1");
    // Indirect names look at the own variables first.
    EXPECT_EQ(run("$x /n :set 9 /x :set n^", {{"x", "1"}}).result, "1");
    EXPECT_EQ(run("$z /n :set 9 /z :set n^", {}).result, "9");
}

TEST(StackMachine, GlobalsComeLast) {
    const TextDict globals = {{"g", "42"}, {"x", "global"}};
    EXPECT_EQ(run("g", {}, 1, &globals).result, "42");
    EXPECT_EQ(run("x", {{"x", "row"}}, 1, &globals).result, "row");
}

// The result is the bottom entry, not the top: "1 2" with two expected shows 1.
TEST(StackMachine, ExpectedReturnAndTheStackLeftBehind) {
    const RunResult one = run("1 2");
    EXPECT_EQ(one.error, "Evaluate stack not consumed 1 2 ");
    const RunResult two = run("1 2", {}, 2);
    EXPECT_EQ(two.result, "1");
    EXPECT_EQ(two.stack, (std::vector<std::string>{"1", "2"}));
    const RunResult three = run("1 2 :comma 3 :comma", {}, 3);
    EXPECT_EQ(three.result, "1");
    EXPECT_EQ(three.stack, (std::vector<std::string>{"1", "2", "3"}));
    // The stack keeps its entries unformatted.
    const RunResult sum = run("1 2 :add");
    EXPECT_EQ(sum.stack, (std::vector<std::string>{"3.00000000000000e+0"}));
}

TEST(StackMachine, ErrorsOfTheRun) {
    struct Case {
        const char* program;
        const char* error;
    };
    // Messages end with the last label passed, or nothing after the blank. In the :gotoifn case
    // the empty condition does not jump, so 1 and 2 both remain; the message holds the whole
    // program and then "#7".
    const Case cases[] = {
        {"9 :goto", "Goto not defined "},
        {"#3 9 :goto", "Goto not defined #3"},
        {":foo", "Function not defined "},
        {"#1 :foo", "Function not defined #1"},
        {"1 :init", "Illegal instruction init "},
        {"$ 7 :gotoifn 1 #7 2", "Evaluate stack not consumed $ 7 :gotoifn 1 #7 2 #7"},
        {"1 :pop", "Evaluation stack empty"},
        {":pop", "Evaluation stack empty"},
        {"1 /v :set", "Evaluation stack empty"},
        {":andleft", "Evaluation stack empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.program).error, c.error) << c.program;
}

// Both programs set the flag aggregatorfirstrun themselves: with 1, :init stores 5; with 0, acc
// keeps its 3.
TEST(StackMachine, InitStoresOnlyOnTheFirstRun) {
    EXPECT_EQ(run("1 /aggregatorfirstrun :set 5 /acc :init acc").result, "5");
    EXPECT_EQ(run("0 /aggregatorfirstrun :set 3 /acc :set 5 /acc :init acc").result, "3");
}

TEST(StackMachine, JumpGoesToTheFirstLabelOfThatText) {
    // The second #7 is never reached by the jump.
    EXPECT_EQ(run("7 :goto 1 #7 2 :pop 3 #7", {}, 1).result, "3");
}

// The first run stores v = 5 and only then fails, as :pop has emptied the stack. The second run
// must still show "0", so a failed run leaves no variables behind either.
TEST(StackMachine, RunsDoNotShareOwnVariables) {
    XPEvaluator ev;
    ev.setRpn(split("v 5 /v :set :pop"));
    ev.expectedreturn = 1;
    EXPECT_THROW(ev.Evaluate(), OutOfBoundsError);
    ev.setRpn(split("v"));
    EXPECT_EQ(ev.Evaluate(), "0");
}

TEST(StackMachine, CallFormReachesControlInstructions) {
    XPEvaluator ev;
    ev.compile("set(5)");
    EXPECT_THROW(ev.Evaluate(), OutOfBoundsError);
    ev.compile("init(1)");
    try {
        ev.Evaluate();
        ADD_FAILURE();
    } catch (const XPError& e) {
        EXPECT_EQ(std::string(e.what()), "Illegal instruction init ");
        EXPECT_EQ(e.number(), 31);
    }
}

// A program that loops for ever is ended by the stop flag of its run, and the
// stop is no std::exception that an error handler could swallow.
TEST(StackMachine, EndlessLoopStopsWhenTheRunIsStopped) {
    static_assert(!std::is_base_of_v<std::exception, RunStopped>);
    std::atomic<bool> stop{false};
    XPEvaluator ev;
    ev.setRpn(split("#1 1 :goto"));
    bool stopped = false;
    // The flag may be raised before or during the loop; both must end it. The exception has to be
    // caught inside the worker, since one leaving a thread's function terminates the process. The
    // plain bool is read only after join.
    std::thread worker([&] {
        StopFlagScope scope(stop);
        try {
            ev.Evaluate();
        } catch (const RunStopped&) {
            stopped = true;
        }
    });
    stop = true;
    worker.join();
    EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace vornic
