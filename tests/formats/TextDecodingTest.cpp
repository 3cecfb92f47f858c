// Decoding data files: the four encodings of the read command, the five
// bytes Windows-1252 leaves undefined, the byte-order mark and bad UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"
#include "formats/TextDecoding.h"

namespace vornic {
namespace {

char32_t decodeByte(unsigned char b, TextEncoding e) {
    const std::string text = DecodeText(std::string(1, static_cast<char>(b)), e);
    const std::u32string cps = utf8::toUtf32(text);
    return cps.size() == 1 ? cps[0] : 0xFFFFFFFF;
}

TEST(TextDecoding, EncodingWords) {
    EXPECT_EQ(EncodingForWord("macroman"), TextEncoding::MacRoman);
    EXPECT_EQ(EncodingForWord("windowslatin1"), TextEncoding::WindowsLatin1);
    EXPECT_EQ(EncodingForWord("latin1"), TextEncoding::Latin1);
    EXPECT_EQ(EncodingForWord("utf8"), TextEncoding::Utf8);
    for (const char* other : {"", "Latin1", "utf-8", "ebcdic"}) {
        EXPECT_EQ(EncodingForWord(other), TextEncoding::Utf8) << other;
    }
}

TEST(TextDecoding, EveryByteOfTheSingleByteEncodings) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(decodeByte(byte, TextEncoding::Latin1), static_cast<char32_t>(b)) << b;
        if (b < 0x80) {
            EXPECT_EQ(decodeByte(byte, TextEncoding::WindowsLatin1), static_cast<char32_t>(b)) << b;
            EXPECT_EQ(decodeByte(byte, TextEncoding::MacRoman), static_cast<char32_t>(b)) << b;
        }
    }
    const struct {
        TextEncoding e;
        unsigned char byte;
        char32_t cp;
    } cases[] = {
        {TextEncoding::WindowsLatin1, 0x80, 0x20AC}, {TextEncoding::WindowsLatin1, 0x9F, 0x0178},
        {TextEncoding::WindowsLatin1, 0xE9, 0x00E9}, {TextEncoding::WindowsLatin1, 0x81, 0x0081},
        {TextEncoding::WindowsLatin1, 0x8D, 0x008D}, {TextEncoding::WindowsLatin1, 0x8F, 0x008F},
        {TextEncoding::WindowsLatin1, 0x90, 0x0090}, {TextEncoding::WindowsLatin1, 0x9D, 0x009D},
        {TextEncoding::MacRoman, 0x80, 0x00C4},      {TextEncoding::MacRoman, 0x8E, 0x00E9},
        {TextEncoding::MacRoman, 0xA5, 0x2022},      {TextEncoding::MacRoman, 0xDB, 0x20AC},
        {TextEncoding::MacRoman, 0xCA, 0x00A0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeByte(c.byte, c.e), c.cp) << static_cast<int>(c.byte);
    }
}

TEST(TextDecoding, MixedTextAndByteOrderMark) {
    EXPECT_EQ(DecodeText("caf\xe9 au lait", TextEncoding::Latin1), "caf\xc3\xa9 au lait");
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF" "abc", TextEncoding::Utf8), "abc");
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF" "a\xe9", TextEncoding::Latin1), "a\xc3\xa9");
    EXPECT_EQ(DecodeText("a\xEF\xBB\xBF", TextEncoding::Utf8), "a\xEF\xBB\xBF") << "only a leading mark";
    EXPECT_EQ(DecodeText("", TextEncoding::MacRoman), "");
}

TEST(TextDecoding, InvalidUtf8BytesBecomeReplacementCharacters) {
    EXPECT_EQ(DecodeText("d\xc3\xa9j\xe0", TextEncoding::Utf8), "d\xc3\xa9j\xef\xbf\xbd");
    EXPECT_EQ(DecodeText("\xff\xfe", TextEncoding::Utf8), "\xef\xbf\xbd\xef\xbf\xbd");
    const std::string valid = "plain \xe2\x82\xac text";
    EXPECT_EQ(DecodeText(valid, TextEncoding::Utf8), valid);
}

// The text-taking form decodes exactly as the viewing form does.
TEST(TextDecoding, OwnTextDecodesAsTheView) {
    const char* const inputs[] = {"", "abc", "\xEF\xBB\xBF" "abc", "\xEF\xBB\xBF", "a\xEF\xBB\xBF",
                                  "d\xc3\xa9j\xe0", "\xEF\xBB\xBF" "\xff", "caf\xe9", "plain \xe2\x82\xac"};
    for (const char* in : inputs) {
        for (const TextEncoding e : {TextEncoding::Utf8, TextEncoding::Latin1, TextEncoding::MacRoman}) {
            EXPECT_EQ(DecodeOwnText(std::string(in), e), DecodeText(in, e)) << in;
        }
    }
}

// A whole file is decoded a slice at a time. Whatever lies where a slice
// would end (a character cut anywhere, stray continuation bytes, a run of
// four of them), the result is the one-pass result.
TEST(TextDecoding, TextsDecodeInSlicesAsInOnePass) {
    constexpr size_t kSlice = 8;
    const std::string around[] = {
        "\xF0\x9F\x98\x80",          // a four-byte character
        "\xE2\x82\xAC",              // three bytes
        "\xC3\xA9",                  // two bytes
        "\x80\x80\x80\x80\x80",      // stray continuation bytes
        "\xF0\x9F\x98\x80\x80",      // a character and a stray byte
        "\xE2\x82" "a",              // a character cut short
    };
    for (const std::string& piece : around) {
        for (size_t at = 0; at + piece.size() <= 3 * kSlice; ++at) {
            std::string text(3 * kSlice, 'a');
            text.replace(at, piece.size(), piece);
            const std::string expected = utf8::isValid(text) ? text : utf8::sanitize(text);
            EXPECT_EQ(DecodeTextInSlices(text, TextEncoding::Utf8, kSlice), expected) << at;
        }
    }
    std::string latin(2 * kSlice + 3, 'a');
    latin[kSlice - 1] = '\xe9';
    latin[kSlice] = '\xe9';
    std::string expected(2 * kSlice + 3, 'a');
    expected.replace(kSlice - 1, 2, "\xc3\xa9\xc3\xa9");
    EXPECT_EQ(DecodeTextInSlices(latin, TextEncoding::Latin1, kSlice), expected);
}

}  // namespace
}  // namespace vornic
