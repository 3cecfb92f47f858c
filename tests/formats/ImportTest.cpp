// Import of file content: the choice of reading by file name, and each
// reading's columns and rows, as the examples give them.
#include <gtest/gtest.h>

#include <memory>

#include "formats/DocumentError.h"
#include "formats/Import.h"
#include "formats/ImportModule.h"
#include "formats/JsonDocument.h"
#include "tests/relation/RelationTestSupport.h"

namespace vornic {
namespace {

using testing::raised;
using testing::Raised;
using testing::Rows;
using testing::rowsOf;

TEST(ChooseReading, ByTheEndOfTheNameOnly) {
    struct Case {
        std::string name;
        ImportReading reading;
    };
    const Case cases[] = {
        {"data.json", ImportReading::JSON},        {".json", ImportReading::JSON},
        {"a.xml", ImportReading::XML},             {".xml", ImportReading::XML},
        {"page.wiki", ImportReading::WikiFields},  {"notes.txt", ImportReading::PlainText},
        {"report.json.bak", ImportReading::PlainText}, {"data.JSON", ImportReading::PlainText},
        {"json", ImportReading::PlainText},        {"", ImportReading::PlainText},
        {"é.xml", ImportReading::XML},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseReading(c.name), c.reading) << c.name;
}

struct Imported {
    std::vector<std::string> header;
    Rows rows;
    bool operator==(const Imported&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Imported& r) {
    for (const auto& n : r.header) os << n << ';';
    os << " |";
    for (const auto& row : r.rows) {
        for (const auto& v : row) os << " \"" << v << '"';
        os << " |";
    }
    return os;
}

Imported import(std::string_view content, std::string_view name) {
    Relation r;
    Import(r, content, name);
    return {r.header->names(), rowsOf(r)};
}

TEST(Import, Readings) {
    struct Case {
        std::string name;
        std::string content;
        Imported expected;
    };
    const std::vector<std::string> pathText{"path", "text"};
    const Case cases[] = {
        {"t.txt", "a\r\nb\rc\n", {{"line", "text"}, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"", "4"}}}},
        {"t", "same\nsame", {{"line", "text"}, {{"same", "1"}, {"same", "2"}}}},
        {"t.txt", "x\n\n y ", {{"line", "text"}, {{"x", "1"}, {"", "2"}, {" y ", "3"}}}},
        {"data.json", R"({"a": {"b": [10, 20]}})", {pathText, {{"a:b:1", "10"}, {"a:b:2", "20"}}}},
        {"data.json", R"([{"a": 1}, {"a": 2}])", {pathText, {{"1:a", "1"}, {"2:a", "2"}}}},
        {"data.json", "{}", {pathText, {}}},
        {"d.xml", R"(<r id="7">x</r>)", {pathText, {{"r:0:id", "7"}, {"r", "x"}}}},
        {"d.xml", "<r><i>1</i><i>2</i></r>", {pathText, {{"r:1:i", "1"}, {"r:2:i", "2"}}}},
        {".xml", "<r>x</r>", {pathText, {{"r", "x"}}}},
        {"p.wiki", "no [[link]] here [[x|y::z]]", {{}, {}}},
        {"p.wiki", "[[a::1::2]] text [[b::x]]", {{"a", "b"}, {{"1", "x"}, {"2", "x"}}}},
        {"p.wiki", "[[a::1]] and [[a::1]]", {{"a"}, {{"1"}}}},
        {"p.wiki", "[[first name::Ann]]", {{"first name"}, {{"Ann"}}}},  // keys are not cleaned
    };
    for (const Case& c : cases) EXPECT_EQ(import(c.content, c.name), c.expected) << c.name << ": " << c.content;
}

TEST(Import, AMalformedDocumentRaisesTheReadersErrorAfterTheColumns) {
    for (const char* name : {"bad.json", "bad.xml"}) {
        Relation r;
        const Raised error = raised<DocumentError>([&] { Import(r, "{\"a\": <", name); });
        EXPECT_NE(error.message, "(no error)") << name;
        EXPECT_EQ(r.header->names(), (std::vector<std::string>{"path", "text"})) << name;
        EXPECT_EQ(r.Cardinality(), 0) << name;
    }
    Relation scalar;
    EXPECT_NE(raised<DocumentError>([&] { Import(scalar, "42", "n.json"); }).message, "(no error)");
}

// Rows are made straight from the walk where no path can come twice, and
// through the dictionary where one can (names holding ":" or empty): both
// give the flattened entries, in their order, with the last value kept.
TEST(Import, JSONRowsAreTheFlattenedEntries) {
    const char* documents[] = {
        R"({"a": [1, {"b": 2}], "c": "x", "d": {}})",
        R"({"a": 1, "b": 2, "a": 3})",
        R"({"a:b": 1, "a": {"b": 2}, "c": 3})",
        R"({"": {"a": 1}, "a": 2})",
        R"([{"1": "x"}, ["y"], {"": "z"}])",
    };
    for (const char* json : documents) {
        Rows expected;
        for (const auto& [path, text] : ImportModule::FlattenJSONContent(json)) expected.push_back({path, text});
        EXPECT_EQ(import(json, "d.json").rows, expected) << json;
        // Into a relation with rows already, an equal row is not added twice.
        Relation r;
        Import(r, json, "d.json");
        const int64_t once = r.Cardinality();
        Import(r, json, "d.json");
        EXPECT_EQ(r.Cardinality(), once) << json;
    }
    EXPECT_EQ(import(R"({"a:b": 1, "a": {"b": 2}})", "d.json").rows, (Rows{{"a:b", "2"}}));
}

// Into an empty relation the rows are read straight from the text; any
// text that reading leaves goes through the document. Either way the rows,
// or the reader's error, are those of the document's flattened entries.
// The text is given without a NUL after it: once in a buffer of its exact
// size, once followed by bytes that would close an open string or
// container if they were read.
TEST(Import, JSONReadStraightFromTheTextGivesTheDocumentsRowsOrError) {
    std::string many = "{";
    for (int i = 0; i < 20; ++i) many += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    std::string deep;
    for (int i = 0; i < 100'000; ++i) deep += "{\"a\": [";
    deep += "1";
    for (int i = 0; i < 100'000; ++i) deep += "]}";
    const std::string documents[] = {
        R"({"a": [1, {"b": 2}], "c": "x", "d": {}, "e": []})",
        " \t\r\n[ {\"a\" : 1 } , [ ] , \"b\" ] \n ",
        R"({"n\u00e9": "a\"b\\c\n\/", "x\ty": "\ud83d\ude00", "q": "\u0000"})",
        "{\"\xC3\xA9\": \"\xC3\xBC\", \"k\": [\"\xE6\x97\xA5\", \"\xF0\x9F\x98\x80\"]}",
        R"([0, -0, 12.50, -0.0e-5, 1e400, 18446744073709551616, true, false, null])",
        // A name given twice, also through an escape, in a nested object,
        // and past the pairwise search.
        R"({"a": 1, "b": 2, "a": 3})",
        R"({"a": 1, "\u0061": 2})",
        R"({"a": {"x": 1, "y": [2]}, "b": 2, "a": 3, "c": {"d": 1, "d": {"e": 5}}})",
        many + "\"k3\": 33}",
        many + "\"k99\": 99}",
        // Names that could give two values one path.
        R"({"a:b": 1, "a": {"b": 2}, "c": 3})",
        R"({"": {"a": 1}, "a": 2})",
        deep,
        std::string(100'000, '[') + std::string(100'000, ']'),
        // Texts the reading must not take.
        "", "   ", "42", "\"x\"", "[1] x", "[1]]", "[1,]", "{\"a\" 1}", "{\"a\": }", "[tru]", "[nul", "[-]",
        "[01]", "[1.]", "[1e]", "[1e+]", "[\"abc]", "{\"a\": \"b}", "[\"a\\\"]", "[\"\\u12]", "[\"]",
        "[\"\\ud800\"]", "[\"\\x\"]", "[\"\xC0\xAF\"]", "[\"\xED\xA0\x80\"]", "[\"a\tb\"]",
        "\xEF\xBB\xBF[1]", std::string("[1]\0junk", 8), std::string("[\"a\0b\"]", 7), "[1] [2]", "{\"a\": [1}",
        "[1, {\"a\": 2]]", "[1, 2", "{", "]", "[\"a\" \"b\"]", "[1 2]", "{1: 2}", "[\"\\u00e9",
    };
    for (const std::string& json : documents) {
        Imported expected;
        std::string error = "(no error)";
        try {
            for (const auto& [path, text] : ImportModule::FlattenJSONContent(json)) expected.rows.push_back({path, text});
            expected.header = {"path", "text"};
        } catch (const DocumentError& e) {
            error = e.what();
        }
        const std::unique_ptr<char[]> exact(new char[json.size()]);
        std::copy(json.begin(), json.end(), exact.get());
        const std::string followed = json + "\"]}\"]}";
        for (const std::string_view content : {std::string_view(exact.get(), json.size()),
                                               std::string_view(followed.data(), json.size())}) {
            Relation r;
            const Raised raisedBy = raised<DocumentError>([&] { Import(r, content, "d.json"); });
            EXPECT_EQ(raisedBy.message, error) << json.substr(0, 80);
            if (error == "(no error)") EXPECT_EQ((Imported{r.header->names(), rowsOf(r)}), expected) << json.substr(0, 80);
            else EXPECT_EQ(r.Cardinality(), 0) << json.substr(0, 80);
        }
    }
}

TEST(Import, KeepsFormatsLabelsAndGlobals) {
    auto globals = std::make_shared<TextDict>(TextDict{{"v", "1"}});
    Relation r = Relation::FromList({}, globals);
    r.formats.set("text", "%d");
    r.labels.set("line", "Line");
    Import(r, "x", "a.txt");
    EXPECT_EQ(r.globals, globals);
    EXPECT_EQ(r.formats.size(), 1u);
    EXPECT_EQ(r.labels.size(), 1u);
}

}  // namespace
}  // namespace vornic
