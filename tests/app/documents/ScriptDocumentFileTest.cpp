// Opening a document's bytes: one small fixture per encoding, with and
// without a byte-order mark, read and compared character by character; bad
// units; what is refused before it is opened (a FIFO, a folder).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../../base/HangCeiling.h"
#include "app/documents/DocumentText.h"
#include "app/documents/ScriptDocumentFile.h"
#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/lines/LineManager.h"

namespace vornic::app {
namespace {

namespace fs = std::filesystem;
using E = DocumentEncoding;

// Document loading is checked along two roads: fixture files on disk go through
// LoadScriptDocument, and byte strings built in memory go through GuessEncoding and then
// DecodeDocument. Both roads mostly end in expectSameCharacters, which compares code points rather
// than UTF-8 bytes. The strings below are the expected contents of the fixtures, so a change to
// one needs the same change in its files. Fixture paths are relative, so the working directory
// must hold fixtures/. The ScratchFolder tests make their own files in a temporary folder instead.
const std::string kWide = "// St\u00e4dte \u2014 na\u00efve caf\u00e9 \u2615 \U0001D11E\nrelation name, city\n"
                          "insert \"Zo\u00eb\", \"Z\u00fcrich\"\nprint\n";
// Holds no character above U+00FF, so each of its UTF-16 units has a zero byte. The two UTF-16
// fixtures without a mark use this text.
const std::string kLatin = "// St\u00e4dte, na\u00efve caf\u00e9\nrelation name, city\n"
                           "insert \"Zo\u00eb\", \"Z\u00fcrich\"\nprint\n";
// The euro sign and the dash are bytes 0x80 and 0x97 in Windows-1252, where Latin-1 has control
// characters. Decoding the fixture as Latin-1 would therefore fail the comparison.
const std::string kWindows = "// Preis 5 \u20ac \u2014 St\u00e4dte\nrelation name\ninsert \"Zo\u00eb\"\nprint\n";
const std::string kAscii = "// plain\nrelation name\ninsert \"Zoe\"\nprint\n";

// Expects bare LF input: "a\nb" becomes "a\r\nb", but a CRLF already present would become CR CR
// LF.
std::string crlf(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Character by character, so a wrong code point says where it is.
void expectSameCharacters(const std::string& got, const std::string& want, const std::string& what) {
    const std::u32string g = utf8::toUtf32(got), w = utf8::toUtf32(want);
    // The sizes must agree before the loop indexes both strings. A failed ASSERT leaves only this
    // helper, so the calling test goes on with its next row.
    ASSERT_EQ(g.size(), w.size()) << what << ": " << got;
    for (size_t i = 0; i < w.size(); ++i)
        ASSERT_EQ(static_cast<uint32_t>(g[i]), static_cast<uint32_t>(w[i])) << what << " at character " << i;
}

TEST(ScriptDocumentFileTest, EveryEncodingOpensToTheSameCharacters) {
    struct Fixture {
        const char* file;
        E guessed;
        // A reference into the constants above, which outlive the table.
        const std::string& text;
        bool crlf;
    };
    const Fixture fixtures[] = {
        {"ascii.vnx", E::Ascii, kAscii, false},
        {"utf8.vnx", E::Utf8, kWide, false},
        {"utf8-bom.vnx", E::Utf8, kWide, false},
        {"utf16le.vnx", E::Utf16LE, kLatin, false},
        {"utf16be.vnx", E::Utf16BE, kLatin, false},
        {"utf16le-bom.vnx", E::Utf16LE, kWide, false},
        {"utf16be-bom.vnx", E::Utf16BE, kWide, false},
        {"utf32le-bom.vnx", E::Utf32LE, kWide, false},
        {"utf32be-bom.vnx", E::Utf32BE, kWide, false},
        {"windows1252.vnx", E::SystemDefault, kWindows, false},
        {"utf16le-bom-crlf.vnx", E::Utf16LE, kWide, true},
    };
    for (const Fixture& f : fixtures) {
        const std::optional<ScriptDocument> doc = LoadScriptDocument(std::string("fixtures/") + f.file);
        ASSERT_TRUE(doc) << f.file;
        EXPECT_EQ(doc->guess.encoding, f.guessed) << f.file;
        // byteCount is the size on disk, so it includes the mark and differs from the length of
        // the decoded UTF-8 text.
        EXPECT_EQ(doc->byteCount, fs::file_size(std::string("fixtures/") + f.file)) << f.file;
        // Loading keeps CR LF as it stands, so the expected text is converted rather than the
        // loaded one.
        expectSameCharacters(doc->text, f.crlf ? crlf(f.text) : f.text, f.file);
    }
}

TEST(ScriptDocumentFileTest, TheFirstLineEndDecidesTheDocuments) {
    struct Ending {
        const char* file;
        const char* ending;
    };
    for (const Ending& e : {Ending{"utf16le-bom-crlf.vnx", "\r\n"}, Ending{"utf32be-bom.vnx", "\n"}}) {
        const std::optional<ScriptDocument> doc = LoadScriptDocument(std::string("fixtures/") + e.file);
        ASSERT_TRUE(doc);
        // What the editor's text assignment does with it: the line index
        // takes the first delimiter it meets.
        auto buffer = std::make_shared<editor::GapBuffer>();
        buffer->setText(doc->text);
        editor::LineManager lines(buffer, 4);
        // The line index gets only a length here and reads the characters from the buffer it
        // shares, so the buffer has to be filled first.
        lines.setText(buffer->Length());
        EXPECT_EQ(lines.lineEnding(), e.ending) << e.file;
        // The text has four line ends, and the empty line after the last one counts as the fifth.
        EXPECT_EQ(lines.Count(), 5) << e.file;
    }
}

TEST(ScriptDocumentFileTest, BadUnitsBecomeReplacementCharacters) {
    struct Bad {
        const char* what;
        // Rows with NUL bytes pass an explicit length, since a plain literal would end at the
        // first NUL. Literals are split before "a" and "b" because both are hex digits and would
        // be taken into the \x escape.
        std::string bytes;
        E encoding;
        std::string text;
    };
    const std::string R = "\uFFFD";
    // A bad unit costs one U+FFFD and decoding goes on behind it. In the first row FF FE is the
    // mark, 61 00 is "a", 00 D8 is the lone surrogate D800, and 62 00 is still read as "b".
    const Bad table[] = {
        {"UTF-16LE lone high surrogate", std::string("\xFF\xFE" "a\0\x00\xD8" "b\0", 8), E::Utf16LE, "a" + R + "b"},
        {"UTF-16LE lone low surrogate", std::string("\xFF\xFE" "a\0\x00\xDC" "b\0", 8), E::Utf16LE, "a" + R + "b"},
        {"UTF-16BE surrogate pair", std::string("\xFE\xFF\xD8\x34\xDD\x1E", 6), E::Utf16BE, "\U0001D11E"},
        {"UTF-16BE odd byte at the end", std::string("\xFE\xFF\x00" "a" "\x00", 5), E::Utf16BE, "a" + R},
        {"UTF-16LE high surrogate at the end", std::string("\xFF\xFE" "a\0\x3D\xD8", 6), E::Utf16LE, "a" + R},
        {"UTF-32LE past U+10FFFF", std::string("\xFF\xFE\0\0" "a\0\0\0" "\0\0\x11\0" "b\0\0\0", 16), E::Utf32LE,
         "a" + R + "b"},
        {"UTF-32BE two bytes too few", std::string("\0\0\xFE\xFF\0\0\0a\0\0", 10), E::Utf32BE, "a" + R},
        {"UTF-8 with a mark and a bad byte", "\xEF\xBB\xBF" "a\xC3(b", E::Utf8, "a" + R + "(b"},
        {"Windows-1252 undefined byte", "a\x81\x80", E::SystemDefault, "a\u0081\u20AC"},
        {"UTF-16LE NUL character kept", std::string("\xFF\xFE" "a\0\0\0b\0", 8), E::Utf16LE, std::string("a\0b", 3)},
    };
    for (const Bad& b : table) {
        const EncodingGuess guess = GuessEncoding(b.bytes);
        EXPECT_EQ(guess.encoding, b.encoding) << b.what;
        expectSameCharacters(DecodeDocument(b.bytes, guess), b.text, b.what);
    }
}

TEST(ScriptDocumentFileTest, ALeadingMarkIsDroppedOnEveryRoad) {
    // U+FEFF at the start of UTF-16 or UTF-32 text: the explicitly ordered
    // decoders keep it as a character, so it is dropped after decoding. A
    // second U+FEFF further on is content.
    const std::string twice = std::string("\xFF\xFE\xFF\xFE" "a\0", 6);
    expectSameCharacters(DecodeDocument(twice, GuessEncoding(twice)), "\uFEFF" "a", "two marks");
    expectSameCharacters(DecodeDocument("\xEF\xBB\xBF", GuessEncoding("\xEF\xBB\xBF")), "", "mark only");
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes running side by side out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("vornic-open-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run with the same process id may have left a folder behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ScratchFolder, WhatIsNoPlainFileIsRefusedWithoutOpeningIt) {
    // A FIFO with no writer would block an open for reading forever: loaded
    // off this thread, so such an open fails the test instead of stalling it.
    const fs::path fifo = dir / "x.vnx";
    // If the FIFO were not made, the load would be refused as a missing file and the test would
    // prove nothing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Shared with the lambda, so a load still blocked when the test gives up writes to living
    // memory. It starts true, so only a finished, refused load makes it false.
    auto loaded = std::make_shared<std::atomic<bool>>(true);
    ASSERT_TRUE(testsupport::returnsInTime([path = fifo.string(), loaded] {
        *loaded = LoadScriptDocument(path).has_value();
    })) << "the FIFO was opened and blocked";
    EXPECT_FALSE(*loaded);

    fs::create_directories(dir / "folder.vnx");
    EXPECT_FALSE(LoadScriptDocument((dir / "folder.vnx").string()));
    EXPECT_FALSE(LoadScriptDocument((dir / "missing.vnx").string()));
    // Reading /dev/null ends at once, so it would pass for an empty file if its type were not
    // looked at.
    EXPECT_FALSE(LoadScriptDocument("/dev/null")) << "a device";
}

TEST_F(ScratchFolder, AnEmptyFileOpensEmpty) {
    const fs::path empty = dir / "empty.vnx";
    std::ofstream(empty).close();
    const std::optional<ScriptDocument> doc = LoadScriptDocument(empty.string());
    // An empty file is a document with no text, unlike a refusal, which gives no value.
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->byteCount, 0u);
    EXPECT_EQ(doc->text, "");
}

TEST_F(ScratchFolder, ALinkOpensTheFileItNames) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is loaded.
    std::ofstream(dir / "real.vnx") << "print\n";
    fs::create_symlink(dir / "real.vnx", dir / "link.vnx");
    const std::optional<ScriptDocument> doc = LoadScriptDocument((dir / "link.vnx").string());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->text, "print\n");
}

}  // namespace
}  // namespace vornic::app
