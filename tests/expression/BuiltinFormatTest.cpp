// format(value, pattern): the value goes to the formatter as the text on the
// stack, as the one argument of the pattern.
#include <gtest/gtest.h>

#include "BuiltinTestSupport.h"

namespace vornic {
namespace {

TEST(BuiltinFormat, FormatsTheValueAsItsOneArgument) {
    struct Case {
        XPStack arguments;
        const char* result;
    };
    const Case cases[] = {
        {{"abc", "[%s]"}, "[abc]"},
        {{"a", "%s %s"}, "a 0"},        // a placeholder past the one argument formats 0
        {{"7", "100%%"}, "100%"},       // "%%" takes no argument
        {{"xyz", "no placeholder"}, "no placeholder"},
        {{"6.00000000000000e+0", "%s"}, "6.00000000000000e+0"},  // the text as it stands
        {{"2.5", "%d"}, "2"},           // numeric conversions read the number of the text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::pushed(":format", c.arguments), c.result) << c.arguments[1];
    }
    EXPECT_EQ(test::evaluate("format(2 * 3, \"%s\") . \"x\""), "6.00000000000000e+0x");
    EXPECT_EQ(test::evaluate("format(\"abc\", \"<%s>\")"), "<abc>");
}

}  // namespace
}  // namespace vornic
