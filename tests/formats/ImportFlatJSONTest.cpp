// The JSON reader (document order, number texts as written, repeated names,
// errors) and the JSON import flattening: paths, positions, empty nodes,
// colliding paths, and nesting far deeper than any call stack would take.
#include <gtest/gtest.h>

#include "formats/DocumentError.h"
#include "formats/FlatJSONStream.h"
#include "formats/FlatJSONWalk.h"
#include "formats/ImportModule.h"
#include "tests/relation/RelationTestSupport.h"

namespace vornic {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries flatJSON(std::string_view json) {
    const TextDict d = ImportModule::FlattenJSONContent(json);
    return {d.begin(), d.end()};
}

TEST(ImportFlatJSON, WorkedExamples) {
    EXPECT_EQ(flatJSON(R"({"name": "Ann", "tags": ["red", "blue"],
                      "home": {"city": "Bern", "rooms": [{"m2": "20"}, {"m2": "14"}]}, "extra": {}})"),
              (Entries{{"name", "Ann"},
                       {"tags:1", "red"},
                       {"tags:2", "blue"},
                       {"home:city", "Bern"},
                       {"home:rooms:1:m2", "20"},
                       {"home:rooms:2:m2", "14"}}));
    EXPECT_EQ(flatJSON(R"(["x", ["y", "z"]])"), (Entries{{"1", "x"}, {"2:1", "y"}, {"2:2", "z"}}));
    EXPECT_EQ(flatJSON(R"({"a": {"b": [10, 20]}})"), (Entries{{"a:b:1", "10"}, {"a:b:2", "20"}}));
    EXPECT_EQ(flatJSON(R"([{"a": 1}, {"a": 2}])"), (Entries{{"1:a", "1"}, {"2:a", "2"}}));
}

TEST(ImportFlatJSON, EdgeCases) {
    struct Case {
        const char* json;
        Entries entries;
    };
    const Case cases[] = {
        {"{}", {}},
        {"[]", {}},
        {R"({"a": [], "b": {"c": {}}, "d": 1})", {{"d", "1"}}},
        {R"([0,1,2,3,4,5,6,7,8,"ten"])",
         {{"1", "0"}, {"2", "1"}, {"3", "2"}, {"4", "3"}, {"5", "4"}, {"6", "5"}, {"7", "6"}, {"8", "7"},
          {"9", "8"}, {"10", "ten"}}},
        // A name holding ":" can meet another path: the later value wins in
        // the first place.
        {R"({"a:b": "1", "a": {"b": "2"}, "z": 0})", {{"a:b", "2"}, {"z", "0"}}},
        {R"({"n": null, "t": true, "f": false})", {{"n", "null"}, {"t", "true"}, {"f", "false"}}},
        {R"({" x ": "kept"})", {{" x ", "kept"}}},
        // An empty member name gives an empty path, under which the prefix
        // adds no ":".
        {R"({"": {"a": 1}, "b": {"": 2}})", {{"a", "1"}, {"b:", "2"}}},
        {R"({"s": "q\"b\\t\tn\nu\u00e9\u0001"})", {{"s", "q\"b\\t\tn\nu\xC3\xA9\x01"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(flatJSON(c.json), c.entries) << c.json;
}

TEST(JsonDocument, NumbersKeepTheirText) {
    for (const std::string& n : std::vector<std::string>{"0", "-0", "12", "-12", "1.50", "1e5", "1E+2", "-0.0e-0", "18446744073709551615",
                          "18446744073709551616", "-9223372036854775809", "123456789012345678901234567890.5",
                          // beyond the range of a double, which the reader refuses by itself
                          "1e400", "-1e400", "1E+999", "2.5e308", "1" + std::string(400, '0'), "1e-400"}) {
        const std::string json = std::string("[") + n + "]";
        EXPECT_EQ(flatJSON(json), (Entries{{"1", n}})) << n;
    }
}

// Numbers beyond the double range among others, in names, strings and
// nested values: each keeps its text and place; an error after one keeps
// its column.
TEST(JsonDocument, NumbersBeyondTheDoubleRangeRead) {
    EXPECT_EQ(flatJSON(R"({"1e400": [1e400, "1e400", 2, {"x": -9e999}], "b": 1e-2, "c": 7e400})"),
              (Entries{{"1e400:1", "1e400"}, {"1e400:2", "1e400"}, {"1e400:3", "2"}, {"1e400:4:x", "-9e999"},
                       {"b", "1e-2"}, {"c", "7e400"}}));
    const JsonDocument doc = JsonDocument::Parse(R"([1e400,"\"1e400",3e999])");
    EXPECT_EQ(doc.root().compactText(), R"([1e400,"\"1e400",3e999])");
    try {
        JsonDocument::Parse("[1e400, 1,]");
        FAIL();
    } catch (const DocumentError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("parse error at line 1, column 11: syntax error")) << e.what();
    }
}

TEST(JsonDocument, RepeatedNamesAndCompactText) {
    // The first place, the last value, as a dictionary of members gives.
    EXPECT_EQ(flatJSON(R"({"a": {"x": 1}, "b": 2, "a": {"y": 3}})"), (Entries{{"a:y", "3"}, {"b", "2"}}));
    const JsonDocument doc = JsonDocument::Parse(R"({"v": {"b": [1, -0, 2.50, "q\"", null, {}], "a": {"c": true}}})");
    EXPECT_EQ(doc.root().at(0).compactText(), R"({"b":[1,-0,2.50,"q\"",null,{}],"a":{"c":true}})");
}

TEST(JsonDocument, Errors) {
    for (const char* bad : {"", "   ", "\"text\"", "12", "null", "{", "[1,]", "{\"a\" 1}", "[1] [2]", "{'a': 1}",
                            "[\"\xff\"]"}) {
        EXPECT_THROW(JsonDocument::Parse(bad), DocumentError) << bad;
    }
    try {
        JsonDocument::Parse("[1, 2");
        FAIL();
    } catch (const DocumentError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("parse error at line 1, column 6: syntax error")) << e.what();  // the reader's words
    }
}

TEST(ImportFlatJSON, DeepNestingUsesNoCallStack) {
    constexpr int kDepth = 100'000;
    std::string json(kDepth, '[');
    json += "\"deep\"";
    json.append(kDepth, ']');
    const Entries e = flatJSON(json);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].second, "deep");
    EXPECT_EQ(e[0].first.size(), size_t{2 * kDepth - 1});  // "1:1:...:1"

    std::string objects;
    for (int i = 0; i < kDepth; ++i) objects += "{\"k\":";
    objects += "[]";
    objects.append(kDepth, '}');
    EXPECT_TRUE(flatJSON(objects).empty());
    // Compact text of a deep value is iterative as well.
    EXPECT_EQ(JsonDocument::Parse(objects).root().compactText(), objects);
}

TEST(ImportFlatJSON, PathsPastTheCapAreAnError) {
    // 1000 levels holding 1000 scalars: a 4 kB text asking for 2 MB of paths.
    std::string json(1000, '[');
    for (int i = 0; i < 1000; ++i) json += i == 0 ? "0" : ",0";
    json.append(1000, ']');
    const JsonDocument doc = JsonDocument::Parse(json);
    EXPECT_EQ(ImportModule::ImportFlatJSON(doc.root(), "", 3'000'000).size(), 1000u);
    EXPECT_THROW(ImportModule::ImportFlatJSON(doc.root(), "", 1'000'000), XPError);
}

// The reading straight from the text hands over the walk's entries, and
// stops handing them over at the same entry as the walk raises its error
// for paths past the cap; it still reads the rest of the text, and leaves
// a fault or a repeated name found after the cap to the document's reading.
TEST(FlatJSONStream, HandsOverTheWalksEntriesUpToTheCap) {
    const char* plain[] = {
        R"({"a": [1, {"b": 2}], "c": "x", "d": {}, "e": [[], "y"]})",
        R"([{"id": 1, "name": "n1"}, {"id": 2, "name": "n\u00e9"}, {"id": 3}])",
        "[[[[[[\"deep\"]]]]], 1]",
    };
    for (const char* json : plain) {
        const JsonDocument doc = JsonDocument::Parse(json);
        for (const size_t cap : {0, 1, 5, 12, 20, 1000}) {
            Entries walked;
            bool tooLong = false;
            try {
                ImportModule::WalkFlatJSON(doc.root(), "", cap, [&](std::string_view path, std::string_view text) {
                    walked.emplace_back(path, text);
                });
            } catch (const XPError&) {
                tooLong = true;
            }
            Entries streamed;
            int drops = 0;
            const ImportModule::FlatJSONStream result = ImportModule::StreamFlatJSON(
                json, cap, [&](std::string_view path, std::string_view text) { streamed.emplace_back(path, text); },
                [&] { ++drops; });
            EXPECT_EQ(result, tooLong ? ImportModule::FlatJSONStream::TooLong : ImportModule::FlatJSONStream::Done)
                << json << " " << cap;
            EXPECT_EQ(drops, tooLong ? 1 : 0) << json << " " << cap;
            EXPECT_EQ(streamed, walked) << json << " " << cap;
        }
    }
    const char* refused[] = {
        R"([1, 2, 3, ])",                   // a fault after the cap
        R"([1, 2, {"a": 1, "a": 2}])",      // a repeated name after the cap
        R"([1, 2, {"a:b": 1}])",            // a name that could repeat a path
        R"({"a": 1, "b": {"": 2}})",
    };
    for (const char* json : refused) {
        for (const size_t cap : {1, 1000}) {
            EXPECT_EQ(ImportModule::StreamFlatJSON(json, cap, [](std::string_view, std::string_view) {}, [] {}),
                      ImportModule::FlatJSONStream::Refused)
                << json << " " << cap;
        }
    }
}

TEST(ImportFlatJSON, PathArgumentPrefixesEveryKey) {
    const JsonDocument doc = JsonDocument::Parse(R"({"a": [1]})");
    const TextDict d = ImportModule::ImportFlatJSON(doc.root(), "top");
    EXPECT_EQ((Entries{d.begin(), d.end()}), (Entries{{"top:a:1", "1"}}));
}

}  // namespace
}  // namespace vornic
