// Column aggregates: one table per family of methods (numeric, text), the
// empty group, the aggregates' number display, cloning and custom bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression/Accumulator.h"
#include "expression/Errors.h"

namespace vornic {
namespace {

// Feeds lists of text values to an Accumulator and compares the text that Reduce returns. Built-in
// methods run from tables in which a row names the method, the values in the order they are added,
// and the expected result. Each row gets a fresh accumulator, so no state passes between rows.
// Cloning and custom bodies are driven directly, because they depend on the constructor's extra
// arguments or on two accumulators side by side.
struct AggregateCase {
    const char* method;
    std::vector<std::string> values;
    const char* expected;
};

std::string reduce(const std::string& method, const std::vector<std::string>& values) {
    Accumulator acc(method);
    for (const std::string& v : values) acc.Add(v);
    return acc.Reduce();
}

void expectReduced(const std::vector<AggregateCase>& cases) {
    for (const AggregateCase& c : cases) {
        // Brackets keep blank values visible in a failure message: 1, blank, 2 shows as [1][][2].
        std::string shown;
        for (const std::string& v : c.values) shown += "[" + v + "]";
        EXPECT_EQ(reduce(c.method, c.values), c.expected) << c.method << " of " << shown;
    }
}

TEST(Accumulator, NumericMethods) {
    // Blank values are left out, so the average of 1, blank and 2 is 3 / 2. Other text counts by
    // its leading number, or as 0 without one: 12abc and 3 add up to 15, and abc becomes the
    // minimum beside 5. The deviation divides by the number of values: 2 to 9 have mean 5 and
    // squared distances summing to 32, and 32 / 8 = 4 has root 2. For three times 0.7, a variance
    // remainder near 1.1e-16 has the root shown.
    expectReduced({
        {"count", {"1", "", "2"}, "2"},
        {"count", {"a", "b", "c"}, "3"},
        {"sum", {"1", "", "2"}, "3"},
        {"sum", {"1", "2", "abc"}, "3"},
        {"sum", {"0.1", "0.2"}, "0.3"},
        {"sum", {"1", "-1"}, "0.000000000000e+0"},
        {"sum", {"12abc", " 3"}, "15"},
        {"avg", {"1", "", "2"}, "1.5"},
        {"avg", {"1", "2", "4"}, "2.333333333333"},
        {"min", {"5", "-3", "10"}, "-3"},
        {"min", {"5", "abc"}, "0.000000000000e+0"},
        {"max", {"5", "-3", "10"}, "10"},
        {"max", {"-5", "-3"}, "-3"},
        {"median", {"3", "1", "2"}, "2"},
        {"median", {"4", "1", "3", "2"}, "2.5"},
        {"median", {"10", "9", "100"}, "10"},  // numbers, not texts
        {"stddev", {"2", "4", "4", "4", "5", "5", "7", "9"}, "2"},
        {"stddev", {"5"}, "0.000000000000e+0"},
        {"stddev", {"0.7", "0.7", "0.7"}, "0.000000010537"},  // the rounding error shows
        {"stddev", {"0.1", "0.1", "0.1"}, "0.000000000000e+0"},  // negative variance: 0, not NaN
        {"stddev", {"1e999", "1"}, "1e+999"},  // never NaN, even for infinite values
    });
}

TEST(Accumulator, TextMethods) {
    // Values compare character by character: 9 beats 10 and 100 because its first character is
    // larger. Sorted that way the three run 10, 100, 9, which makes 100 the median.
    expectReduced({
        {"mins", {"pear", "apple", "fig"}, "apple"},
        {"maxs", {"pear", "apple", "fig"}, "pear"},
        {"mins", {"b", "B", "a"}, "B"},  // case counts: upper case sorts first
        {"maxs", {"10", "9", "100"}, "9"},  // texts, not numbers
        {"medians", {"d", "a", "c", "b"}, "b"},  // the lower middle
        {"medians", {"c", "a", "b"}, "b"},
        {"medians", {"10", "9", "100"}, "100"},
        {"concat", {"a", "", "b"}, "ab"},
        {"concat", {"x y", "1.50"}, "x y1.50"},  // values as collected
    });
}

TEST(Accumulator, EmptyGroupsAndUnknownMethods) {
    for (const char* method : {"count", "sum", "avg", "min", "max", "median", "mins", "maxs", "medians", "stddev",
                               "concat", "total", "Sum"}) {
        // A group holding only blanks counts as empty. Only count and sum still give a number; the
        // rest give blank text. Sum with a capital also gives blank, which shows that method names
        // are matched by case.
        const std::string expected = std::string(method) == "count" ? "0"
                                     : std::string(method) == "sum" ? "0.000000000000e+0"
                                                                    : "";
        EXPECT_EQ(reduce(method, {"", ""}), expected) << method;
    }
    EXPECT_EQ(reduce("total", {"1", "2"}), "");
}

TEST(Accumulator, NumberDisplay) {
    // The sum of one value is that value, so it shows the display alone.
    const AggregateCase cases[] = {
        {"sum", {"3"}, "3"},
        {"sum", {"-2.5"}, "-2.5"},
        {"sum", {"0.3333333333333333"}, "0.333333333333"},
        {"sum", {"-0.3333333333333333"}, "-0.333333333333"},  // may stay longer than 12
        {"sum", {"10000000000000"}, "10000000000000"},
        {"sum", {"15000000000000"}, "1.500000000000e+13"},
        {"sum", {"0.000000000001"}, "1.000000000000e-12"},
        {"sum", {"0.00000000001"}, "0.00000000001"},
        {"sum", {"123456.789"}, "123456.789"},  // no digits past the 15 significant ones
        {"sum", {"1000000.1", "0.2"}, "1000000.3"},
        {"sum", {"1e999"}, "1e+999"},
    };
    // The first value labels a failure, so a row added here needs at least one value.
    for (const AggregateCase& c : cases) EXPECT_EQ(reduce(c.method, c.values), c.expected) << c.values[0];
}

TEST(Accumulator, CloneStartsEmptyWithTheSameMethod) {
    Accumulator proto("sum");
    proto.Add("5");
    // The clone takes the method but not the collected 5; otherwise the sum below would be 7
    // instead of 2.
    Accumulator copy = proto.Clone();
    EXPECT_EQ(copy.method(), "sum");
    copy.Add("2");
    EXPECT_EQ(copy.Reduce(), "2");

    // With a body given, the method reads back as custom whatever name was passed. This body never
    // sets a starting value, so the blank result counts as 0: 4 - 6 = -2, and the original's 1
    // plays no part.
    Accumulator custom("total", "set result = result + elem", 0);
    custom.Add("1");
    Accumulator customCopy = custom.Clone();
    EXPECT_EQ(customCopy.method(), "custom");
    customCopy.Add("4");
    customCopy.Add("-6");
    EXPECT_EQ(customCopy.Reduce(), "-2");
}

TEST(Accumulator, CustomBodies) {
    const std::string sum = "if aggregatorfirstrun = 1\nset result = 0\nend if\nset result = result + elem";
    struct CustomCase {
        std::string body;
        std::vector<std::string> values;
        const char* expected;
    };
    // The first-run flag lets a body set its starting value once. With no values at all the sum
    // body still has to give 0, the outcome of its first-run branch with a blank elem.
    const CustomCase cases[] = {
        {sum, {"3", "-5", "", "10"}, "8"},
        {sum, {}, "0"},
        {"if aggregatorfirstrun = 1\nset result = elem\nelse\nset result = result . \",\" . elem\nend if",
         {"a", "b", "c"},
         "a,b,c"},  // the values come in the order they were added
    };
    for (const CustomCase& c : cases) {
        Accumulator acc("agg", c.body, 0);
        for (const std::string& v : c.values) acc.Add(v);
        EXPECT_EQ(acc.Reduce(), c.expected) << c.body;
    }
    Accumulator bad("agg", "set result = 1\nfunction g()", 40);
    bad.Add("1");
    try {
        bad.Reduce();
        ADD_FAILURE() << "no error for a function line in an aggregate";
    } catch (const XPError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid instruction #42");
    }
}

}  // namespace
}  // namespace vornic
