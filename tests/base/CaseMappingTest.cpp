// Case mapping, simple folding, case-insensitive search and replace, and
// trimming by the Unicode White_Space property.
#include <gtest/gtest.h>

#include <string>

#include "base/CaseMapping.h"

namespace vornic {
namespace {

using namespace CaseMapping;

TEST(CaseMapping, MappingAndFolding) {
    EXPECT_EQ(upper("jkl\xC3\xB6"), "JKL\xC3\x96");
    EXPECT_EQ(upper("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(lower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // final sigma
    EXPECT_EQ(lower("I"), "i");  // no Turkish locale
    EXPECT_EQ(upper("a\xFF"), "A\xEF\xBF\xBD");  // a bad byte becomes U+FFFD
    EXPECT_EQ(fold(U'\u212A'), U'k');             // Kelvin sign
    EXPECT_EQ(fold(U'\u00DF'), U'\u00DF');        // simple folding keeps one code point
    EXPECT_EQ(fold("A\xC3\x96\xCF\x82"), "a\xC3\xB6\xCF\x83");
    EXPECT_TRUE(equalsIgnoreCase("\xC3\x96l", "\xC3\xB6L"));
    EXPECT_FALSE(equalsIgnoreCase("ab", "abc"));
    EXPECT_LT(compareIgnoreCase("ab", "ABC"), 0);
    EXPECT_GT(compareIgnoreCase("b", "A"), 0);
    EXPECT_EQ(compareIgnoreCase("", ""), 0);
}

TEST(CaseMapping, FindAndReplaceIgnoringCase) {
    const std::string text = "x\xC3\x96l y \xC3\xB6L";
    EXPECT_EQ(findIgnoreCase(text, "\xC3\xB6l"), 1u);          // byte offsets
    EXPECT_EQ(findIgnoreCase(text, "\xC3\xB6l", 2), 7u);
    EXPECT_EQ(findIgnoreCase(text, "z"), std::string::npos);
    EXPECT_EQ(findIgnoreCase(text, "", 3), 3u);
    EXPECT_EQ(findIgnoreCase(text, "x", 99), std::string::npos);
    EXPECT_EQ(replaceAllIgnoreCase(text, "\xC3\x96L", "[]"), "x[] y []");
    EXPECT_EQ(replaceAllIgnoreCase("aaaa", "AA", "a"), "aa");
    EXPECT_EQ(replaceAllIgnoreCase("abc", "", "x"), "abc");
    // The Kelvin sign and the long s fold to ASCII letters, whichever side
    // they stand on; a bad byte is one U+FFFD and is copied as it stands.
    EXPECT_EQ(replaceAllIgnoreCase("\u212Aey [[KEY]] key", "[[key]]", "<>"), "\u212Aey <> key");
    EXPECT_EQ(replaceAllIgnoreCase("\u212Aey KEY", "key", "k"), "k k");
    EXPECT_EQ(replaceAllIgnoreCase("Sun \u017Fun", "\u017FUN", "-"), "- -");
    EXPECT_EQ(replaceAllIgnoreCase("a\xFF" "b \xEF\xBF\xBD" "B", "\xEF\xBF\xBD" "b", "#"), "a# #");
    EXPECT_EQ(findIgnoreCase("\xC3\x96\xC3\x96", "\xEF\xBF\xBD", 1), 1u);  // from inside a character
}

TEST(CaseMapping, TrimUsesUnicodeWhiteSpace) {
    EXPECT_EQ(trim("  a b  "), "a b");
    EXPECT_EQ(trim("\t\r\n\v\f"), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("\xC2\xA0\xE2\x80\x83x\xE3\x80\x80"), "x");       // NBSP, em space, ideographic space
    EXPECT_EQ(trim("\xE2\x80\x8Bx\xE2\x80\x8B"), "\xE2\x80\x8Bx\xE2\x80\x8B");  // zero width space is no white space
    EXPECT_TRUE(isWhiteSpace(U'\u0085'));
    EXPECT_FALSE(isWhiteSpace(U'x'));
}

}  // namespace
}  // namespace vornic
