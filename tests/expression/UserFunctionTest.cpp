// User functions: the programs the compiler builds, its errors, calls and
// their name resolution, which functions a body can see, and the bounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "expression/Errors.h"
#include "expression/XPCompiledFunction.h"
#include "expression/XPEvaluator.h"

namespace vornic {
namespace {

// No line feed follows the last line, so the number of lines in the body equals the number of
// entries.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string body;
    for (size_t i = 0; i < lines.size(); ++i) body += (i > 0 ? "\n" : "") + lines[i];
    return body;
}

// Joins the compiled tokens with blanks, so a whole program can be compared with one string and a
// failure shows it in full.
std::string joinProgram(const std::vector<std::string>& program) {
    std::string out;
    for (size_t i = 0; i < program.size(); ++i) out += (i > 0 ? " " : "") + program[i];
    return out;
}

// Defines a function as the interpreter does: compiled against the
// functions defined so far, filed under its name afterwards.
std::shared_ptr<XPCompiledFunction> define(FunctionDict& dict, const std::string& name,
                                           const std::vector<std::string>& lines, int64_t offset = 0) {
    // The offset is the number of script lines before the function, so its header gets the label
    // offset + 1. The function is filed only after the constructor is done, so a body calling its
    // own name cannot find itself.
    auto fn = std::make_shared<XPCompiledFunction>(name, joinLines(lines), offset, false, &dict);
    dict.set(name, fn);
    return fn;
}

// compile has to come before Evaluate, which runs the compiled program and returns its result as
// text.
std::string evaluate(const FunctionDict& dict, const std::string& expression) {
    XPEvaluator ev(&dict);
    ev.compile(expression);
    return ev.Evaluate();
}

// For n = 4, r runs through 1, 4, 12 and 24 while i falls from 4 to 1, where the loop ends.
const std::vector<std::string> kFact = {"function fact(n)", "set r = 1",         "set i = n",
                                        "while i > 1",      "set r = r * i",     "set i = i - 1",
                                        "end while",        "set result = r",    "end function"};

// Programs are in postfix order, each source line opened by its "#" label. With offset 9 the
// header is #10 and the "while" is #13. ":gotoifn" jumps when its condition is false, here to 17,
// the line after "end while", and "end while" at #16 jumps back to 13 to test again.
TEST(UserFunctionCompiler, WorkedExamples) {
    FunctionDict dict;
    const auto fact = define(dict, "fact", kFact, 9);
    EXPECT_EQ(joinProgram(fact->compiledlines),
              "#10 #11 1 /r :set #12 n /i :set #13 i 1 :gtn 17 :gotoifn #14 r i :mul /r :set "
              "#15 i 1 :sub /i :set #16 13 :goto #17 r /result :set #18 result");
    EXPECT_EQ(fact->arity, 1);
    EXPECT_EQ(evaluate(dict, "fact(4)"), "24");

    // With offset 19 the "if" is #21. Its false jump goes to 24, one line past the "else" at #23,
    // because that line holds the jump to 25 that ends the true branch. Going to 23 would skip the
    // else branch as well.
    const auto sgn = define(dict, "sgn",
                            {"function sgn(x)", "if x < 0", "set result = 0", "else", "set result = x", "end if",
                             "end function"},
                            19);
    EXPECT_EQ(joinProgram(sgn->compiledlines),
              "#20 #21 x 0 :ltn 24 :gotoifn #22 0 /result :set #23 25 :goto #24 x /result :set #25 #26 result");
    EXPECT_EQ(evaluate(dict, "sgn(0 - 3)"), "0");
    EXPECT_EQ(evaluate(dict, "sgn(7)"), "7");
}

// An aggregate body has no header, so its first line is #1. The compiler puts a loop around it:
// while the stack holds values, one is taken into elem and the body runs. aggregatorfirstrun is 1
// for the first value and 0 afterwards, which lets the body set its start value once. The labels
// 190000 and 190001 mark the loop's test and its exit.
TEST(UserFunctionCompiler, AggregateBodyIsWrappedInTheValueLoop) {
    const XPCompiledFunction body("total", "if aggregatorfirstrun = 1\nset result = 0\nend if\nset result = result + elem",
                                  0, true, nullptr);
    EXPECT_EQ(body.arity, 0);
    EXPECT_EQ(joinProgram(body.compiledlines),
              "1 /aggregatorfirstrun :set #190000 :stackcount 190001 :gotoifn /elem :set "
              "#1 aggregatorfirstrun 1 :eqn 3 :gotoifn #2 0 /result :set #3 "
              "#4 result elem :add /result :set "
              "0 /aggregatorfirstrun :set 190000 :goto #190001 result");
    std::vector<std::string> values = {"4", "-10", "2.5"};
    // The sum is 4 - 10 + 2.5 = -3.5. The run takes the values out of the caller's vector, which
    // is empty afterwards.
    EXPECT_EQ(body.DoRunAggregator(values), "-3.5");
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(body.DoRunAggregator(values), "0");  // no value: the body never runs
}

// args() lists the parameters from last to first, the order in which a call takes its arguments
// off the stack, where the last argument lies on top. Repeated names are kept and counted in the
// arity. A blank before "(" is accepted here, unlike in a call.
TEST(UserFunctionCompiler, Headers) {
    struct Case {
        const char* header;
        int64_t arity;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"function f(a, b, c)", 3, {"c", "b", "a"}},
        {"function f(x)", 1, {"x"}},
        {"function f()", 0, {}},
        {"function f( )", 0, {}},
        {"function f (a,b) // two", 2, {"b", "a"}},
        {"function f(a, a)", 2, {"a", "a"}},
    };
    for (const Case& c : cases) {
        const XPCompiledFunction fn("f", std::string(c.header) + "\nend function", 0, false, nullptr);
        EXPECT_EQ(fn.arity, c.arity) << c.header;
        EXPECT_EQ(fn.args(), c.args) << c.header;
    }
    // The label is the name with ":" in front and its case kept.
    EXPECT_EQ(XPCompiledFunction("MyFn", "function MyFn()", 0, false, nullptr).label, ":MyFn");
}

// All rows compile with offset 100, so the first line is #101. A missing end names the line that
// opened the innermost open block, and a second "else" names its "if", not its own line: with "if
// a" on #102 and an inner block already closed, the error says #102. Fields are split at single
// blanks, so "set  x = 1" has an empty field and "set x=1" has no "=".
TEST(UserFunctionCompiler, Errors) {
    struct Case {
        std::vector<std::string> lines;
        bool aggregate;
        const char* message;
        int64_t number;
    };
    const Case cases[] = {
        {{"function f()", "frob x"}, false, "Invalid instruction #102", 66},
        {{"function f()", "set x = 1", "function g()"}, false, "Invalid instruction #103", 66},
        {{"set result = 1", "function g()"}, true, "Invalid instruction #102", 66},
        {{"function f()"}, true, "Invalid instruction #101", 66},
        {{"function f"}, false, "Missing paranthesis in function definition #101", 66},
        {{"function f(a"}, false, "Missing paranthesis in function definition #101", 66},
        {{"function f()", "set  x = 1"}, false, "Set empty field #102", 321},
        {{"function f()", "set"}, false, "Set empty field #102", 321},
        {{"function f()", "set x=1"}, false, "Set missing =", 601},
        {{"function f()", "set x"}, false, "Set missing =", 601},
        {{"function f()", "if x", "else", "else", "end if"}, false, "Duplicate else #102", 801},
        {{"function f()", "if a", "if b", "else", "end if", "else", "else", "end if"}, false,
         "Duplicate else #102", 801},
        {{"function f()", "else"}, false, "Duplicate else #102", 801},
        {{"function f()", "end if"}, false, "Duplicate end #102", 801},
        {{"function f()", "end while"}, false, "Duplicate end #102", 801},
        {{"function f()", "end"}, false, "Duplicate end #102", 801},
        {{"function f()", "if x", "set y = 1", "end function"}, false, "Missing end if #102", 802},
        {{"function f()", "set y = 1", "if x"}, false, "Missing end if #103", 802},
        {{"function f()", "while x", "set y = 1", "end function"}, false, "Missing end while #102", 802},
        {{"set y = 1", "while x"}, true, "Missing end while #102", 802},
        {{"function f()", "if x", "while y", "end if", "end function"}, false, "Missing end while #103", 802},
    };
    for (const Case& c : cases) {
        try {
            // The constructor does the compiling, so building the object is the whole test and fn
            // is not used again.
            XPCompiledFunction fn("f", joinLines(c.lines), 100, c.aggregate, nullptr);
            ADD_FAILURE() << "no error for " << joinLines(c.lines);
        } catch (const XPError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << joinLines(c.lines);
            EXPECT_EQ(e.number(), c.number) << joinLines(c.lines);
        }
    }
    // Errors of the expression compiler pass through with their own number.
    try {
        XPCompiledFunction fn("f", "function f()\nset x = (1", 0, false, nullptr);
        ADD_FAILURE() << "no error for an open parenthesis";
    } catch (const XPError& e) {
        // Only the number is compared here, since the wording belongs to the expression compiler.
        EXPECT_EQ(e.number(), errnum::kCompileParenthesis);
    }
}

TEST(UserFunctionExecution, BodiesAndCalls) {
    struct Case {
        std::vector<std::string> body;  // between the header and "end function"
        const char* header;
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {{"set result = a - b"}, "function f(a, b)", "f(5, 2)", "3"},
        {{"set r = 1"}, "function f()", "f()", "0"},  // result never set
        {{"set result = \"abc\""}, "function f()", "f()", "abc"},
        {{"set result = 1 / 3"}, "function f()", "f()", "0.333333333"},
        {{"set n = n + 1", "set result = n"}, "function f(n)", "f(5)", "5"},  // a parameter stays
        {{"set result = a"}, "function f(a, a)", "f(1, 2)", "1"},  // the first argument wins
        {{"set x =", "set result = x"}, "function f()", "f()", "0"},
        {{"if x", "set result = 1", "end if"}, "function f()", "f()", "1"},  // "" is true here
        {{"if 1 - 1", "set result = 1", "end if"}, "function f()", "f()", "1"},  // so is 0e+0
        {{"if 1 > 2", "set result = 1", "else if 2 > 1", "set result = 2", "end if"}, "function f()", "f()",
         "2"},
        {{"if a > 0", "if a > 10", "set result = 2", "else", "set result = 1", "end if", "else",
          "set result = 0", "end if"},
         "function f(a)", "f(5)", "1"},
        {{"if a > 0 // positive", "set result = 1", "end if // done"}, "function f(a)", "f(5)", "1"},
        {{"set result = 1", "goto 5", "set result = 2", "// skipped", "", "set result = result + 10"},
         "function f()", "f()", "11"},
        // A comment after the target does not change it.
        {{"set result = 1", "goto 5 // skip", "set result = 2", "", "set result = result + 10"},
         "function f()", "f()", "11"},
        {{"set t = 6", "goto t", "set result = 1", "", "", "set result = 2"}, "function f()", "f()", "2"},
        {{"set result = a and b"}, "function f(a, b)", "f(1, 0)", "0"},
        {{"set result = a or b"}, "function f(a, b)", "f(0, 1)", "1"},
        // Too few arguments take values of the enclosing expression.
        {{"set result = a - b"}, "function f(a, b)", "7, f(1)", "6"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {c.header};
        lines.insert(lines.end(), c.body.begin(), c.body.end());
        lines.emplace_back("end function");
        // A new dictionary for each row, so that no f from an earlier row can be found by the next
        // one.
        FunctionDict dict;
        define(dict, "f", lines);
        EXPECT_EQ(evaluate(dict, c.call), c.expected) << joinLines(lines);
    }
}

// These definitions compile without an error; the faults show only when the function is called.
// self fails because it was not yet filed when its body was compiled.
TEST(UserFunctionExecution, RunTimeErrors) {
    FunctionDict dict;
    define(dict, "far", {"function far()", "goto 99", "end function"});
    define(dict, "self", {"function self(n)", "set result = self(n)", "end function"});
    define(dict, "two", {"function two()", "set x = 1, 2", "end function"});
    define(dict, "pair", {"function pair(a, b)", "set result = a", "end function"});
    // The target is taken as written: the second blank makes it " 3".
    define(dict, "wide", {"function wide()", "goto  3", "end function"});
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"far()", "Goto not defined #2"},
        {"wide()", "Goto not defined #2"},
        {"self(1)", "Function not defined #2"},
        {"two()", "Evaluate stack not consumed #1 #2 1 2 :comma /x :set #3 result #3"},
    };
    for (const Case& c : cases) {
        try {
            evaluate(dict, c.call);
            ADD_FAILURE() << "no error for " << c.call;
        } catch (const XPError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.call;
            EXPECT_EQ(e.number(), errnum::kEvaluate) << c.call;
        }
    }
    // Nothing stands before the call that could supply the second argument, so the stack runs
    // empty. With "7, f(1)" above, the same shortage was filled from the enclosing expression.
    EXPECT_THROW(evaluate(dict, "pair(1)"), OutOfBoundsError);
}

// A body keeps the functions that existed when it was compiled, so the order of the define calls
// is part of this test.
TEST(UserFunctionExecution, BodiesSeeOnlyEarlierFunctions) {
    FunctionDict dict;
    define(dict, "g", {"function g(x)", "set result = x + 1", "end function"});
    define(dict, "early", {"function early(x)", "set result = late(x)", "end function"});
    define(dict, "h", {"function h(x)", "set result = g(x) * 10", "end function"});
    define(dict, "late", {"function late(x)", "set result = x", "end function"});
    // g(1) is 2, and h multiplies it by 10.
    EXPECT_EQ(evaluate(dict, "h(1)"), "20");
    // late exists by now, but it was filed after early was compiled.
    EXPECT_THROW(evaluate(dict, "early(1)"), XPError);

    // Redefining g: h keeps the old one, a later function gets the new one,
    // and the new g calling g reaches the old one.
    define(dict, "g", {"function g(x)", "set result = g(x) + 100", "end function"});
    define(dict, "k", {"function k(x)", "set result = g(x)", "end function"});
    EXPECT_EQ(evaluate(dict, "h(1)"), "20");
    // The old g gives 1 + 1 = 2 and the new one adds 100.
    EXPECT_EQ(evaluate(dict, "k(1)"), "102");

    // A built-in of the same name is found first.
    define(dict, "sqrt", {"function sqrt(x)", "set result = 42", "end function"});
    EXPECT_EQ(evaluate(dict, "sqrt(16)"), "4");
}

// f(k) needs k + 1 nested calls. The function numbered one below the bound uses exactly the
// allowed depth and returns its own number; the one at the bound goes a level too deep.
TEST(UserFunctionExecution, NestingIsBounded) {
    // f0(x) = x, fk(x) = f(k-1)(x) + 1: a chain of calls one level per function.
    FunctionDict dict;
    define(dict, "f0", {"function f0(x)", "set result = x", "end function"});
    const int top = XPCompiledFunction::kMaxCallDepth;
    for (int k = 1; k <= top; ++k) {
        const std::string name = std::string("f").append(std::to_string(k));
        const std::string body = std::string("set result = f").append(std::to_string(k - 1)).append("(x) + 1");
        // The functions must be defined in rising order, because a body can call only those filed
        // before it.
        define(dict, name, {"function " + name + "(x)", body, "end function"});
    }
    EXPECT_EQ(evaluate(dict, std::string("f").append(std::to_string(top - 1)).append("(0)")), std::to_string(top - 1));
    try {
        evaluate(dict, "f" + std::to_string(top) + "(0)");
        ADD_FAILURE() << "no error past the bound";
    } catch (const XPError& e) {
        EXPECT_EQ(e.number(), errnum::kTooLarge);
        // The innermost call, f0, is the one refused. The 256 is written out, so a change of
        // kMaxCallDepth needs a change here too.
        EXPECT_EQ(std::string(e.what()), "Function calls nested too deeply (more than 256) at :f0");
    }
    EXPECT_EQ(evaluate(dict, "f3(0)"), "3");  // the count recovers after the error
}

TEST(UserFunctionExecution, LabelsThatCollideAreRefused) {
    // A function at script line 50000 whose and-label would also be 50000.
    try {
        // The offset 49999 puts the header at #50000. Jumps name their target by label, so with
        // two equal labels the target would be unclear; the constructor refuses the function
        // before it can run.
        XPCompiledFunction fn("f", "function f(a, b)\nset result = a and b\nend function", 49999, false, nullptr);
        ADD_FAILURE() << "no error for colliding labels";
    } catch (const XPError& e) {
        EXPECT_EQ(std::string(e.what()), "Label used twice in function f: #50000");
    }
}

// Both threads run the same compiled fact from one dictionary, which is filled before they start
// and not changed while they run. Each has its own evaluator and result vector, so there is no
// lock.
TEST(UserFunctionExecution, ConcurrentCallsKeepTheirOwnStacks) {
    FunctionDict dict;
    define(dict, "fact", kFact);
    auto worker = [&dict](std::vector<std::string>* results) {
        XPEvaluator ev(&dict);
        // Compiled once and evaluated 500 times, which also checks that a run leaves nothing
        // behind for the next.
        ev.compile("fact(6)");
        for (int i = 0; i < 500; ++i) results->push_back(ev.Evaluate());
    };
    std::vector<std::string> a;
    std::vector<std::string> b;
    std::thread ta(worker, &a);
    std::thread tb(worker, &b);
    // Both threads must have ended before the vectors are read below.
    ta.join();
    tb.join();
    for (const auto* results : {&a, &b}) {
        ASSERT_EQ(results->size(), 500u);
        // 6! = 720; a stack shared between the threads could show up as another number or as an
        // error.
        for (const std::string& r : *results) EXPECT_EQ(r, "720");
    }
}

}  // namespace
}  // namespace vornic
