// Import of file content: the choice of reading by file name, and each
// reading's columns and rows, as the examples give them.
#include <gtest/gtest.h>

#include "formats/DocumentError.h"
#include "formats/Import.h"
#include "formats/ImportModule.h"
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
