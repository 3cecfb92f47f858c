// The character-class scanners, the word at the caret and the bracket
// operations, with the cases that pin their ends down: which character is
// examined first, what a scan returns when it finds nothing, and Unicode
// classes ("café" is one word; results count characters, not bytes).
#include <gtest/gtest.h>

#include "EditTestSupport.h"
#include "editor/control/CharScanners.h"

namespace vornic::editor::testing {
namespace {

class Scanners : public EditTest {};

TEST_F(Scanners, ClassTests) {
    auto e = open();
    struct Case {
        const char* text;
        bool alpha, whitespace, block;
    };
    const Case cases[] = {
        {"a", true, false, false},    {"é", true, false, false},   {"7", true, false, false},
        {"_", true, false, false},    {" ", false, true, false},   {"\t", false, true, false},
        {"\xC2\xA0", false, true, false},  // no-break space
        {"", false, false, false},    {"+a", true, false, false},  {"a(", true, false, true},
        {"(", false, false, true},    {")", false, false, true},   {"[", false, false, true},
        {"]", false, false, true},    {"{", false, false, true},   {"}", false, false, true},
        {"<", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(e->IsAlpha(c.text), c.alpha) << c.text;
        EXPECT_EQ(e->IsWhitespace(c.text), c.whitespace) << c.text;
        EXPECT_EQ(e->IsBlockChar(c.text), c.block) << c.text;
    }
    // The table answers as the pattern does, for every ASCII character.
    for (char32_t c = 0; c < 128; ++c) {
        // Two characters go to the compiled pattern; \x01 is in neither class.
        const char32_t two[2] = {c, 1};
        EXPECT_EQ(CharScanners::isWord(c), CharScanners::matches(U"\\w", std::u32string_view(two, 2))) << int(c);
        EXPECT_EQ(CharScanners::isWhitespace(c), CharScanners::matches(U"\\s", std::u32string_view(two, 2))) << int(c);
    }
}

TEST_F(Scanners, WalksAndTheirEnds) {
    auto e = open("ab cd");
    struct Case {
        const char* scan;
        int64_t offset;
        int64_t expected;
    };
    const Case cases[] = {
        {"nextNonAlpha", 0, 2},      {"nextNonAlpha", 2, 5},  // c, d examined: the text length
        {"previousNonAlpha", 5, 3},  // d skipped unexamined; the blank found after c
        {"previousAlpha", 3, 2},     // the blank skipped unexamined; b found
        {"previousAlpha", 1, 0},     {"previousNonAlpha", 0, 0},
        {"nextAlpha", 1, 3},         {"nextAlpha", 4, 5},     {"nextAlpha", 9, 5},
        {"nextNonWhitespace", 1, 3}, {"previousNonWhitespace", 4, 2},
    };
    for (const Case& c : cases) {
        const std::string scan = c.scan;
        int64_t got = -99;
        if (scan == "nextNonAlpha") got = e->nextNonAlpha(c.offset);
        if (scan == "previousNonAlpha") got = e->previousNonAlpha(c.offset);
        if (scan == "previousAlpha") got = e->previousAlpha(c.offset);
        if (scan == "nextAlpha") got = e->nextAlpha(c.offset);
        if (scan == "nextNonWhitespace") got = e->nextNonWhitespace(c.offset, -1);
        if (scan == "previousNonWhitespace") got = e->previousNonWhitespace(c.offset);
        EXPECT_EQ(got, c.expected) << c.scan << " " << c.offset;
    }
    auto blanks = open("ab   ");
    EXPECT_EQ(blanks->nextNonWhitespace(1, -1), 5) << "trailing white space: the text length";
    EXPECT_EQ(blanks->nextNonWhitespace(1, 4), 4) << "nothing before the limit: the limit";
    EXPECT_EQ(blanks->nextCharInSet(-1, "b"), 1) << "a start of -1 examines offset 0";
}

TEST_F(Scanners, UnicodeWords) {
    auto e = open("le café noir");
    EXPECT_EQ(e->nextNonAlpha(3), 7);
    EXPECT_EQ(e->previousNonAlpha(7), 3);
    e->changeSelection(5, 0, false);
    std::optional<TextSegment> word = e->CurrentWord();
    ASSERT_TRUE(word);
    EXPECT_EQ(word->Offset(), 3);
    EXPECT_EQ(word->Length(), 4);
}

TEST_F(Scanners, LineDelimiterScan) {
    auto lf = open("ab\ncd\nef");
    EXPECT_EQ(lf->previousLineDelimiter(8), 6);
    EXPECT_EQ(lf->previousLineDelimiter(6), 3) << "the character before the start is not examined";
    auto crlf = open("ab\r\ncd");
    EXPECT_EQ(crlf->previousLineDelimiter(6), 0) << "one character never equals CR+LF";
}

TEST_F(Scanners, TheWordAtTheCaretTakesDots) {
    auto e = open("x foo.bar y");
    struct Case {
        int64_t caret, offset, length;
    };
    for (const Case c : {Case{9, 2, 7}, Case{6, 2, 7}, Case{2, 2, 7}, Case{1, 0, 1}, Case{0, 0, 1}}) {
        e->changeSelection(c.caret, 0, false);
        std::optional<TextSegment> word = e->CurrentWord();
        ASSERT_TRUE(word);
        EXPECT_EQ(word->Offset(), c.offset) << c.caret;
        EXPECT_EQ(word->Length(), c.length) << c.caret;
    }
    auto blank = open("a   b");
    blank->changeSelection(2, 0, false);
    EXPECT_EQ(blank->CurrentWord()->Offset(), 2);
    EXPECT_EQ(blank->CurrentWord()->Length(), 0);
    auto empty = open();
    EXPECT_EQ(empty->CurrentWord()->Length(), 0);
}

TEST_F(Scanners, BracketPartners) {
    struct Case {
        const char* text;
        const char* bracket;
        int64_t offset;
        bool forward;
        int64_t expected;
        const char* partner;
    };
    const Case cases[] = {
        {"f(a(b)c)d", "(", 1, true, 7, ")"},
        {"f(a(b)c)d", "(", 3, true, 5, ")"},
        {"f(a(b)c)d", ")", 7, false, 1, "("},
        {"f(a(b)c)d", ")", 5, false, 3, "("},
        {"([)]", "(", 0, true, 2, ")"},       // other kinds do not count
        {"(a", "(", 0, true, -1, ")"},        // no partner: the partner still named
        {"(a)", ")", 2, true, -1, ""},        // not an opening bracket
        {"(a)", "a", 1, true, -1, ""},
        {"(a)", "(", 0, false, -1, ""},       // not a closing bracket
        {"a(", "(", 1, true, -1, ")"},        // at the last offset
        {")a", ")", 0, false, -1, "("},       // at offset 0
        {"(\")\")", "(", 0, true, 2, ")"},    // a quoted bracket counts
        {"{é€𝄞}", "{", 0, true, 4, "}"},       // characters, not bytes
        {"{é€𝄞}", "}", 4, false, 0, "{"},
    };
    for (const Case& c : cases) {
        auto e = open(c.text);
        std::string partner = "?";
        const int64_t got = c.forward ? e->NextBlockChar(c.bracket, c.offset, partner)
                                      : e->PreviousBlockChar(c.bracket, c.offset, partner);
        EXPECT_EQ(got, c.expected) << c.text << " " << c.bracket << " " << c.offset;
        EXPECT_EQ(partner, c.partner) << c.text << " " << c.bracket << " " << c.offset;
    }
}

TEST_F(Scanners, BracketPartnersAcrossTheGap) {
    // The search reads the buffer in place on both sides of its gap.
    auto e = open("(((x)))");
    e->Insert(3, "[y]");  // the gap now lies after offset 6
    std::string partner;
    EXPECT_EQ(e->Text(), "((([y]x)))");
    EXPECT_EQ(e->NextBlockChar("(", 0, partner), 9);
    EXPECT_EQ(e->NextBlockChar("(", 2, partner), 7);
    EXPECT_EQ(e->PreviousBlockChar(")", 9, partner), 0);
    EXPECT_EQ(e->NextBlockChar("[", 3, partner), 5);
    EXPECT_EQ(e->PreviousBlockChar("]", 5, partner), 3);
}

TEST_F(Scanners, ReverseByCharacters) {
    auto e = open();
    EXPECT_EQ(e->Reverse(""), "");
    EXPECT_EQ(e->Reverse("a"), "a");
    EXPECT_EQ(e->Reverse("abc"), "cba");
    EXPECT_EQ(e->Reverse("aé€𝄞"), "𝄞€éa");
}

TEST_F(Scanners, TypedBracketsChangeNothingVisible) {
    auto e = open("a");
    int matched = 0;
    e->Events.BlockCharsMatched = [&] { ++matched; };
    e->Insert(1, ")");
    e->Insert(0, "(");
    EXPECT_EQ(e->Text(), "(a)");
    EXPECT_EQ(matched, 0);
    EXPECT_FALSE(e->MatchingBlockHighlight);
}

}  // namespace
}  // namespace vornic::editor::testing
