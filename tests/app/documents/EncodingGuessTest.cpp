// GuessEncoding: a table of byte strings through every step (marks, ASCII,
// zero bytes, the UTF-8 walk), on a little-endian and a big-endian machine.
#include <gtest/gtest.h>

#include <string>

#include "app/documents/EncodingGuess.h"

namespace vornic::app {
namespace {

using E = DocumentEncoding;

struct Case {
    const char* what;
    std::string bytes;
    E expected;
};

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

const Case kCases[] = {
    {"empty", "", E::Ascii},
    // marks
    {"FE FF alone", B({0xFE, 0xFF}), E::Utf16BE},
    {"FF FE alone", B({0xFF, 0xFE}), E::Utf16LE},
    {"FF FE 00: too short for UTF-32", B({0xFF, 0xFE, 0x00}), E::Utf16LE},
    {"FF FE 00 00", B({0xFF, 0xFE, 0x00, 0x00}), E::Utf32LE},
    {"00 00 FE FF", B({0x00, 0x00, 0xFE, 0xFF}), E::Utf32BE},
    {"EF BB BF alone", B({0xEF, 0xBB, 0xBF}), E::Utf8},
    {"a mark decides over what follows", B({0xFE, 0xFF, 0xC3, 0x28, 0x80}), E::Utf16BE},
    {"EF BB without BF is no mark", B({0xEF, 0xBB, 0x41}), E::SystemDefault},
    // ASCII, zero bytes included
    {"UTF-16LE ASCII text without mark", B({0x41, 0x00, 0x42, 0x00}), E::Ascii},
    {"plain ASCII", "select a = 1\n", E::Ascii},
    // zero bytes of UTF-16 without a mark
    {"00 E9", B({0x00, 0xE9}), E::Utf16BE},
    {"E9 00", B({0xE9, 0x00}), E::Utf16LE},
    {"E9 00 41: odd length", B({0xE9, 0x00, 0x41}), E::SystemDefault},
    {"00 41 00 E9 00 20", B({0x00, 0x41, 0x00, 0xE9, 0x00, 0x20}), E::Utf16BE},
    {"00 41 20 AC: above U+00FF", B({0x00, 0x41, 0x20, 0xAC}), E::SystemDefault},
    {"half the characters NUL is not UTF-16", B({0x00, 0xE9, 0x00, 0x00}), E::SystemDefault},
    // the UTF-8 walk
    {"C3 A9", B({0xC3, 0xA9}), E::Utf8},
    {"E9 alone: cut short", B({0xE9}), E::SystemDefault},
    {"C0 80: overlong", B({0xC0, 0x80}), E::SystemDefault},
    {"C1 BF: overlong", B({0xC1, 0xBF}), E::SystemDefault},
    {"E0 9F BF: overlong", B({0xE0, 0x9F, 0xBF}), E::SystemDefault},
    {"E0 A0 80: smallest three-byte", B({0xE0, 0xA0, 0x80}), E::Utf8},
    {"F0 8F BF BF: overlong", B({0xF0, 0x8F, 0xBF, 0xBF}), E::SystemDefault},
    {"F0 90 80 80: smallest four-byte", B({0xF0, 0x90, 0x80, 0x80}), E::Utf8},
    {"F4 8F BF BF: U+10FFFF", B({0xF4, 0x8F, 0xBF, 0xBF}), E::Utf8},
    {"F4 90 80 80: past U+10FFFF", B({0xF4, 0x90, 0x80, 0x80}), E::SystemDefault},
    {"F5 80 80 80", B({0xF5, 0x80, 0x80, 0x80}), E::SystemDefault},
    {"ED A0 80: an encoded surrogate passes", B({0xED, 0xA0, 0x80}), E::Utf8},
    {"E2 82 without its third byte", B({0x41, 0xE2, 0x82}), E::SystemDefault},
    {"E2 82 41: bad continuation", B({0xE2, 0x82, 0x41}), E::SystemDefault},
    {"ASCII with one lone 80", B({0x61, 0x62, 0x80, 0x63}), E::SystemDefault},
    {"text with euro and umlauts", "Preis 5 \xE2\x82\xAC f\xC3\xBCr Z\xC3\xBCrich\n", E::Utf8},
    {"Windows-1252 text", "Preis 5 \x80 f\xFCr Z\xFCrich\n", E::SystemDefault},
};

TEST(EncodingGuessTest, EveryStepOfTheGuess) {
    for (const Case& c : kCases) {
        EXPECT_EQ(GuessEncoding(c.bytes).encoding, c.expected)
            << c.what << ": got " << EncodingName(GuessEncoding(c.bytes).encoding);
        // The order of the machine only decides what is plain.
        EXPECT_EQ(GuessEncoding(c.bytes, std::endian::big).encoding, c.expected) << c.what;
        EXPECT_EQ(GuessEncoding(c.bytes, std::endian::little).encoding, c.expected) << c.what;
    }
}

TEST(EncodingGuessTest, PlainIsTheMachinesOwnOrder) {
    struct Plain {
        std::string bytes;
        bool plainOnLittle, plainOnBig;
    };
    const Plain table[] = {
        {B({0xFF, 0xFE}), true, false},              // UTF-16LE
        {B({0xFE, 0xFF}), false, true},              // UTF-16BE
        {B({0xFF, 0xFE, 0x00, 0x00}), true, false},  // UTF-32LE
        {B({0x00, 0x00, 0xFE, 0xFF}), false, true},  // UTF-32BE
        {B({0xE9, 0x00}), true, false},              // UTF-16LE without mark
        {B({0x00, 0xE9}), false, true},              // UTF-16BE without mark
        {B({0xC3, 0xA9}), false, false},             // UTF-8 is never plain
        {"abc", false, false},
        {B({0x80}), false, false},
    };
    for (const Plain& p : table) {
        EXPECT_EQ(GuessEncoding(p.bytes, std::endian::little).plain, p.plainOnLittle);
        EXPECT_EQ(GuessEncoding(p.bytes, std::endian::big).plain, p.plainOnBig);
    }
    // This machine's own order is the default.
    EXPECT_EQ(GuessEncoding(B({0xFF, 0xFE})).plain, std::endian::native == std::endian::little);
}

TEST(EncodingGuessTest, OnlyTheFirstFourBytesAreMarks) {
    // A mark later in the text is content: UTF-8 (EF BB BF is valid UTF-8).
    EXPECT_EQ(GuessEncoding("a\xEF\xBB\xBF").encoding, E::Utf8);
    // A large ASCII text with a single high byte at its very end.
    std::string big(1 << 20, 'x');
    big += '\xE9';
    EXPECT_EQ(GuessEncoding(big).encoding, E::SystemDefault);
    big.back() = '\x7F';
    EXPECT_EQ(GuessEncoding(big).encoding, E::Ascii);
}

}  // namespace
}  // namespace vornic::app
