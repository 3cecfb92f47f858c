// The table of built-ins: its fixed order, labels and arities, and the stack
// test of every member with its own message and number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinTestSupport.h"
#include "expression/Errors.h"

namespace vornic {
namespace {

using test::builtin;

struct Entry {
    const char* label;
    int64_t arity;
    const char* message;  // of the stack test; nullptr for rnd, which makes none
    int64_t number;
};

// Every built-in in table order, with the stack message and error number
// that each function documents for too few arguments.
const std::vector<Entry>& expectedTable() {
    static const std::vector<Entry> table = {
        {":neg", 1, "stack <1", 101},        {":not", 1, "stack <0", 101},
        {":div", 2, "stack <2", 102},        {":mul", 2, "stack <2", 102},
        {":idiv", 2, "stack <2", 102},       {":mod", 2, "stack <2", 102},
        {":add", 2, "stack <2", 102},        {":sub", 2, "stack <2", 102},
        {":concat", 2, "stack <2", 102},     {":eqn", 2, "stack <2", 102},
        {":nen", 2, "stack <2", 102},        {":gtn", 2, "stack <2", 102},
        {":gen", 2, "stack <2", 102},        {":ltn", 2, "stack <2", 102},
        {":len", 2, "stack <2", 102},        {":eqs", 2, "stack <2", 102},
        {":nes", 2, "stack <2", 102},        {":gts", 2, "stack <2", 102},
        {":ges", 2, "stack <2", 102},        {":lts", 2, "stack <2", 102},
        {":les", 2, "stack <2", 102},        {":and", 2, "stack <2", 102},
        {":or", 2, "stack <2", 102},         {":xor", 2, "stack <2", 102},
        {":comma", 2, "stack <2", 102},      {":abs", 1, "stack <1", 102},
        {":ceil", 1, "stack <1", 102},       {":cos", 1, "stack <1", 102},
        {":exp", 1, "stack <1", 102},        {":floor", 1, "stack <1", 102},
        {":ln", 1, "stack <1", 102},         {":log", 1, "stack <1", 102},
        {":pow", 2, "stack <2", 102},        {":rnd", 0, nullptr, 0},
        {":round", 1, "stack <0", 102},      {":sin", 1, "stack <1", 102},
        {":sign", 1, "stack <1", 102},       {":sqrt", 1, "stack <1", 102},
        {":tan", 1, "stack <1", 102},        {":length", 1, "stack <1", 102},
        {":lower", 1, "stack <1", 102},      {":regex", 2, "stack <2", 102},
        {":regexreplace", 3, "stack <3", 103}, {":replace", 3, "stack <3", 103},
        {":substr", 3, "stack <3", 103},     {":upper", 1, "stack <1", 102},
        {":urltext", 1, "stack <1", 102},    {":pad", 2, "stack <2", 103},
        {":trim", 1, "stack <1", 102},       {":max", 2, "stack <2", 102},
        {":min", 2, "stack <2", 102},        {":secondstosql", 1, "stack <1", 102},
        {":sqltoseconds", 1, "stack <1", 102}, {":format", 2, "stack <2", 102},
    };
    return table;
}

TEST(BuiltinTable, HoldsAllBuiltinsInTheFixedOrder) {
    const auto& table = builtinFunctions();
    const auto& expected = expectedTable();
    ASSERT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i]->label, expected[i].label) << "position " << i + 1;
        EXPECT_EQ(table[i]->arity, expected[i].arity) << expected[i].label;
    }
    const XPEvaluator ev;
    const auto functions = ev.functions();
    ASSERT_EQ(functions.size(), 54u);
    EXPECT_EQ(functions.front()->label, ":neg");
    EXPECT_EQ(functions.back()->label, ":format");
}

TEST(BuiltinTable, TooFewEntriesRaiseTheMembersStackErrorAndLeaveTheStack) {
    for (const Entry& e : expectedTable()) {
        if (e.message == nullptr) continue;
        // One entry short of the arity: the test must count, not just look
        // for an empty stack.
        const XPStack before(static_cast<size_t>(e.arity - 1), "7");
        XPStack stack = before;
        try {
            builtin(e.label).run(stack);
            ADD_FAILURE() << e.label << " accepted " << before.size() << " entries";
        } catch (const XPError& err) {
            EXPECT_STREQ(err.what(), e.message) << e.label;
            EXPECT_EQ(err.number(), e.number) << e.label;
        }
        EXPECT_EQ(stack, before) << e.label;
    }
}

TEST(BuiltinTable, EveryMemberReplacesItsArgumentsByOneResult) {
    // Arguments that every member accepts; entries below them stay.
    const char* kDate = "2001-02-03 04:05:06";
    for (const Entry& e : expectedTable()) {
        if (std::string(e.label) == ":comma") continue;  // never run by the evaluator
        XPStack stack = {"below"};
        for (int64_t i = 0; i < e.arity; ++i) stack.push_back(std::string(e.label) == ":sqltoseconds" ? kDate : "3");
        builtin(e.label).run(stack);
        ASSERT_EQ(stack.size(), 2u) << e.label;
        EXPECT_EQ(stack.front(), "below") << e.label;
    }
}

}  // namespace
}  // namespace vornic
