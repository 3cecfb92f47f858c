// The compiler: postfix programs, negation, calls, short-circuit labels and
// the parenthesis errors.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "expression/Errors.h"
#include "expression/XPEvaluator.h"

namespace vornic {
namespace {

// Uses a fresh evaluator for each call, so labels start at 50000 in every case. On one shared
// evaluator the numbers would run on, and the expected texts would depend on the order of the
// cases.
std::string programOf(std::string_view expression) {
    XPEvaluator ev;
    ev.compile(expression);
    return ev.programText();
}

TEST(Compiler, Programs) {
    struct Case {
        const char* expression;
        const char* program;
    };
    // In the program text a function carries a colon, a quoted text a dollar sign and a jump
    // target a hash. In "2 + 4 * 10" the product binds tighter, so :mul comes out before :add. For
    // "and" and "or" the label and the left jump stand between the two operands, so the left side
    // can decide before the right side runs. A blank before the parenthesis, as in "f (x)", leaves
    // f a plain operand instead of a call.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"2 + 4 * 10", "2 4 10 :mul :add"},
        {"2 - 4 +10", "2 4 :sub 10 :add"},
        {"2 * (4 +10)", "2 4 10 :add :mul"},
        {"5 * -10", "5 10 :neg :mul"},
        {"-5 +10", "5 :neg 10 :add"},
        {"(1)-2", "1 2 :sub"},
        {"+5", "5 :add"},
        {"7 div 2", "7 2 :idiv"},
        {"7/2", "7 2 :div"},
        {"7 mod 2", "7 2 :mod"},
        {"not a = b", "a :not b :eqn"},
        {"a = b == c", "a b :eqn c :eqs"},
        {"not not 1", ":not 1 :not"},
        {"not -1", ":not 1 :neg"},
        {"- -5", ":neg 5 :neg"},
        {"(((((5)))))", "5"},
        {"rnd()", ":rnd"},
        {"pow(2,3)", "2 3 :comma :pow"},
        {"1,2", "1 2 :comma"},
        {"a,,b", "a $ :comma b :comma"},
        {"f (x)", "f x"},
        {"and(1,0)", "1 0 :comma :and"},
        {"comma(1,2)", "1 2 :comma :comma"},
        {"x^ + 1", "x^ 1 :add"},
        {"true or false", "true 50000 :orleft false :orright #50000"},
        {"a xor b", "a b :xor"},
        {"a . b . c", "a b :concat c :concat"},
        {"a regex \"x\"", "a $x :regex"},
        {"d << e", "d e :lts"},
        {"-(5)", "5 :neg"},
        {"f(-1)", "1 :neg :f"},
        {"orrightmost(x)", "x :orrightmost"},
        {"andright(x) and 1", "x :andright 50000 :andleft 1 :andright #50000"},
    };
    for (const Case& c : cases) EXPECT_EQ(programOf(c.expression), c.program) << c.expression;
}

TEST(Compiler, AndOrGroupsNestWithDistinctLabels) {
    XPEvaluator ev;
    // The inner "and" takes 50000 and the "or" around it 50001. Each number appears before its
    // left jump and again in the # mark that ends the group, and both must agree for the jump to
    // find its target.
    ev.compile("a and b or c");
    EXPECT_EQ(ev.programText(), "a 50000 :andleft b :andright #50000 50001 :orleft c :orright #50001");
    // Labels stay distinct across compiles on one evaluator (user functions
    // concatenate the programs of several lines).
    ev.compile("x and y");
    EXPECT_EQ(ev.programText(), "x 50002 :andleft y :andright #50002");
}

TEST(Compiler, LabelRangeRunsOutWithAnError) {
    XPEvaluator ev;
    std::string many = "1";
    for (int i = 0; i < 1000; ++i) many += " and 1";
    // These compiles stand outside EXPECT_THROW, so the range has to last for 30 rounds of 1000
    // "and" on this one evaluator and run out within the next 1001.
    for (int round = 0; round < 30; ++round) ev.compile(many);
    EXPECT_THROW(ev.compile(many + " and 1"), XPError);
}

TEST(Compiler, ParenthesisErrors) {
    struct Case {
        const char* expression;
        const char* message;
    };
    // The message ends with the program written so far. A stray ")" first flushes the waiting
    // operators, so "1+2)" shows :add; at a missing ")" they are still held back, so "1*(2+3"
    // shows only 1 2 3. In "f(g(1)" the inner call is closed and :g is already out.
    const Case cases[] = {
        {")", "Compile missing open paranthesis "},
        {"1+2)", "Compile missing open paranthesis 1 2 :add"},
        {"a and b)", "Compile missing open paranthesis a 50000 :andleft b :andright#50000"},
        {"(a or b", "Compile missing close paranthesis a 50000 :orleft b"},
        {"(a or b) and (c",
         "Compile missing close paranthesis a 50000 :orleft b :orright#50000 50001 :andleft c"},
        {"1+(2", "Compile missing close paranthesis 1 2"},
        {"sqrt(5", "Compile missing close paranthesis 5"},
        {"1*(2+3", "Compile missing close paranthesis 1 2 3"},
        {"f(g(1)", "Compile missing close paranthesis 1 :g"},
    };
    for (const Case& c : cases) {
        XPEvaluator ev;
        try {
            ev.compile(c.expression);
            ADD_FAILURE() << "no error for " << c.expression;
        } catch (const XPError& e) {
            EXPECT_EQ(e.number(), 21) << c.expression;
            EXPECT_EQ(std::string(e.what()), c.message) << c.expression;
        }
    }
}

TEST(Compiler, TokenizerErrorsPassThroughAndLeaveAnEmptyProgram) {
    XPEvaluator ev;
    ev.compile("1 + 2");
    try {
        ev.compile("a =");
        ADD_FAILURE();
    } catch (const XPError& e) {
        EXPECT_EQ(e.number(), 11);
    }
    // The new source is kept although its compile failed, but the program of "1 + 2" must be gone,
    // or a later evaluation would run the previous expression.
    EXPECT_EQ(ev.source(), "a =");
    EXPECT_TRUE(ev.rpn().empty());
}

TEST(OperatorTable, HasTheTwentySixRows) {
    XPEvaluator ev;
    ASSERT_EQ(ev.operators().size(), 26u);
    EXPECT_EQ(ev.operators().front().label, "-u");
    EXPECT_EQ(ev.operators().front().functionlabel, ":neg");
    EXPECT_EQ(ev.operators().back().label, ",");
    EXPECT_EQ(ev.operators().back().functionlabel, ":comma");
    // A set drops duplicates, so 26 entries here mean that no two rows share a label.
    std::set<std::string> labels;
    for (const auto& row : ev.operators()) labels.insert(row.label);
    EXPECT_EQ(labels.size(), 26u);
}

}  // namespace
}  // namespace vornic
