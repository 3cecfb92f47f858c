// The quick scan against the general reader: every text the scan takes
// must read to the same document, and every text the reader refuses must
// be left by the scan (so the error comes, word for word, from the reader).
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "formats/DocumentError.h"
#include "formats/JsonDocument.h"
#include "formats/JsonScanner.h"

namespace vornic {
namespace {

// The reader's document, or its message.
struct Reading {
    bool ok = false;
    std::string message;
};

Reading byReader(std::string_view text, JsonDocument& doc) {
    try {
        doc = JsonDocument::ParseWithReader(text);
        return {true, {}};
    } catch (const DocumentError& e) {
        return {false, e.what()};
    }
}

std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(JsonScanner, TakesWhatTheReaderReadsAndGivesTheSameDocument) {
    const std::string good[] = {
        "{}",
        "[]",
        " \t\r\n[ \t\r\n] \t\r\n",
        R"({"a": {}, "b": [], "c": [{}, []]})",
        R"(["plain", "", "tab\tand\nline", "\"\\\/\b\f\n\r\t"])",
        R"(["\u0041\u00e9\u20ac\uD83D\uDE00", "\u0000mid", "x\ud834\udd1ey"])",
        "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xED\x9F\xBF \xEF\xBF\xBF \xF4\x8F\xBF\xBF\"]",
        R"(["esc\u00e9 then \u00e9 and more \" plain tail"])",
        R"([0, -0, 1, -1, 12.50, -0.0e-5, 1e400, -9E+999, 1E-2, 18446744073709551616, -9223372036854775809])",
        R"([123456789012345678901234567890, 0.000000000000000000000000000001e-400])",
        R"({"a": [1e400, 0, -0, 0.5e400, -0e999, 0E+400, "1e400 \" 2e400", 3e400]})",
        R"([true, false, null, [true], {"t": false, "n": null}])",
        R"({"a": 1, "b": 2, "a": 3})",
        R"({"a": {"x": 1}, "b": 2, "a": {"y": 3}, "c": 4, "b": [5]})",
        R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k3":33})",
        R"({"": 1, "a:b": 2, "\u0041": 3})",
        R"({"\"q\"": "a\\b", "name \"1\"": "x"})",
        nested(100'000, "[", "\"deep\"", "]"),
        nested(100'000, "{\"k\":", "[]", "}"),
        nested(1000, "[1,{\"a\":", "[]", "}]"),
    };
    for (const std::string& text : good) {
        JsonDocument reader;
        const Reading r = byReader(text, reader);
        ASSERT_TRUE(r.ok) << text.substr(0, 80) << ": " << r.message;
        JsonDocument scanned;
        ASSERT_TRUE(JsonScanner::Scan(text, scanned)) << text.substr(0, 80);
        EXPECT_TRUE(scanned == reader) << text.substr(0, 80);
        EXPECT_TRUE(JsonDocument::Parse(text) == reader) << text.substr(0, 80);
    }
}

TEST(JsonScanner, NamesArePlainWithoutEmptyNamesOrColons) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"a": [{"b": 1}], "c d": {"e\"": 2}})", true},
        {R"([{"a": 1}, {"": 2}])", false},
        {R"({"a": {"x:y": 1}})", false},
        {R"({"a": {"x\u003ay": 1}})", false},  // a colon written as an escape
        {R"(["a:b", {"c": "d:e"}])", true},     // colons in values do not count
    };
    for (const auto& [text, plain] : cases) {
        JsonDocument scanned;
        ASSERT_TRUE(JsonScanner::Scan(text, scanned)) << text;
        EXPECT_EQ(scanned.namesArePlain(), plain) << text;
        EXPECT_EQ(JsonDocument::ParseWithReader(text).namesArePlain(), plain) << text;
    }
}

TEST(JsonScanner, LeavesEveryTextTheReaderRefusesWithTheReadersMessage) {
    const std::string bad[] = {
        "",
        "   ",
        "\"text\"",
        "12",
        "null",
        "{",
        "[",
        "[1",
        "[1,]",
        "[,1]",
        "{,}",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{1: 2}",
        "{'a': 1}",
        "[1] [2]",
        "[1] x",
        "[1]]",
        "[01]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[1e+]",
        "[-]",
        "[+1]",
        "[- 1]",
        "[0x10]",
        "[NaN]",
        "[Infinity]",
        "[tru]",
        "[nul]",
        "[falsey]",
        "[True]",
        "[\"unterminated]",
        "[\"tab\tinside\"]",
        "[\"line\ninside\"]",
        "[\"bad \\x escape\"]",
        "[\"bad \\u12G4\"]",
        "[\"short \\u12\"]",
        "[\"lone high \\uD800\"]",
        "[\"lone high then text \\uD800x\"]",
        "[\"high then high \\uD800\\uD800\"]",
        "[\"lone low \\uDC00\"]",
        "[\"\xff\"]",
        "[\"\x80\"]",
        "[\"\xC0\xAF\"]",          // overlong
        "[\"\xC3\"]",              // cut short
        "[\"\xE0\x9F\xBF\"]",      // overlong three bytes
        "[\"\xED\xA0\x80\"]",      // a surrogate in UTF-8
        "[\"\xF0\x8F\xBF\xBF\"]",  // overlong four bytes
        "[\"\xF4\x90\x80\x80\"]",  // past U+10FFFF
        "[\"\xF5\x80\x80\x80\"]",
        std::string("[1,\0 2]", 7),
        std::string("[\"a\0b\"]", 7),
        "/* c */ []",
        "[1e400, 1,]",
        // Beside a number past the double range, which the reader first
        // refuses and then reads with it blanked: no two tokens may join.
        "[1e400, 0.1-1e400]",
        "[1e400.5]",
        "[1e400e5]",
        "[-1e400.]",
        "[1e400, 2-1e400, 3]",
        "[1e400, 01e400]",
        "[-1e400, -01e400, 2]",
        "[1e400, 1.e400]",
        nested(100'000, "[", "", "]") + "]",
        nested(100'000, "[", "", ""),
    };
    for (const std::string& text : bad) {
        JsonDocument reader;
        const Reading r = byReader(text, reader);
        ASSERT_FALSE(r.ok) << text.substr(0, 80);
        JsonDocument scanned;
        EXPECT_FALSE(JsonScanner::Scan(text, scanned)) << text.substr(0, 80);
        try {
            JsonDocument::Parse(text);
            ADD_FAILURE() << text.substr(0, 80);
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.what(), r.message) << text.substr(0, 80);
        }
    }
}

// The reader skips a leading byte order mark and ends its text at a NUL;
// the scan leaves such texts to it.
TEST(JsonScanner, ByteOrderMarkAndTrailingNulAreLeftToTheReader) {
    for (const std::string& text : {std::string("\xEF\xBB\xBF[1, \"x\"]"), std::string("[1, \"x\"]\0", 9),
                                   std::string("[1, \"x\"] \0 whatever", 18)}) {
        JsonDocument scanned;
        EXPECT_FALSE(JsonScanner::Scan(text, scanned));
        EXPECT_EQ(JsonDocument::Parse(text).root().compactText(), R"([1,"x"])");
    }
}

// The reader writes a fraction's decimal point as the user's locale has it;
// both readings keep the number as written, and one beyond the double range
// loads in any locale.
TEST(JsonScanner, NumbersAsWrittenInEveryLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the German locale is not installed";
    }
    std::string scanned, read, message;
    try {
        scanned = JsonDocument::Parse("[2.50, -1.5e400, 7]").root().compactText();
        read = JsonDocument::Parse("\xEF\xBB\xBF[2.50, -1.5e400, 7]").root().compactText();
    } catch (const DocumentError& e) {
        message = e.what();
    }
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(message, "");
    EXPECT_EQ(scanned, "[2.50,-1.5e400,7]");
    EXPECT_EQ(read, "[2.50,-1.5e400,7]");
}

}  // namespace
}  // namespace vornic
