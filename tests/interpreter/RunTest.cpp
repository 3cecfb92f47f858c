// Whole scripts run through LineHandler: the output, the recorded error
// lines and the relation stack they leave, one table row per behaviour.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "InterpreterTestSupport.h"

namespace vornic::test {
namespace {

// The stack, bottom first: "columns:row;row" per relation, joined by " / ".
std::string dumpStack(const LineHandler& lh) {
    // Doubles as the "first relation" test of the loop below: a relation adds at least its colon,
    // so the text is empty only before the first one. That holds even for a relation without
    // columns: "relation a , b ,c" then "relation" dumps as "a,b,c: / :".
    std::string out;
    for (const Relation& r : lh.stack) {
        if (!out.empty()) out += " / ";
        for (size_t i = 0; i < r.header->size(); ++i) out += (i ? "," : "") + (*r.header)[i];
        // Written even when there are no rows, so an empty relation ("a:") differs from an empty
        // stack ("").
        out += ":";
        // A flag of its own is needed here, since the text already holds the header and cannot
        // show whether a row came before.
        bool firstRow = true;
        // Rows come in the order the relation holds them, so an expected stack pins row order as
        // well as content.
        for (const TupleRef& row : r.tuples) {
            if (!firstRow) out += ";";
            firstRow = false;
            // The header's size bounds the loop, and the value is looked up through that header
            // rather than by counting the row's own fields.
            for (size_t i = 0; i < r.header->size(); ++i) {
                if (i) out += ",";
                // Values go in raw. A value with a comma, a semicolon or " / " in it would read
                // like a separator, so keep such values out of the expected stacks. A single row
                // whose one value is empty adds nothing, and dumps like a relation without rows.
                out += row->ValueIn(*r.header, i);
            }
        }
    }
    return out;
}

// An aggregate filled by position, so the order of the fields is part of every table below. A new
// field belongs at the end with a default, as the stack has, or the rows must all change.
struct ScriptCase {
    // Becomes the last part of the gtest name, so it must be unique within its table and made of
    // letters and digits. Two tables may share one, as "MissingEnd" does, because the suite's
    // prefix keeps them apart.
    const char* name;
    std::string script;
    // The whole output, with error and warning texts in the place where they arose between the
    // echoed lines.
    std::string result;
    // Zero-based, while the numbers in the messages start at one: "2 Error" in the output goes
    // with 1 here. Warnings and failed assertions are recorded too, and two messages for one line
    // give two entries, as in {0, 0}.
    std::vector<int64_t> errors;
    // A row that leaves this out still checks something: that the script ends with an empty stack.
    std::string stack = "";
};

// What ctest shows for a row: its name, not its bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// Holds no state. The single test body below runs once for each row of each table instantiated on
// it.
class ScriptRun : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptRun, OutputErrorsAndStack) {
    const ScriptCase& c = GetParam();
    // A new handler for each row, so no variable, program, function or relation carries over from
    // one script to the next.
    LineHandler lh("HTML");
    EXPECT_EQ(lh.Run(c.script), c.result);
    // Run returns the output and also leaves it in Result; both must agree. The checks are EXPECT,
    // not ASSERT, so a failing row shows its output, errors and stack together.
    EXPECT_EQ(lh.Result, c.result);
    EXPECT_EQ(lh.errors, c.errors);
    EXPECT_EQ(dumpStack(lh), c.stack);
}

// Shows which failures end a run. An unknown line is quoted back unchanged, even with its blanks,
// comment and "\r", and the next line still runs; "set x" or an unclosed parenthesis ends the run,
// so "echo 2" prints nothing. After an apostrophe the first two characters are dropped, and a line
// of three or fewer prints nothing: "'ab" is silent, "'abc" gives "bc".
const ScriptCase kRunLoop[] = {
    {"EmptyText", "", "", {}},
    {"BlankLines", "\n   \n\t\n", "", {}},
    {"CarriageReturnsOnly", "echo 1\recho 2", "1\n\n2\n\n", {}},
    {"CrLf", "echo 1\r\necho 2\r\n", "1\n\n2\n\n", {}},
    {"Comments", "// note\n//\n//x\necho 5 // five", "{{error}}3 Error : //x\n5\n\n", {2}},
    {"ApostropheLines", "'\n'ab\n' ab\n'abc\n' ab // c", "ab\nbc\nab \n", {}},
    {"ApostropheCountsCharacters", "' äö", "äö\n", {}},
    {"TabIsNoSeparator", "echo\t1", "{{error}}1 Error : echo\t1\n", {0}},
    {"UnknownLineQuotedAsWritten", "  bogus // c  \r\necho 1",
     "{{error}}1 Error :   bogus // c  \r\n1\n\n", {0}},
    {"CommandWordsAreCaseSensitive", "ECHO 1", "{{error}}1 Error : ECHO 1\n", {0}},
    {"ExceptionEndsTheRun", "echo 1\nset x\necho 2", "1\n\n{{error}}2 Error : Set missing =\n", {1}},
    {"ExpressionError", "echo (1\necho 2", "{{error}}1 Error : Compile missing close paranthesis 1\n", {0}},
    {"Stop", "echo 1\nstop now\necho 2", "1\n\n", {}},
};
// ValuesIn makes one test per row, and the lambda names it after the row, as in
// RunLoop/ScriptRun.OutputErrorsAndStack/EmptyText. Without the lambda, gtest would number the
// rows, and inserting one would rename those after it.
INSTANTIATE_TEST_SUITE_P(RunLoop, ScriptRun, ::testing::ValuesIn(kRunLoop),
                         [](const auto& info) { return std::string(info.param.name); });

const ScriptCase kBlocks[] = {
    {"FalseIfSkipsToEndIf", "if 0\necho \"a\"\nend if\nend if",
     "{{error}}4 Error : Endif not possible here\n", {3}},
    {"TrueIfRunsThenBranch", "if 1\necho \"A\"\nelse\necho \"B\"\nend if", "A\n\n", {}},
    {"FalseIfRunsElseBranch", "if 0\necho \"A\"\nelse\necho \"B\"\nend if\nend if",
     "B\n\n{{error}}6 Error : Endif not possible here\n", {5}},
    {"ConditionIsNumericPrefix", "if \"2x\"\necho \"A\"\nend if\nif \"x2\"\necho \"B\"\nend if", "A\n\n", {}},
    {"NestedBlockSkippedWhole",
     "if 0\nif 1\necho \"x\"\nelse\necho \"y\"\nend if\nelse\necho \"z\"\nend if", "z\n\n", {}},
    {"SecondElseOfABlock", "if 1\necho \"A\"\nelse\necho \"B\"\nelse\necho \"C\"\nend if", "A\n\nC\n\n", {}},
    {"ElseWithWords", "if 0\necho \"A\"\nelse if 1\necho \"B\"\nend if", "B\n\n", {}},
    {"StrayElseAndEnds", "else\nend  if\nend if x\nend while\nend\necho 1",
     "{{error}}1 Error : End not possible here\n{{error}}2 Error : End not possible here\n"
     "{{error}}3 Error : End not possible here\n{{error}}4 Error : End not possible here\n"
     "{{error}}5 Error : End not possible here\n1\n\n",
     {0, 1, 2, 3, 4}},
    {"CommentAfterEndIfClosesTheBlock", "if 1\necho 1\nend if // done\nend if",
     "1\n\n{{error}}4 Error : Endif not possible here\n", {3}},
    {"IfPrefixCountsInSkip", "if 0\niffy\nend if\necho 1\nend if\necho 2", "2\n\n", {}},
    {"WhileCounts", "set n = 0\nwhile n < 3\nset n = n + 1\nend while\necho n", "3\n\n", {}},
    {"FalseWhileSkipsBody", "while 0\necho 1\nwhile 1\nend while\nend while\necho 2", "2\n\n", {}},
    {"NestedWhiles",
     "set i = 0\nset t = 0\nwhile i < 2\nset j = 0\nwhile j < 3\nset t = t + 1\nset j = j + 1\n"
     "end while\nset i = i + 1\nend while // outer\necho t",
     "6\n\n", {}},
    {"FalseIfOnLastLine", "echo 1\nif 0", "1\n\n", {}},
};
INSTANTIATE_TEST_SUITE_P(Blocks, ScriptRun, ::testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

// Columns of the top relation's row can be read as variables, but a variable already set wins:
// with a = 5 and the row 1, 2, "echo c . b" gives 5 and 2, so "52". Only the top counts: an empty
// one hides the 7 beneath it, and the unset name prints 0. Echoed text starting with a marker such
// as "=" or "*" gets one newline, ordinary text two.
const ScriptCase kVariables[] = {
    {"SetWithoutBlanks", "set x=1", "{{error}}1 Error : Set missing =\n", {0}},
    {"SetAlone", "set", "{{error}}1 Error : Set missing =\n", {0}},
    {"SetSeesOldValue", "set n = 4\nset n = n + 1\necho n", "5\n\n", {}},
    {"TopRowOffered", "relation a, b\ninsert 1, 2\nset c = a\necho a . b . c", "121\n\n", {}, "a,b:1,2"},
    {"TopRowNeverOverwrites", "set a = 5\nrelation a, b\ninsert 1, 2\nset c = a\necho c . b", "52\n\n", {},
     "a,b:1,2"},
    {"EmptyTopOffersNothing", "relation a\ninsert 7\nrelation a\necho a", "0\n\n", {}, "a:7 / a:"},
    {"EchoNothing", "echo", "\n", {}},
    {"EchoEmptyText", "echo \"\"", "0\n\n", {}},
    {"EchoWikitextMarkers", "echo \"=h=\"\necho \"*i\"\necho \"{|\"\necho \"|-\"\necho \"x\"",
     "=h=\n*i\n{|\n|-\nx\n\n", {}},
    {"CompileShowsProgram", "compile a + 2 * b", "a 2 b :mul :add\n", {}},
};
INSTANTIATE_TEST_SUITE_P(Variables, ScriptRun, ::testing::ValuesIn(kVariables),
                         [](const auto& info) { return std::string(info.param.name); });

// A program has its own variables but works on the caller's stack. Arguments are evaluated one
// after another inside it: in run p(x, a) the first sets a to 7, and the second then reads that a,
// hence "77". An error such as "set z" ends only the program, and "echo 9" after the call still
// runs. Its number, 4, is the line's place in the whole script, not in the body.
const ScriptCase kPrograms[] = {
    {"RunWithArguments", "program p(a, b)\necho a . b\nend program\nrun p(1, 2)", "12\n\n", {}},
    {"MissingArgument", "program p(a, b)\necho a\nend program\nrun p(1)",
     "{{error}}3 Error : Parameter stack empty\n1\n\n", {2}},
    {"ArgumentsEvaluatedInTheProgram", "set x = 7\nprogram p(a, b)\necho a . b\nend program\nrun p(x, a)",
     "77\n\n", {}},
    {"VariablesStayInTheProgram", "set x = 1\nprogram p()\nset x = 2\necho x\nend program\nrun p()\necho x",
     "2\n\n1\n\n", {}},
    {"StackIsShared", "program p()\nrelation a\ninsert 3\nend program\nrun p()\nrun  p( )", "", {}, "a:3 / a:3"},
    {"Undefined", "run q()\nrun q\nrun q(1", 
     "{{error}}1 Error : Program not defined q\n{{error}}2 Error : Missing arguments\n"
     "{{error}}3 Error : Missing paranthesis\n",
     {0, 1, 2}},
    {"CommentAfterRun", "program p()\necho 1\nend program\nrun p() // go", "1\n\n", {}},
    {"MissingEnd", "program p()\necho 1\necho 2", "{{error}}1 Error : Program missing end\n", {0}},
    {"Overwritten", "program p()\nend program\nprogram p()\necho 2\nend program\nrun p()",
     "{{error}}3 Warning : Symbol overwritten\n2\n\n", {2}},
    {"HeaderWithoutParentheses", "program p\necho 1\nend program\nrun p()",
     "{{error}}1 Error: Missing paranthesis\n{{error}}1 Error: Missing paranthesis\n1\n\n", {0, 0}},
    {"EmptyNameRefused", "program (x)\necho 1\nend program\necho 2\nrun (1)",
     "{{error}}1 Error : Missing program name\n2\n\n{{error}}5 Error : Program not defined \n", {0, 4}},
    {"ErrorNumbersCountFromTheDefinition", "echo 1\nprogram p()\necho 2\nset z\nend program\nrun p()\necho 9",
     "1\n\n2\n\n{{error}}4 Error : Set missing =\n9\n\n", {3}},
    {"StopEndsOnlyTheProgram", "program p()\necho 1\nstop\necho 2\nend program\nrun p()\necho 3",
     "1\n\n3\n\n", {}},
    {"EndProgramWithCommentDoesNotEnd", "program p()\necho 1\nend program // x\necho 2\nend program\nrun p()",
     "1\n\n{{error}}3 Error : End not possible here\n2\n\n", {2}},
    {"ParameterOutsideAProgram", "parameter x", "{{error}}1 Error : Parameter stack empty\n", {0}},
    {"NestingIsBounded", "program p()\nrun p()\nend program\nrun p()\necho 1",
     "{{error}}2 Error : Nesting too deep\n1\n\n", {1}},
};
INSTANTIATE_TEST_SUITE_P(Programs, ScriptRun, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

const ScriptCase kFunctions[] = {
    {"DefineAndCall", "function dbl(x)\nset result = x * 2\nend function\necho dbl(21)", "42\n\n", {}},
    {"ExtraBlanksBeforeName", "function    dbl(x) // twice\nset result = x * 2\nend function\necho dbl(2)",
     "4\n\n", {}},
    {"BadBodyLine", "echo 0\nfunction f()\nfrob x\nend function\necho 1",
     "0\n\n{{error}}2 Error : Invalid instruction #3\n", {1}},
    {"MissingEnd", "function f()\nset result = 1", "{{error}}1 Error : Function missing end\n", {0}},
    {"MissingParenthesis", "function f\nend function",
     "{{error}}1 Error : Missing paranthesis\n{{error}}1 Error : Missing paranthesis in function "
     "definition #1\n",
     {0, 0}},
    {"EarlierFunctionsKeepTheirBinding",
     "function f()\nset result = 1\nend function\nfunction g()\nset result = f()\nend function\n"
     "function f()\nset result = 2\nend function\necho g() . f()",
     "{{error}}7 Warning : Symbol overwritten\n12\n\n", {6}},
    {"RedefinitionReachesALoop",
     "set i = 0\nwhile i < 3\nif i = 1\nfunction f()\nset result = 2\nend function\nend if\n"
     "if i = 2\nfunction f()\nset result = 3\nend function\nend if\n"
     "if i = 0\nfunction f()\nset result = 1\nend function\nend if\necho f()\nset i = i + 1\nend while",
     "1\n\n{{error}}4 Warning : Symbol overwritten\n2\n\n{{error}}9 Warning : Symbol overwritten\n3\n\n", {3, 8}},
    {"UsedByRelationOperators",
     "function dbl(x)\nset result = x * 2\nend function\nrelation a\ninsert dbl(4)\nextend b = dbl(a)", "", {},
     "a,b:8,16"},
};
INSTANTIATE_TEST_SUITE_P(Functions, ScriptRun, ::testing::ValuesIn(kFunctions),
                         [](const auto& info) { return std::string(info.param.name); });

// For commands on two relations the lower one is the left operand: {1, 2} below {2, 3} gives a
// difference of 1, and 3 after a swap. "Stack empty" and a false assertion are recorded and the
// run goes on, while an operator that fails, such as a union of different columns, ends it with
// both operands still on the stack. In OperatorsUseVariables, k = 2 keeps 2 and 3, b becomes 4 and
// 6, and the update turns the second row into 0, 6.
const ScriptCase kRelations[] = {
    {"RelationColumnsTrimmed", "relation a , b ,c\nrelation", "", {}, "a,b,c: / :"},
    {"InsertTwiceKeepsOneRow", "relation a, b\ninsert 1, 2\ninsert 1, 2\ninsert 3, 4", "", {}, "a,b:1,2;3,4"},
    {"InsertUsesVariables", "set x = 5\nrelation a\ninsert x . \"y\"", "", {}, "a:5y"},
    {"InsertOnEmptyStack", "insert 1\necho 2", "{{error}}1 Error : Stack empty\n2\n\n", {0}},
    {"InvalidColumn", "relation 1a\necho 2", "{{error}}1 Error : Invalid name\n", {0}},
    {"DataBlock", "relation a, b\ndata\n1, 2\n  3, 4\t\nend data\necho 9", "9\n\n", {}, "a,b:1,2;3,4"},
    {"DataLastLine", "relation a\ndata", "", {}, "a:"},
    {"DataWithoutEnd", "relation a\ndata\n1\n2", "", {}, "a:1;2"},
    {"DataErrorNumbering", "echo 0\nrelation a\ndata\n1\n2\n1, 2\nend data",
     "0\n\n{{error}}6 Error : Evaluate stack not consumed 1 2 :comma \n", {5}, "a:1;2"},
    {"DataOnEmptyStack", "data\n\"x\"\nend data",
     "{{error}}1 Error : Stack empty\n{{error}}2 Error : \"x\"\n{{error}}3 Error : End not possible here\n",
     {0, 1, 2}},
    {"DataTakesCommandsAsRows", "relation a\ndata\nstop\nend data\necho a . \"!\"", "!\n\n", {}, "a:"},
    {"OneRelationCommandsOnEmptyStack",
     "select 1\nupdate a = 1\nextend b = 1\nlimit 1\nparse a \"x\" b\nrename a b\norder a\nserialize\n"
     "deserialize\nassert all 1\ndup\npop",
     "{{error}}1 Error : Stack empty\n{{error}}2 Error : Stack empty\n{{error}}3 Error : Stack empty\n"
     "{{error}}4 Error : Stack empty\n{{error}}5 Error : Stack empty\n{{error}}6 Error : Stack empty\n"
     "{{error}}7 Error : Stack empty\n{{error}}8 Error : Stack empty\n{{error}}9 Error : Stack empty\n"
     "{{error}}10 Error : Stack empty\n{{error}}11 Error : Stack empty\n{{error}}12 Error : Stack empty\n",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"TwoRelationCommandsNeedTwo", "relation a\nunion\ndifference\nintersection\nswap",
     "{{error}}2 Error : Stack empty\n{{error}}3 Error : Stack empty\n{{error}}4 Error : Stack empty\n"
     "{{error}}5 Error : Stack empty\n",
     {1, 2, 3, 4}, "a:"},
    {"Union", "relation a\ninsert 1\ninsert 2\nrelation a\ninsert 2\ninsert 3\nunion", "", {}, "a:1;2;3"},
    {"DifferenceKeepsTheLeftRows", "relation a\ndata\n1\n2\nend data\nrelation a\ndata\n2\n3\nend data\ndifference",
     "", {}, "a:1"},
    {"SwapThenDifference", "relation a\ndata\n1\n2\nend data\nrelation a\ndata\n2\n3\nend data\nswap\ndifference",
     "", {}, "a:3"},
    {"SwapTwiceRestores", "relation a\nrelation b\nswap\nswap", "", {}, "a: / b:"},
    {"Intersection", "relation a\ndata\n1\n2\nend data\nrelation a\ndata\n2\n3\nend data\nintersection", "", {},
     "a:2"},
    {"FailedTwoRelationCommandKeepsOperands", "relation a\ninsert 1\nrelation b\ninsert 2\nunion\necho 3",
     "{{error}}5 Error : Union different columns\n", {4}, "a:1 / b:2"},
    {"DupSelectPop", "relation a\ndata\n1\n2\nend data\ndup\nselect a > 1", "", {}, "a:1;2 / a:2"},
    {"DupThenPop", "relation a\ninsert 1\ndup\nupdate a = 5\npop", "", {}, "a:1"},
    {"OperatorsUseVariables",
     "set k = 2\nrelation a\ndata\n1\n2\n3\nend data\nselect a >= k\nextend b = a * k\nupdate a = 0 where b = 6\n"
     "order b Z\nlimit 1, 1",
     "", {}, "a,b:0,6"},
    {"RenameParseSerialize",
     "relation id, s\ninsert 1, \"x-y\"\nparse s \"(\\w)-(\\w)\" l, r\nrename s t\nserialize", "", {},
     "id,key,value:1,t,x-y;1,l,x;1,r,y"},
    {"NaturalJoin", "relation a, b\ninsert 1, 2\nrelation b, c\ndata\n2, 3\n4, 5\nend data\njoin natural // kind",
     "", {}, "a,b,c:1,2,3"},
    {"JoinNeedsTwo", "join natural\nrelation a\njoin natural",
     "{{error}}1 Error : Stack empty\n{{error}}3 Error : Stack empty\n", {0, 2}, "a:"},
    {"ConditionJoinUsesTheRunsContext",
     "function inc(x)\nset result = x + 1\nend function\nprogram mk()\nrelation a\nrelation a\ninsert 1\n"
     "union\nend program\nrun mk()\nset k = 1\nrelation b\ninsert 2\ninsert 3\njoin inc(a) = b and b - k = a",
     "", {}, "a,b:1,2"},
    {"FailedJoinKeepsOperands", "relation a\ninsert 1\nrelation b\ninsert 2\njoin (a\necho 1",
     "{{error}}5 Error : Compile missing close paranthesis a\n", {4}, "a:1 / b:2"},
    {"ProjectGroups", "relation g, v\ndata\n1, 2\n1, 3\n2, 5\nend data\nproject g, v sum", "", {},
     "g,v_sum:1,5;2,5"},
    {"ProjectOnEmptyStack", "project a", "{{error}}1 Error : Stack empty\n", {0}},
    // A projection after a join takes the joined rows as the join makes
    // them; lines that do nothing may stand between. The run goes on after
    // the projection's line, and a failing projection fails on its own
    // line, with the joined relation left on the stack.
    {"JoinThenProject",
     "relation a, b\ndata\n1, 7\n2, 8\n3, 7\nend data\nrelation b, c\ndata\n7, 10\n8, 20\nend data\n"
     "join natural\n\n// the groups\nproject c, a sum, a count\necho 1",
     "1\n\n", {}, "c,a_sum,a_count:10,4,2;20,2,1"},
    {"JoinThenFailingProject",
     "relation a, b\ninsert 1, 7\nrelation b, c\ninsert 7, 10\njoin natural\nproject c, z sum\necho 1",
     "{{error}}6 Error : Project unknown column z\n", {5}, "a,b,c:1,7,10"},
    {"OutputBetweenJoinAndProject",
     "relation a, b\ninsert 1, 7\nrelation b, c\ninsert 7, 10\njoin left\n' between\nproject c, a count",
     "between\n", {}, "c,a_count:10,1"},
    {"AssertTrueIsSilent", "relation a\ninsert 1\nassert all a > 0", "", {}, "a:1"},
    {"AssertFalse", "relation a\ninsert 1\nassert all a > 1\necho 2", "{{error}}3 Assertion error : all a > 1\n2\n\n",
     {2}, "a:1"},
    {"AssertMalformedEndsTheRun", "relation a\nassert bogus 1\necho 2",
     "{{error}}2 Error : Assert Runtime Error Assert invalid method\n", {1}, "a:"},
};
INSTANTIATE_TEST_SUITE_P(Relations, ScriptRun, ::testing::ValuesIn(kRelations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Print, WikitextTableInHtmlMode) {
    LineHandler lh("HTML");
    // Starts with a print on the empty stack, which must report its error without stopping the
    // script. A negative count takes rows from the end: -1 shows only the row 3, z, under the full
    // header.
    EXPECT_EQ(lh.Run("print\nrelation a, b\ndata\n1, \"x\"\n2, \"y\"\n3, \"z\"\nend data\nprint // all\nprint -1"),
              "{{error}}1 Error : Stack empty\n"
              "{| class=\"datatable\" \n|-\n! a !! b\n|-\n| 1 || x\n|-\n| 2 || y\n|-\n| 3 || z\n|}\n\n"
              "{| class=\"datatable\" \n|-\n! a !! b\n|-\n| 3 || z\n|}\n\n");
    // Both prints leave the relation in place; printing does not pop it.
    EXPECT_EQ(lh.stack.size(), 1u);
}

TEST(Print, CsvInAnyOtherMode) {
    LineHandler lh("text");
    // Text values are quoted and numbers are not, and the column names stand bare on the first
    // line. Here "print 1" gives both rows.
    EXPECT_EQ(lh.Run("relation a, b\ndata\n1, \"x\"\n2, \"y\"\nend data\nprint 1"), "a,b\n1,\"x\"\n2,\"y\"\n");
}

}  // namespace
}  // namespace vornic::test
