// XPEvaluator::UnitTest: 40 fixed expressions with the program each must
// compile to and the result it must give over a fixed row. The application
// runs it at every start.
#include <array>
#include <string>

#include "base/RunControl.h"
#include "XPEvaluator.h"

namespace vornic {

namespace {

// Both expectations are compared as exact text. In program, operands stand before their operator,
// operators carry ":" and quoted literals "$".
struct SelfTestCase {
    const char* expression;
    const char* program;
    const char* result;
};

// Cases 14/15 and 20/27 repeat on purpose: the table is fixed as it stands.
constexpr std::array<SelfTestCase, 40> kCases = {{
    {"a+b", "a b :add", "76"},
    {"5+10", "5 10 :add", "15"},
    {"5*10", "5 10 :mul", "50"},
    {"5/10", "5 10 :div", "0.5"},
    {"2 + 4 +10", "2 4 :add 10 :add", "16"},
    {"2 - 4 +10", "2 4 :sub 10 :add", "8"},
    {"2 + 4 -10", "2 4 :add 10 :sub", "-4"},
    {"2 + 4 * 10", "2 4 10 :mul :add", "42"},
    {"-5 +10", "5 :neg 10 :add", "5"},
    {"5 * -10", "5 10 :neg :mul", "-50"},
    {"5 +-10", "5 10 :neg :add", "-5"},
    {"2 * 4 +10", "2 4 :mul 10 :add", "18"},
    {"2 * (4 +10)", "2 4 10 :add :mul", "28"},
    {"a/c", "a c :div", "0.55"},
    {"a/c", "a c :div", "0.55"},
    {"d+e", "d e :add", "0"},
    {"d.e", "d e :concat", "asdfjkl\xC3\xB6"},
    {"sqrt(16)", "16 :sqrt", "4"},
    {"pow(2,3)", "2 3 :comma :pow", "8"},
    {"pow(3+1,3)", "3 1 :add 3 :comma :pow", "64"},
    {"replace(d.e,\"sd\",\"sbb\")", "d e :concat $sd :comma $sbb :comma :replace",
     "asbbfjkl\xC3\xB6"},
    {"100 * (5+pow(3+1,3)) / 10000", "100 5 3 1 :add 3 :comma :pow :add :mul 10000 :div", "0.69"},
    {" \"lorem ipsum\" . \"RRR\" ", "$lorem ipsum $RRR :concat", "lorem ipsumRRR"},
    {"sqrt(5+4)", "5 4 :add :sqrt", "3"},
    {"sqrt(5 + 4)", "5 4 :add :sqrt", "3"},
    {"2 * (3 + 4)", "2 3 4 :add :mul", "14"},
    {"pow(3+1,3)", "3 1 :add 3 :comma :pow", "64"},
    {"(67 + 45 - 66 + 2)", "67 45 :add 66 :sub 2 :add", "48"},
    {"(67 + 2 * 3 - 67 + 2/1 - 7)", "67 2 3 :mul :add 67 :sub 2 1 :div :add 7 :sub", "1"},
    {"(2) + (17*2-30) * (5)+2 - (8/2)*4",
     "2 17 2 :mul 30 :sub 5 :mul :add 2 :add 8 2 :div 4 :mul :sub", "8"},
    {"(((((5)))))", "5", "5"},
    {"((((2)) + 4))*((5))", "2 4 :add 5 :mul", "30"},
    {"550 > 100", "550 100 :gtn", "1"},
    {"a*b > c", "a b :mul c :gtn", "1"},
    {"a*d > c", "a d :mul c :gtn", "0"},
    {"d < e", "d e :ltn", "0"},
    {"d << e", "d e :lts", "1"},
    {"-(5)", "5 :neg", "-5"},
    {"d regex \"s.f\" ", "d $s.f :regex", "1"},
    {"d regex \"s..f\"", "d $s..f :regex", "0"},
}};

}  // namespace

// Compiles each case into this object, compares the program text, then evaluates what was just
// compiled. The first mismatch throws, with number 41 for the program and 42 for the result.
// Whatever the object had compiled before is replaced; after a full pass it holds the last case's
// program.
void XPEvaluator::UnitTest() {
    // The expected results depend on these values: a/c is 55/100, so "0.55", and a*b > c compares
    // 1155 with 100. A change here needs the table changed with it.
    const TextDict row = {{"a", "55"}, {"b", "21"}, {"c", "100"}, {"d", "asdf"}, {"e", "jkl\xC3\xB6"}};
    for (const SelfTestCase& test : kCases) {
        std::string program;
        try {
            compile(test.expression);
            program = programText();
        } catch (const XPError& e) {
            // No expected program starts with "ERROR: ", so a compile error surfaces below as
            // number 41. Exceptions of types other than XPError pass straight through.
            program = std::string("ERROR: ") + e.what();
            setRpn({});
        }
        // Checking the program as well as the result catches a wrong grouping that happens to give
        // the right value: "2 + 4 * 10" must multiply before it adds.
        if (program != test.program) throw XPError("Unit Test compilation failed", 41);

        std::string result;
        try {
            result = Evaluate(&row, nullptr);
        } catch (const XPError& e) {
            // As above, this text matches no expected result, so the failure is reported as number
            // 42.
            result = std::string("ERROR: ") + e.what();
        }
        // The number's written form counts too: 5/10 must read "0.5", not "0.50".
        if (result != test.result) throw XPError("Unit Test evaluation failed", 42);
        yieldPoint();
    }
}

}  // namespace vornic
