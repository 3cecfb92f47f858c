// The tokenizer: token boundaries and the three tokenizer errors.
#include <gtest/gtest.h>

#include <string>

#include "expression/Errors.h"
#include "expression/XPEvaluator.h"

namespace vornic {
namespace {

// Tokens joined by "|" so that blanks inside text literals stay visible.
std::string tokensOf(std::string_view expression) {
    // A new evaluator for each expression, without a function dictionary: token boundaries do not
    // depend on which functions exist.
    XPEvaluator ev;
    ev.Tokenize(expression);
    std::string out;
    for (size_t i = 0; i < ev.tokens().size(); ++i) {
        if (i > 0) out += "|";
        out += ev.tokens()[i];
    }
    return out;
}

// A name directly before "(" becomes one token with the prefix "@(", while "f (1)" with a blank
// stays a plain name. "$" marks a text literal, and a bare "$" is the empty text put in for an
// operand missing beside a comma, though not right after a call's opening parenthesis. A lowercase
// "e" continues a number together with its sign, so "2e3-1" is one token, but "1E5" splits.
TEST(Tokenizer, TokenBoundaries) {
    struct Case {
        const char* expression;
        const char* tokens;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"2 * (4 +10)", "2|*|(|4|+|10|)"},
        {"pow(2,3)", "@(pow|2|,|3|)"},
        {"rnd()", "@(rnd|)"},
        {"a, ,b,", "a|,|$|,|b|,|$"},
        {",a", "$|,|a"},
        {"f(,1)", "@(f|,|1|)"},
        {"\"a\"\"b\"", "$a\"b"},
        {"\"\"", "$"},
        {"\"lorem ipsum\"x", "$lorem ipsum|x"},
        {"2e3-1", "2e3-1"},
        {"2e3 - 1", "2e3|-|1"},
        {"1e-5", "1e-5"},
        {"1.2.3", "1.2.3"},
        {"1E5", "1|E5"},
        {".5", ".|5"},
        {"2abc", "2|abc"},
        {"x^ + 1", "x^|+|1"},
        {"f (1)", "f|(|1|)"},
        {"a<==b", "a|<==|b"},
        {"a<>b", "a|<|>|b"},
        {"a!==b", "a|!==|b"},
        {"a!=b", "a|!=|b"},
        {"a>>b>=c>==d", "a|>>|b|>=|c|>==|d"},
        {"a = = b", "a|=|=|b"},
        {"and not div true false", "and|not|div|true|false"},
        {"\"tab\there\"", "$tab\there"},
        {"\"j\xC3\xB6\"", "$j\xC3\xB6"},
        {"\"a\xFF\"", "$a\xEF\xBF\xBD"},  // a bad byte is one U+FFFD, as everywhere
        {"a,", "a|,|$"},
    };
    for (const Case& c : cases) EXPECT_EQ(tokensOf(c.expression), c.tokens) << c.expression;
}

// Number 11 means the input ended while an operator could still grow, 12 a character that does not
// fit, 13 an unclosed text. After "!" the message has no blank before the quoted character, and
// the comparison is exact. A multi-byte character is quoted whole.
TEST(Tokenizer, Errors) {
    struct Case {
        const char* expression;
        int64_t number;
        const char* message;
    };
    const Case cases[] = {
        {"x ^", 12, "Tokenize unexpected character \"^\""},
        {"a !b", 12, "Tokenize unexpected character\"b\""},
        {"a ! =", 12, "Tokenize unexpected character\" \""},
        {"a =", 11, "Tokenize unknown state \"equal\""},
        {"a <", 11, "Tokenize unknown state \"lower\""},
        {"a >=", 11, "Tokenize unknown state \"greaterequal\""},
        {"a !", 11, "Tokenize unknown state \"not\""},
        {"a !=", 11, "Tokenize unknown state \"notequal\""},
        {"\"open", 13, "Tokenize open string"},
        {"a\tb", 12, "Tokenize unexpected character \"\t\""},
        {"a\nb", 12, "Tokenize unexpected character \"\n\""},
        {"\xC3\xB6", 12, "Tokenize unexpected character \"\xC3\xB6\""},
    };
    for (const Case& c : cases) {
        XPEvaluator ev;
        try {
            ev.Tokenize(c.expression);
            ADD_FAILURE() << "no error for " << c.expression;
        } catch (const XPError& e) {
            EXPECT_EQ(e.number(), c.number) << c.expression;
            // The std::string makes this compare the text; two char pointers would compare as
            // addresses.
            EXPECT_EQ(std::string(e.what()), c.message) << c.expression;
        }
    }
}

TEST(Tokenizer, KeepsTokensEmittedBeforeAFailure) {
    XPEvaluator ev;
    EXPECT_THROW(ev.Tokenize("a + \"open"), XPError);
    // ASSERT stops the test here, because indexing a shorter list would read out of range.
    ASSERT_EQ(ev.tokens().size(), 2u);
    EXPECT_EQ(ev.tokens()[1], "+");
}

}  // namespace
}  // namespace vornic
