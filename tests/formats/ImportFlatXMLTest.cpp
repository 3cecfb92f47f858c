// The XML import flattening: keys of elements, attributes and text nodes,
// numbering of several children, white space, nodes that give nothing, the
// reader's safety (no DTD, no external entity) and very deep nesting.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "expression/Errors.h"
#include "formats/DocumentError.h"
#include "formats/ImportModule.h"

namespace vornic {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries flatXML(std::string_view xml) {
    const TextDict d = ImportModule::FlattenXMLContent(xml);
    return {d.begin(), d.end()};
}

TEST(ImportFlatXML, WorkedExamples) {
    EXPECT_EQ(flatXML(R"(<list><item id="7">red    apple</item><item>pear</item></list>)"),
              (Entries{{"list:1:item:0:id", "7"}, {"list:1:item", "red apple"}, {"list:2:item", "pear"}}));
    EXPECT_EQ(flatXML(R"(<r id="7">x</r>)"), (Entries{{"r:0:id", "7"}, {"r", "x"}}));
    EXPECT_EQ(flatXML(R"(<r><i>1</i><i>2</i></r>)"), (Entries{{"r:1:i", "1"}, {"r:2:i", "2"}}));
}

TEST(ImportFlatXML, EdgeCases) {
    struct Case {
        const char* xml;
        Entries entries;
    };
    const Case cases[] = {
        // A second child of any kind numbers every child, the text too.
        {"<a>t<b>u</b></a>", {{"a:1", "t"}, {"a:2:b", "u"}}},
        {"<a>t<!-- c --></a>", {{"a:1", "t"}}},
        {"<a>t<![CDATA[raw]]></a>", {{"a:1", "t"}}},
        {"<a><?pi x?>t</a>", {{"a:2", "t"}}},
        {"<a><![CDATA[only]]></a>", {}},  // CDATA gives nothing
        {"<a>   </a>", {{"a", ""}}},        // white space only: an empty entry
        {"<a>a\n\t\tb</a>", {{"a", "a b"}}},
        {"<a>\r\n  lead and  trail \x0B </a>", {{"a", "lead and trail"}}},
        {"<a k=\"  two  blanks \"/>", {{"a:0:k", "  two  blanks "}}},  // attributes keep their blanks
        {"<a/>", {}},
        {"<a x=\"1\" y=\"2\"></a>", {{"a:0:x", "1"}, {"a:0:y", "2"}}},
        {"<a><b/><c/></a>", {}},
        {"<n:a xmlns:n=\"u\"><n:b>1</n:b></n:a>", {{"n:a:0:xmlns:n", "u"}, {"n:a:n:b", "1"}}},
        {"<a>&lt;&amp;&#233;&#x41;</a>", {{"a", "<&\xC3\xA9" "A"}}},
        // A pretty-printed file numbers as the one-line file: white space
        // between elements is not kept.
        {"<r>\n  <i>1</i>\n  <i>2</i>\n</r>\n", {{"r:1:i", "1"}, {"r:2:i", "2"}}},
        // Nodes beside the root never number it.
        {"<?xml version=\"1.0\"?><!-- c --><?pi?><!DOCTYPE r><r>x</r><!-- d -->", {{"r", "x"}}},
        // Setting a key again replaces its value in its first place.
        {"<a><b>1</b><b>2</b></a>", {{"a:1:b", "1"}, {"a:2:b", "2"}}},
        {"<a><b><c>1</c></b></a>", {{"a:b:c", "1"}}},
        {" \n<a>1</a>\n", {{"a", "1"}}},  // white space around the root is no text
    };
    for (const Case& c : cases) EXPECT_EQ(flatXML(c.xml), c.entries) << c.xml;
}

TEST(ImportFlatXML, Errors) {
    // Text or CDATA beside the root element is no document either.
    for (const char* bad : {"", "text", "<a>", "<a></b>", "<a/><b/>", "<a x=1/>", "<a><b></a></b>", "x<a>1</a>",
                            "<a>1</a>tail", "<a/>&amp;", "<a/><![CDATA[x]]>"}) {
        EXPECT_THROW(flatXML(bad), DocumentError) << bad;
    }
}

TEST(ImportFlatXML, ExternalEntitiesAreNotRead) {
    const auto secret = std::filesystem::temp_directory_path() / "vornic_xxe_secret.txt";
    std::ofstream(secret) << "SECRET-CONTENT";
    const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file://" + secret.string() +
                            "\"><!ENTITY in \"inner\">]>\n<r>&xxe;|&in;</r>";
    const Entries e = flatXML(xml);
    std::filesystem::remove(secret);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].first, "r");
    EXPECT_EQ(e[0].second.find("SECRET"), std::string::npos);
    EXPECT_EQ(e[0].second, "&xxe;|&in;");  // no DTD entity is expanded
}

TEST(ImportFlatXML, DeepNestingUsesNoCallStack) {
    constexpr int kDepth = 100'000;
    std::string xml;
    for (int i = 0; i < kDepth; ++i) xml += "<e>";
    xml += "deep";
    for (int i = 0; i < kDepth; ++i) xml += "</e>";
    const Entries e = flatXML(xml);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].second, "deep");
    EXPECT_EQ(e[0].first.size(), size_t{2 * kDepth - 1});
}

TEST(ImportFlatXML, PathsPastTheCapAreAnError) {
    std::string xml;
    for (int i = 0; i < 1000; ++i) xml += "<e>";
    for (int i = 0; i < 1000; ++i) xml += "<v a=\"1\"/>";
    for (int i = 0; i < 1000; ++i) xml += "</e>";
    const pugi::xml_document doc = ImportModule::ParseXML(xml);
    EXPECT_EQ(ImportModule::ImportFlatXML(doc, "", 3'000'000).size(), 1000u);
    EXPECT_THROW(ImportModule::ImportFlatXML(doc, "", 1'000'000), XPError);
}

TEST(ImportFlatXML, StartsFromAnyNodeAndPath) {
    const pugi::xml_document doc = ImportModule::ParseXML("<r><a k=\"v\">t</a></r>");
    const TextDict d = ImportModule::ImportFlatXML(doc.first_child().first_child(), "p");
    EXPECT_EQ((Entries{d.begin(), d.end()}), (Entries{{"p:a:0:k", "v"}, {"p:a", "t"}}));
}

}  // namespace
}  // namespace vornic
