// The CSV reader: header rules, the field parser's states, fields over
// several lines, line ends, the strict and lenient counts, errors with the
// physical line, and the progress reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "formats/CsvReader.h"
#include "formats/TextDecoding.h"
#include "tests/relation/RelationTestSupport.h"

namespace vornic {
namespace {

using testing::ProgressRecorder;
using testing::raised;
using testing::Raised;
using testing::Rows;
using testing::rowsOf;

struct Read {
    std::vector<std::string> header;
    Rows rows;
    Raised error;
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Read& r) {
    os << "header [";
    for (const auto& n : r.header) os << n << ';';
    os << "] rows [";
    for (const auto& row : r.rows) {
        os << '(';
        for (const auto& v : row) os << '"' << v << "\" ";
        os << ')';
    }
    return os << "] " << r.error;
}

Read readCSV(std::string_view text, bool lenient = false) {
    Relation r;
    const Raised error = raised([&] { SetCSV(r, text, lenient); });
    return {r.header->names(), rowsOf(r), error};
}

// The same text's bytes streamed in chunks of `chunk` bytes, handed out by
// the source `piece` bytes at a time, read into storage when one is lent.
Read readStreamed(std::string_view bytes, TextEncoding e, size_t chunk, size_t piece, bool lenient = false,
                  ReadBuffer* storage = nullptr) {
    Relation r;
    TextSource source(bytes, piece);
    const Raised error = raised([&] { ReadCSV(r, source, e, lenient, chunk, storage); });
    return {r.header->names(), rowsOf(r), error};
}

const Raised ok{"(no error)", -1};

Raised countError(int line, int header, int fields) {
    return {std::string("Read CSV field count in row not header count (line: ").append(std::to_string(line)) +
                std::string(", header: ").append(std::to_string(header)) +
                std::string(", fields:").append(std::to_string(fields)) + ")",
            99};
}

TEST(SetCSV, HeaderLine) {
    struct Case {
        std::string text;
        Read expected;
    };
    const Raised invalid{"Invalid name", 102};
    const Case cases[] = {
        {"", {{}, {}, ok}},
        {"# only\n#comments", {{}, {}, ok}},
        {"a,b", {{"a", "b"}, {}, ok}},
        {"#c1\n#c2\nx,y\n1,2", {{"x", "y"}, {{"1", "2"}}, ok}},
        {" #h\n1", {{"h"}, {{"1"}}, ok}},           // a blank first: the header line
        {"x\n#1", {{"x"}, {{"#1"}}, ok}},          // after the header: a row
        {"a,b;c\n1,2;3", {{"a_b", "c"}, {{"1,2", "3"}}, ok}},
        {"\"name\",b\n1,2", {{"name_", "b"}, {{"1", "2"}}, ok}},
        {" First Name , Größe ,x y\n1,2,3", {{"First_Name", "Gr__e", "x_y"}, {{"1", "2", "3"}}, ok}},
        {"a b,a_b\n1", {{"a_b"}, {{"1"}}, ok}},
        {"a b,a_b\n1,2", {{"a_b"}, {}, countError(2, 1, 2)}},
        {"a,b,\n1,2,3", {{"a", "b"}, {}, invalid}},
        {"a,,b", {{"a"}, {}, invalid}},
        {"1,a", {{}, {}, invalid}},
        {"a,12", {{"a"}, {}, invalid}},
        {"\n1", {{}, {}, invalid}},  // the empty header line is one empty piece
    };
    for (const Case& c : cases) EXPECT_EQ(readCSV(c.text), c.expected) << c.text;
}

TEST(SetCSV, Fields) {
    struct Case {
        std::string text;
        Rows rows;
    };
    const Case cases[] = {
        {"a,b,c\n1 , 2 , 3 ", {{"1", "2", " 3 "}}},
        {"a,b\n\" x \",y", {{" x ", "y"}}},
        {"a,b\nzz\"q\"ww,y", {{"q", "y"}}},
        {"a,b\n\"x\"yz\"w\" v,u", {{"w", "u"}}},  // a second quote reopens and empties the field
        {"a\n\"say \"\"hi\"\"\"", {{"say \"hi\""}}},
        {"a,b\n\"\",\"\"\"\"", {{"", "\""}}},
        {"a,b\n\"1,2\",3", {{"1,2", "3"}}},
        {"a;b\n\"1;2\";3,4", {{"1;2", "3,4"}}},
        {"a,b\n1,", {{"1", ""}}},
        {"a\n\n2", {{""}, {"2"}}},
        {"a\n1\n2\n1", {{"1"}, {"2"}}},  // an equal row keeps the first one's place
        {"a,b\n\"x\",\"y\" ", {{"x", "y"}}},
        {"a\n\"tab\tand é\"", {{"tab\tand é"}}},
        // a quoted field closed in its line, then dropped text, a reopening
        // quote, or a doubled quote that sends it through the buffer
        {"a,b\n\"ab\"cd,e", {{"ab", "e"}}},
        {"a,b\n\"ab\"x\"cd\",e", {{"cd", "e"}}},
        {"a,b\n\"ab\"x\"c\"\"d\",e", {{"c\"d", "e"}}},
        {"a,b\n\"ab\"\"\",\"", {{"ab\"", ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(readCSV(c.text).rows, c.rows) << c.text;
}

// Lines are cut sixteen bytes at a time: separators and quotes in the
// first block, in later ones and in the overlapping last block all count,
// at every line length around the block size.
TEST(SetCSV, LongLinesCutAsShortOnes) {
    const std::string a16(16, 'a');
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {a16 + "," + a16 + ",b", {a16, a16, "b"}},
        {" x ,  " + a16 + "  ,yy,z , w ", {"x", a16, "yy", "z", " w "}},  // the last field untrimmed
        {std::string(15, 'c') + ",d", {std::string(15, 'c'), "d"}},         // a separator at 15
        {a16 + ",", {a16, ""}},                                              // at 16, the line's end
        {std::string(31, 'e') + ",f", {std::string(31, 'e'), "f"}},
        {std::string(32, 'e') + ",", {std::string(32, 'e'), ""}},
        {std::string(17, 'g'), {std::string(17, 'g')}},
        {a16 + ",\"x,y\",b", {a16, "x,y", "b"}},                              // a quote at 17
        {std::string(15, 'h') + ",\"q\"", {std::string(15, 'h'), "q"}},       // a quote at 16
        {"i,\"" + a16 + a16 + "\"", {"i", a16 + a16}},
        {std::string(20, 'j') + ",k\"l\"", {std::string(20, 'j'), "l"}},        // a quote in the last block only
        {",,,,,,,,,,,,,,,,,,,,", std::vector<std::string>(21, "")},
    };
    for (const Case& c : cases) {
        std::string header = "c0";
        for (size_t k = 1; k < c.fields.size(); ++k) header += std::string(",c").append(std::to_string(k));
        EXPECT_EQ(readCSV(header + "\n" + c.line).rows, Rows{c.fields}) << c.line;
    }
}

TEST(SetCSV, QuotedFieldsOverSeveralLinesAndLineEnds) {
    struct Case {
        std::string text;
        Rows rows;
    };
    const Case cases[] = {
        {"a,b\n\"x\ny\",z", {{"x y", "z"}}},
        {"a,b\r\n\"x\r\ny\",z\r\n1,2", {{"x y", "z"}, {"1", "2"}}},
        {"a,b\r\"x\r\ry\",z", {{"x  y", "z"}}},  // an empty line inside the field
        {"a\n\"x\ny\nz", {{"x y z"}}},             // never closed: the rest of the text
        {"a\n\"x\"\"\n\"\"y\"", {{"x\" \"y"}}},    // a doubled quote either side of the line end
        {"a,b\r\n1,2\r3,4\n5,6\r\n", {{"1", "2"}, {"3", "4"}, {"5", "6"}}},
        {"a\n1\n", {{"1"}}},                        // a final line end starts no further line
        {"a\n1\n\n", {{"1"}, {""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(readCSV(c.text).rows, c.rows) << c.text;
}

TEST(SetCSV, FieldCountStrictAndLenient) {
    struct Case {
        std::string text;
        bool lenient;
        Read expected;
    };
    const Case cases[] = {
        {"a,b\n1,2\n3\n4,5", false, {{"a", "b"}, {{"1", "2"}}, countError(3, 2, 1)}},
        {"a,b\n1,2\n3,4,5", false, {{"a", "b"}, {{"1", "2"}}, countError(3, 2, 3)}},
        {"#c\na,b\n\n", false, {{"a", "b"}, {}, countError(3, 2, 1)}},
        // The line counts every physical line, also those inside quoted fields.
        {"a,b\n\"x\ny\nz\",1\n1,2,3", false, {{"a", "b"}, {{"x y z", "1"}}, countError(5, 2, 3)}},
        {"a,b,c\n1", true, {{"a", "b", "c"}, {{"1", "", ""}}, ok}},
        {"a,b\n\n", true, {{"a", "b"}, {{"", ""}}, ok}},
        {"a\n1,2,3", true, {{"a"}, {{"1"}}, ok}},
    };
    for (const Case& c : cases) EXPECT_EQ(readCSV(c.text, c.lenient), c.expected) << c.text;
}

TEST(SetCSV, ReplacesHeaderAndRowsAndKeepsTheRest) {
    Relation r = testing::makeRelation("old", {{"1"}});
    r.formats.set("old", "%d");
    r.labels.set("a", "A");
    std::vector<std::string> lines{"a,b", "1,2"};
    SetCSV(r, lines, false);
    EXPECT_EQ(r.header->names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rowsOf(r), (Rows{{"1", "2"}}));
    EXPECT_EQ(r.formats.size(), 1u);
    EXPECT_EQ(r.labels.size(), 1u);
}

// Streamed in chunks, every text reads as the whole decoded text does:
// chunk ends inside quoted fields, between CR and LF, inside characters and
// inside the mark change nothing, nor do the error's line numbers.
TEST(ReadCSV, ChunkedReadsAsTheWholeText) {
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        bool lenient;
        Read expected;
    };
    const TextEncoding utf8 = TextEncoding::Utf8;
    const Case cases[] = {
        {"a,b\n\"x,\ny\",z\n1,2", utf8, false, {{"a", "b"}, {{"x, y", "z"}, {"1", "2"}}, ok}},
        {"a,b\r\n1,\"p\"\"q\r\nr\"\r\n3,4\r", utf8, false, {{"a", "b"}, {{"1", "p\"q r"}, {"3", "4"}}, ok}},
        {"a,b\r\r\n1,2\r\n", utf8, false, {{"a", "b"}, {}, countError(2, 2, 1)}},
        {"#x\r\na,b\n\"1\n\n2\",3\n4", utf8, false, {{"a", "b"}, {{"1  2", "3"}}, countError(6, 2, 1)}},
        {"a,b\n1,\"open\nstill", utf8, false, {{"a", "b"}, {{"1", "open still"}}, ok}},
        {"a,b,c\n\"q1\",\"q\n2\",\"q3\"\n\"x\",y,z", utf8, false,
         {{"a", "b", "c"}, {{"q1", "q 2", "q3"}, {"x", "y", "z"}}, ok}},
        {"\xEF\xBB\xBFn\xC3\xA4me\n\xE2\x82\xAC\xF0\x9F\x98\x80,\xC3\xA9\n\xC3\xA9", utf8, true,
         {{"n_me"}, {{"\xE2\x82\xAC\xF0\x9F\x98\x80"}, {"\xC3\xA9"}}, ok}},
        {"v\nd\xC3\xA9j\xE0\n\xE2\x82", utf8, false, {{"v"}, {{"d\xC3\xA9j\xEF\xBF\xBD"}, {"\xEF\xBF\xBD\xEF\xBF\xBD"}}, ok}},
        {"v;w\ncaf\xE9;\"\xE9\n\xE8\"", TextEncoding::Latin1, false,
         {{"v", "w"}, {{"caf\xC3\xA9", "\xC3\xA9 \xC3\xA8"}}, ok}},
        {"v\n\x8E\x80", TextEncoding::MacRoman, false, {{"v"}, {{"\xC3\xA9\xC3\x84"}}, ok}},
        {"v\n\x80\x81", TextEncoding::WindowsLatin1, false, {{"v"}, {{"\xE2\x82\xAC\xC2\x81"}}, ok}},
        {"\xEF\xBB\xBF", utf8, false, {{}, {}, ok}},
        {"a\n1\n2\n1\n2\n3", utf8, false, {{"a"}, {{"1"}, {"2"}, {"3"}}, ok}},
    };
    for (const Case& c : cases) {
        const std::string text = DecodeText(c.bytes, c.encoding);
        ASSERT_EQ(readCSV(text, c.lenient), c.expected) << ::testing::PrintToString(c.bytes);
        for (size_t chunk : {1, 2, 3, 4, 7, 4096}) {
            for (size_t piece : {size_t{1}, size_t{3}, SIZE_MAX}) {
                EXPECT_EQ(readStreamed(c.bytes, c.encoding, chunk, piece, c.lenient), c.expected)
                    << ::testing::PrintToString(c.bytes) << " chunk " << chunk << " piece " << piece;
            }
        }
    }
}

// Rows are filed in batches: a duplicate inside one batch or of a row of an
// earlier batch is dropped all the same, the first one keeping its place.
TEST(ReadCSV, DuplicatesInsideAndAcrossBatches) {
    std::string text = "k,v\n";
    Rows expected;
    for (int i = 0; i < 1500; ++i) {
        const int k = i < 700 ? i % 350 : (i * 7) % 900;  // repeats near and far
        text += std::to_string(k) + std::string(",x").append(std::to_string(k % 3)) + "\n";
    }
    std::set<int> seen;
    for (int i = 0; i < 1500; ++i) {
        const int k = i < 700 ? i % 350 : (i * 7) % 900;
        if (seen.insert(k).second)
            expected.push_back({std::to_string(k), std::string("x").append(std::to_string(k % 3))});
    }
    EXPECT_EQ(readCSV(text).rows, expected);
    EXPECT_EQ(readStreamed(text, TextEncoding::Utf8, 64, SIZE_MAX).rows, expected);
}

// A streamed row line is cut straight from the read bytes, sixty-four at a
// time, with shortcuts for plain and in-place quoted fields and its own
// search for the line end; it must come out as the line reader cuts it. Each tricky line is shifted by a leading
// field of every length from 0 to 70 before or after it, so that its
// quotes, separators and line end fall on both sides of a 64-byte window's
// edge, with long
// neighbours so that it lies inside a streamed stretch, and read in several
// chunk sizes, with LF, CR LF and CR line ends, strict (the error and its
// line too) and lenient. A test per line end, each on a core of its own:
// together they are long under the sanitizers.
void expectStreamedRowsCutAsTheLineReaderCutsThem(std::string_view end) {
    const std::string_view shapes[] = {
        "a,b,c",
        " a , b ,c ",
        "a ,b ,c",
        " a, b,c",
        "\"q\", b,c",
        ",,",
        "\"a,b\",c,\"d\"",
        "x,y,\"z\"",
        "\"\",\"\"",
        "\"\"\"\",x",
        "\"a\"\"b\",c",
        "x\"a,b\",c",
        "\"a\"x,b,c",
        "\"a\" ,b",
        "a,b,\"c",
        "\"a\nb\",c",
        "\"a,\nb\"\"\n\",\"c\"\nd",
        "\ta\t,b\x7F,\x7F" "c",
        "\xC3\xA9,b, \xC3\xA9 ",
        "q\"\"q,\"r\"\"\"",
        "\"long quoted field with, a separator inside that runs past a window\",z",
        ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,x",
        "a,b\r\nc,d",
        "\"a\"\r\n\"b\",\"c\"",
        "\"a\"\"\",b",
        "\"\"\"a\"\"\"",
        "\"a\"\"b\"\"c\",\"d\"\"\",e",
        "\"a\"\"b\" ,c",
        "\"a\"\"\nb\",c",
        "\"a\"\"",
    };
    // A row of many texts with doubled quotes, more than the parser's room
    // for their unquoted copies.
    std::string doubled;
    for (int k = 0; k < 8; ++k) doubled += std::string(k == 0 ? "\"" : ",\"") + std::string(20, 'q') + "\"\"" + std::string(20, 'r') + "\"";
    std::vector<std::string_view> all(std::begin(shapes), std::end(shapes));
    all.push_back(doubled);
    const std::string filler = std::string(70, 'f') + ",g,h\n";
    // The reads in the default chunk share one buffer: a fresh 256 KiB one
    // for each of the tens of thousands of reads is mapped and unmapped each
    // time under the sanitizers, most of what the test cost, and never grows
    // (every text here is far shorter). The small chunks keep buffers of
    // their own, which grow for the long lines.
    ReadBuffer defaultChunk;
    for (const std::string_view shape : all) {
        for (size_t pad = 0; pad <= 70; ++pad) {
            for (const bool padFirst : {true, false}) {
                const char sep = padFirst ? ',' : ';';
                std::string text = sep == ',' ? "h1,h2,h3\nfirst,1,2\n" : "h1;h2;h3\nfirst;1;2\n";
                std::string line = padFirst ? std::string(pad, 'p') + sep + std::string(shape)
                                            : std::string(shape) + sep + std::string(pad, 'p');
                std::string around = filler;
                if (sep == ';') {
                    std::replace(line.begin(), line.end(), ',', ';');
                    std::replace(around.begin(), around.end(), ',', ';');
                }
                text += around + line + "\n" + around + around + around;
                std::string ended;
                for (const char c : text) {
                    if (c == '\n') ended += end;
                    else ended += c;
                }
                for (const bool lenient : {false, true}) {
                    const Read expected = readCSV(ended, lenient);
                    for (size_t chunk : {size_t{150}, size_t{211}, ByteLines::kDefaultChunk}) {
                        ReadBuffer* const storage = chunk == ByteLines::kDefaultChunk ? &defaultChunk : nullptr;
                        EXPECT_EQ(readStreamed(ended, TextEncoding::Utf8, chunk, SIZE_MAX, lenient, storage), expected)
                            << ::testing::PrintToString(line) << " end " << ::testing::PrintToString(end) << " chunk "
                            << chunk << " lenient " << lenient;
                    }
                }
            }
        }
    }
    // The table reaches every branch: a quoted last field, a quoted field
    // before a separator, and the general parser after a doubled quote.
    EXPECT_EQ(readStreamed("a,b\n" + filler + "x,\"y,z\"\n" + filler + filler, TextEncoding::Utf8,
                           ByteLines::kDefaultChunk, SIZE_MAX, true).rows[1],
              (std::vector<std::string>{"x", "y,z"}));
    EXPECT_EQ(readStreamed("a,b,c\n" + filler + "\"x,y\",\"p\"\"q\",z\n" + filler + filler, TextEncoding::Utf8,
                           ByteLines::kDefaultChunk, SIZE_MAX).rows[1],
              (std::vector<std::string>{"x,y", "p\"q", "z"}));
}

TEST(ReadCSV, StreamedRowsCutAsTheLineReaderCutsThemWithLF) { expectStreamedRowsCutAsTheLineReaderCutsThem("\n"); }
TEST(ReadCSV, StreamedRowsCutAsTheLineReaderCutsThemWithCRLF) { expectStreamedRowsCutAsTheLineReaderCutsThem("\r\n"); }
TEST(ReadCSV, StreamedRowsCutAsTheLineReaderCutsThemWithCR) { expectStreamedRowsCutAsTheLineReaderCutsThem("\r"); }

TEST(CsvLines, EachLineEndEndsALine) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(CsvLines(""), V{});
    EXPECT_EQ(CsvLines("a"), V{"a"});
    EXPECT_EQ(CsvLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(CsvLines("a\n"), V{"a"});
    EXPECT_EQ(CsvLines("a\n\nb\n\n"), (V{"a", "", "b", ""}));  // LF only
    EXPECT_EQ(CsvLines("\n\r\n\r"), (V{"", "", ""}));
    EXPECT_EQ(CsvLines("a\n\rb"), (V{"a", "", "b"}));  // LF then CR: two line ends
}

// Lines "a" and then `rows` data lines; a quoted field over joinedLines + 1
// lines stands first when joinedLines > 0.
std::vector<int64_t> progress(int rows, int joinedLines) {
    std::vector<std::string> lines{"a"};
    if (joinedLines > 0) {
        lines.push_back("\"x");
        for (int k = 1; k < joinedLines; ++k) lines.push_back("y");
        lines.push_back("z\"");
        rows -= joinedLines + 1;
    }
    for (int k = 0; k < rows; ++k) lines.push_back(std::to_string(k));
    Relation r;
    auto recorder = std::make_shared<ProgressRecorder>();
    r.Notifier = recorder;
    SetCSV(r, lines, false);
    return recorder->calls;
}

TEST(SetCSV, ReportsProgressEvery5000Lines) {
    using P = std::vector<int64_t>;
    EXPECT_EQ(progress(5000, 0), P{});            // last index 5000
    EXPECT_EQ(progress(5001, 0), (P{0, 99}));     // before line indexes 0 and 5000
    EXPECT_EQ(progress(10000, 0), (P{0, 50, 100}));
    // Joined lines shorten the list that the percentages count: two joins
    // in 10003 lines report as 10001 lines do, once the joins are done.
    EXPECT_EQ(progress(10002, 2), (P{0, 50, 100}));
    EXPECT_EQ(progress(5002, 2), P{0});  // 5003 lines at the start, 5001 after the joins
}

// The streamed reader counts the lines first, so it reports as the reader
// of the list of lines does.
TEST(ReadCSV, ReportsProgressAsTheListReader) {
    for (const auto& [rows, joined] : {std::pair{5001, 0}, {10000, 0}, {10002, 2}, {5002, 2}}) {
        std::string text = "a\r\n\"x\n";
        for (int k = 1; k < joined; ++k) text += "y\n";
        text += "z\"\r\n";
        const int plain = joined > 0 ? rows - joined - 1 : rows;
        if (joined == 0) text = "a\n";
        for (int k = 0; k < plain; ++k) text += std::to_string(k) + "\n";
        Relation r;
        auto recorder = std::make_shared<ProgressRecorder>();
        r.Notifier = recorder;
        TextSource source(text);
        ReadCSV(r, source, TextEncoding::Utf8, false, 256);
        EXPECT_EQ(recorder->calls, progress(rows, joined)) << rows << " " << joined;
    }
}

}  // namespace
}  // namespace vornic
