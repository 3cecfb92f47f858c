// Whole expressions through compiler, stack machine and built-ins.
#include <gtest/gtest.h>

#include <string>

#include "expression/Errors.h"
#include "expression/XPEvaluator.h"

namespace vornic {
namespace {

TEST(Evaluator, CompiledExpressions) {
    struct Case {
        const char* expression;
        const char* result;
    };
    const TextDict row = {{"a", "55"}, {"d", "asdf"}};
    // The last step shows the result as a number where it reads as one: "0" . "5" joins to "05"
    // and displays as 5. A sum inside a concatenation keeps its long form. The word true is no
    // literal but a name that the row lacks, hence 0.
    const Case cases[] = {
        {"stackcount()", "0"},
        {"1 + 1 . \"x\"", "2.00000000000000e+0x"},
        {"\"0\" . \"5\"", "5"},
        {"a > 5 and a < 100", "1"},
        {"a > 5 and a > 100", "0"},
        {"a < 5 or a = 55", "1"},
        {"0 and 1/0", "0"},  // the right side is skipped
        {"1 or 1/0", "1"},
        {"true", "0"},
    };
    for (const Case& c : cases) {
        XPEvaluator ev;
        ev.compile(c.expression);
        EXPECT_EQ(ev.Evaluate(&row, nullptr), c.result) << c.expression;
    }
}

}  // namespace
}  // namespace vornic

namespace vornic {
namespace {

// A user function that pushes a fixed text, to see which table entry runs.
class FixedFunction : public XPFunction {
public:
    // Arity 0 lets the tests call it with empty parentheses; the label must include the leading
    // colon.
    FixedFunction(std::string label, std::string value) : XPFunction(std::move(label), 0), value_(std::move(value)) {}

protected:
    void pRun(XPStack& stack) const override { stack.push_back(value_); }

private:
    std::string value_;
};

TEST(FunctionTable, BuiltinsInTheirFixedOrderThenUserFunctions) {
    XPEvaluator plain;
    const auto table = plain.functions();
    // Fatal on a mismatch, because the lines below index into the table.
    ASSERT_EQ(table.size(), 54u);
    EXPECT_EQ(table.front()->label, ":neg");
    EXPECT_EQ(table[4]->label, ":idiv");
    EXPECT_EQ(table.back()->label, ":format");
    EXPECT_EQ(plain.expectedreturn, 1);

    FunctionDict dict;
    dict.set("f", std::make_shared<FixedFunction>(":f", "from f"));
    dict.set("g", std::make_shared<FixedFunction>(":g", "from g"));
    XPEvaluator withUser(&dict);
    const auto extended = withUser.functions();
    // The 54 built-ins take positions 0 to 53, so the first user function lands at 54.
    ASSERT_EQ(extended.size(), 56u);
    EXPECT_EQ(extended[54]->label, ":f");
    EXPECT_EQ(extended[55]->label, ":g");
    // A null dictionary is allowed and adds nothing.
    EXPECT_EQ(XPEvaluator(nullptr).functions().size(), 54u);
}

TEST(FunctionTable, BuiltinsShadowUserFunctionsAndLaterAdditionsAreUnseen) {
    FunctionDict dict;
    dict.set("max", std::make_shared<FixedFunction>(":max", "user max"));
    XPEvaluator ev(&dict);
    // Set after the evaluator was constructed, so its table does not contain this entry.
    dict.set("late", std::make_shared<FixedFunction>(":late", "late"));
    ev.compile("max(1,2)");
    // The built-in gives 2; had the user entry won, the text "user max" would come back.
    EXPECT_EQ(ev.Evaluate(), "2");
    ev.compile("late()");
    // An unknown function is no compile error: the compile above passes, and only running the
    // program raises.
    EXPECT_THROW(ev.Evaluate(), XPError);
}

TEST(SelfTest, PassesOnADefaultEvaluator) {
    XPEvaluator ev;
    EXPECT_NO_THROW(ev.UnitTest());
    EXPECT_NO_THROW(ev.UnitTest());  // running it again gives the same outcome
}

}  // namespace
}  // namespace vornic
