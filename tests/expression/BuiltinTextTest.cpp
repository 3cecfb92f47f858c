// Text functions: concatenation, length, case, trim, urltext, replace,
// substr and pad, counted in characters and without a locale.
#include <gtest/gtest.h>

#include "BuiltinTestSupport.h"
#include "expression/Errors.h"

namespace vornic {
namespace {

using test::evaluate;
using test::pushed;

struct TextCase {
    const char* label;
    XPStack arguments;
    const char* result;
};

void expectTextResults(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        std::string args;
        for (const auto& a : c.arguments) args += "[" + a + "]";
        EXPECT_EQ(pushed(c.label, c.arguments), c.result) << c.label << args;
    }
}

TEST(BuiltinText, ConcatLengthCaseTrim) {
    expectTextResults({
        {":concat", {"asdf", "jkl\xC3\xB6"}, "asdfjkl\xC3\xB6"},
        {":concat", {"0", "5"}, "05"},
        {":length", {""}, "0.00000000000000e+0"},
        {":length", {"jkl\xC3\xB6"}, "4.00000000000000e+0"},  // characters, not bytes
        {":length", {"2.00000000000000e+0"}, "1.90000000000000e+1"},
        {":upper", {"asdf"}, "ASDF"},
        {":upper", {"jkl\xC3\xB6"}, "JKL\xC3\x96"},
        {":upper", {"stra\xC3\x9F" "e"}, "STRASSE"},  // full mapping may lengthen
        {":lower", {"ASDF"}, "asdf"},
        {":lower", {"\xC3\x84PFEL"}, "\xC3\xA4pfel"},
        {":upper", {"12-!"}, "12-!"},
        {":trim", {"  lorem ipsum  "}, "lorem ipsum"},
        {":trim", {"   "}, ""},
        {":trim", {"\t\n x y\r\n"}, "x y"},
        {":trim", {"\xC2\xA0\xE3\x80\x80x\xE2\x80\x83"}, "x"},  // NBSP, ideographic and em space
    });
}

TEST(BuiltinText, Urltext) {
    expectTextResults({
        {":urltext", {"jkl\xC3\xB6"}, "jkl"},
        {":urltext", {"lorem ipsum"}, "lorem-ipsum"},
        {":urltext", {" Hello, World! "}, "-hello-world"},
        {":urltext", {"Fish & Chips!!"}, "fish-chips"},
        {":urltext", {"Top 10 List"}, "top-10-list"},
        {":urltext", {"\xC3\x84pfel"}, "-pfel"},  // no folding of accents
        {":urltext", {""}, ""},
        {":urltext", {"---"}, ""},
        {":urltext", {"a--b"}, "a-b"},
        // The long s folds to "s", so the case-insensitive search keeps it.
        {":urltext", {"\xC5\xBF" "a"}, "\xC5\xBF" "a"},
    });
    EXPECT_EQ(evaluate("urltext(\"---\")"), "0");  // the empty result displays as 0
}

TEST(BuiltinText, Replace) {
    expectTextResults({
        {":replace", {"asdfjkl\xC3\xB6", "sd", "sbb"}, "asbbfjkl\xC3\xB6"},
        {":replace", {"ABC abc", "abc", "x"}, "x x"},
        {":replace", {"aaa", "aa", "b"}, "ba"},  // left to right, no overlaps
        {":replace", {"\xC3\x96L \xC3\xB6l", "\xC3\xB6L", "x"}, "x x"},
        {":replace", {"\xE2\x84\xAA" "elvin", "k", "K"}, "Kelvin"},  // the Kelvin sign folds to k
        {":replace", {"abc", "", "x"}, "abc"},                       // an empty search text finds nothing
        {":replace", {"abc", "abcd", "x"}, "abc"},
        {":replace", {"", "a", "x"}, ""},
        {":replace", {"a.b", ".", "$1"}, "a$1b"},  // no pattern syntax
    });
}

TEST(BuiltinText, Substr) {
    const char* t = "abcdef";
    expectTextResults({
        {":substr", {t, "2", "3"}, "bcd"},
        {":substr", {t, "1", "100"}, "abcdef"},
        {":substr", {t, "-2", "5"}, "ef"},
        {":substr", {t, "-8", "4"}, "ab"},
        {":substr", {t, "-8", "2"}, ""},
        {":substr", {t, "0", "3"}, ""},
        {":substr", {t, "7", "1"}, ""},
        {":substr", {t, "8", "1"}, ""},
        {":substr", {t, "3", "0"}, ""},
        {":substr", {t, "0.5", "2"}, "ab"},
        {":substr", {t, "-0.5", "2"}, ""},
        {":substr", {t, "x", "2"}, ""},
        {":substr", {t, "2", "-1"}, ""},  // a negative count gives the empty text
        {":substr", {t, "1e300", "1"}, ""},
        {":substr", {t, "-1e300", "-1e300"}, ""},
        {":substr", {t, "2", "1e300"}, "bcdef"},
        {":substr", {"jkl\xC3\xB6", "4", "1"}, "\xC3\xB6"},
        {":substr", {"jkl\xC3\xB6", "-2", "2"}, "l\xC3\xB6"},
    });
}

TEST(BuiltinText, Pad) {
    expectTextResults({
        {":pad", {"ab", "5"}, "ab   "},
        {":pad", {"abcdef", "3"}, "abcdef"},
        {":pad", {"ab", "-1"}, "ab"},
        {":pad", {"ab", "4.9"}, "ab  "},
        {":pad", {"\xC3\xB6", "3"}, "\xC3\xB6  "},
        {":pad", {"ab", "x"}, "ab"},
        {":pad", {"abcdef", "-1e300"}, "abcdef"},
    });
    // Past the cap of generated texts the width is an error, not a fill.
    XPStack stack = {"x", "1e12"};
    try {
        test::builtin(":pad").run(stack);
        ADD_FAILURE() << "pad to 1e12 did not fail";
    } catch (const XPError& e) {
        EXPECT_EQ(e.number(), errnum::kTooLarge);
    }
    EXPECT_TRUE(stack.empty());
}

TEST(BuiltinText, InExpressions) {
    const TextDict row = {{"d", "asdf"}, {"e", "jkl\xC3\xB6"}};
    EXPECT_EQ(evaluate("d.e", &row), "asdfjkl\xC3\xB6");
    EXPECT_EQ(evaluate(" \"lorem ipsum\" . \"RRR\" "), "lorem ipsumRRR");
    EXPECT_EQ(evaluate("1 + 1 . \"x\""), "2.00000000000000e+0x");
    EXPECT_EQ(evaluate("\"0\" . \"5\""), "5");
    EXPECT_EQ(evaluate("length(e)", &row), "4");
    EXPECT_EQ(evaluate("upper(e)", &row), "JKL\xC3\x96");
    EXPECT_EQ(evaluate("replace(d.e,\"sd\",\"sbb\")", &row), "asbbfjkl\xC3\xB6");
    EXPECT_EQ(evaluate("substr(\"abcdef\", -2, 5)"), "ef");
    EXPECT_EQ(evaluate("length(pad(\"ab\", \"3\"))"), "3");
}

}  // namespace
}  // namespace vornic
