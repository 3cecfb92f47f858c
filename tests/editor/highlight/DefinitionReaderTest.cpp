// Reading highlight definition documents: a table of small fixtures for
// refusals, defaults and the effects of document order, and reading files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "HighlightTestSupport.h"

namespace vornic::editor {
namespace {

// The second argument is the whole attribute and not just its value, so an empty string gives a
// root element without a version.
std::string doc(const std::string& body, const std::string& version = "version=\"1.4\"") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<highlightDefinition " + version + ">" + body +
           "</highlightDefinition>";
}

const std::string kStart = "<blockStartMarker indent=\"2\">^s</blockStartMarker>";
const std::string kEnd = "<blockEndMarker>^e</blockEndMarker>";

// The check may be null. Where it is set it runs after the load whatever the result, so a row that
// is refused can also state what the reader had already stored.
struct Fixture {
    const char* what;
    std::string text;
    bool loads;
    std::function<void(const HighlightDefinition&)> check;
};

// A refusal does not roll back: the definition keeps what was read before the fault. Even the
// empty text leaves one context, the whitespace context a definition begins with, which is why the
// checks find the contexts of a document from index 1 on.
TEST(DefinitionReader, FixtureTable) {
    const std::vector<Fixture> fixtures = {
        {"empty text", "", false, [](const auto& d) { EXPECT_EQ(d.subContexts().size(), 1u); }},
        {"not well formed", "<highlightDefinition><name>x</highlightDefinition>", false, nullptr},
        {"wrong root", "<definition/>", false, nullptr},
        {"comment before the root", "<!-- c --><highlightDefinition/>", false, nullptr},
        {"version 1.4", doc(""), true, nullptr},
        {"version 1.0", doc("", "version=\"1.0\""), true, nullptr},
        {"version abc", doc("", "version=\"abc\""), true, nullptr},
        {"version empty", doc("", "version=\"\""), true, nullptr},
        {"no version", doc("", ""), true, nullptr},
        {"version 1.41", doc("", "version=\"1.41\""), false, nullptr},
        {"version 2", doc("", "version=\"2\""), false, nullptr},
        {"name", doc("<name>Lang</name><name>Other</name>"), true,
         [](const auto& d) { EXPECT_EQ(d.Name(), "Other"); }},
        {"empty name element", doc("<name></name>"), false, nullptr},
        {"comments among the root's children", doc("<!-- a --><name>N</name><other/>"), true,
         [](const auto& d) { EXPECT_EQ(d.Name(), "N"); }},
        {"markers in pairs", doc(kStart + kEnd + kStart + kEnd), true,
         [](const auto& d) {
             const auto& starts = *d.blockStartDef().find("");
             const auto& ends = *d.blockEndDef().find("");
             ASSERT_EQ(starts.size(), 2u);
             EXPECT_EQ(starts[0].indent, 2.0);
             // An end rule holds the pattern object of the start it closes; the second end must
             // point to the second start, although both starts have the same text.
             EXPECT_EQ(ends[1].start, starts[1].pattern);
             EXPECT_NE(starts[0].pattern, starts[1].pattern);  // equal texts, two rules
         }},
        {"start after start", doc(kStart + kStart + kEnd), false,
         [](const auto& d) { EXPECT_EQ(d.blockStartDef().find("")->size(), 1u); }},
        {"end before any start", doc(kEnd), false, nullptr},
        {"start as the last marker", doc(kStart + kEnd + kStart), true,
         [](const auto& d) {
             // A start still waiting for its end is accepted when the document is over, which
             // gives two starts and one end. A start that meets another start while it waits gets
             // the document refused instead, and only the first is kept.
             EXPECT_EQ(d.blockStartDef().find("")->size(), 2u);
             EXPECT_EQ(d.blockEndDef().find("")->size(), 1u);
         }},
        {"new states and conditions",
         doc("<blockStartMarker condition=\"a\" newstate=\"\">x</blockStartMarker>"
             "<blockEndMarker condition=\"a\" newstate=\"b\">y</blockEndMarker>" +
             kStart + kEnd),
         true,
         [](const auto& d) {
             // The condition is the key, so the rules split into a and the empty key. An empty
             // newstate attribute is not the same as none: it sets hasNewState with an empty name,
             // while a marker without the attribute leaves it false.
             const auto& a = *d.blockStartDef().find("a");
             EXPECT_TRUE(a[0].hasNewState);
             EXPECT_EQ(a[0].newState, "");
             EXPECT_EQ(a[0].indent, 0.0);
             EXPECT_EQ(d.blockEndDef().find("a")->at(0).newState, "b");
             EXPECT_FALSE(d.blockStartDef().find("")->at(0).hasNewState);
             EXPECT_EQ(d.blockStartDef().size(), 2u);
         }},
        {"indent that is no number", doc("<blockStartMarker indent=\"x1\">x</blockStartMarker>"), true,
         [](const auto& d) { EXPECT_EQ(d.blockStartDef().find("")->at(0).indent, 0.0); }},
        {"line continuation", doc("<lineContinuationMarker indent=\"3\">_$</lineContinuationMarker>"), true,
         [](const auto& d) {
             ASSERT_EQ(d.lineContinuationDef().size(), 1u);
             EXPECT_EQ(d.lineContinuationDef()[0].indent, 3.0);
         }},
        {"symbols", doc("<symbols><!-- c --><symbol type=\"T\"><entryRegEx>a</entryRegEx><entryRegEx>b</entryRegEx>"
                        "</symbol><other/><symbol/></symbols>"),
         true,
         [](const auto& d) {
             // Two symbols from four children: the comment and the unknown element are passed
             // over, while the empty symbol element counts. Of the two entryRegEx elements the
             // last one wins.
             ASSERT_EQ(d.Symbols().size(), 2u);
             EXPECT_EQ(d.Symbols()[0]->Type(), "T");
             EXPECT_EQ(d.Symbols()[0]->EntryRegex(), "b");
             EXPECT_EQ(d.Symbols()[1]->EntryRegex(), "");
             // The symbol without a regex still gets its empty group, which keeps groups and
             // symbols in step: the second symbol is group 2.
             EXPECT_EQ(d.symbolPattern(), "(b)|()");
         }},
        {"context defaults and flags",
         doc("<contexts defaultColor=\"#ABCDEF\" caseSensitive=\"true\"><highlightContext name=\"A\" bold=\"false\" "
             "italic=\"true\" underline=\"\" enabled=\"no\"/><highlightContext highlightColor=\"#0006633\" "
             "backgroundColor=\"#102030\" enabled=\"false\"/></contexts>"),
         true,
         [](const auto& d) {
             EXPECT_EQ(d.DefaultColor(), Color(0xABCDEF));
             EXPECT_FALSE(d.CaseSensitive());  // only "yes" turns it on
             // The flags differ in what they accept: italic is turned on by true, an empty
             // underline means off, and enabled set to no leaves the context on. The second
             // context shows that false does turn enabled off.
             const auto& a = *d.subContexts()[1];
             EXPECT_EQ(a.HighlightColor(), Color(0));
             EXPECT_FALSE(a.HasBackgroundColor());
             EXPECT_FALSE(a.Bold());
             EXPECT_TRUE(a.Italic());
             EXPECT_FALSE(a.Underline());
             EXPECT_TRUE(a.Enabled());
             const auto& b = *d.subContexts()[2];
             EXPECT_EQ(b.Name(), "");
             EXPECT_EQ(b.HighlightColor(), Color(0x006633));
             EXPECT_EQ(b.BackgroundColor(), Color(0x102030));
             EXPECT_FALSE(b.Enabled());
         }},
        {"case sensitivity reaches nested contexts",
         doc("<contexts caseSensitive=\"yes\"><highlightContext name=\"A\"><highlightContext name=\"B\"/>"
             "</highlightContext></contexts>"),
         true,
         [](const auto& d) {
             EXPECT_TRUE(d.CaseSensitive());
             EXPECT_TRUE(d.subContexts()[1]->scannerCaseSensitive());
             // Index 0 is the whitespace context on each level, so B is found at 1 inside A.
             EXPECT_TRUE(d.subContexts()[1]->subContexts()[1]->scannerCaseSensitive());
         }},
        {"keywords skip comments", doc("<contexts><highlightContext><keywords><string>a</string><!-- x -->"
                                       "<string>b</string></keywords><regExes><string>r</string></regExes>"
                                       "</highlightContext></contexts>"),
         true,
         [](const auto& d) {
             EXPECT_EQ(d.subContexts()[1]->keywords(), (std::vector<std::string>{"a", "b"}));
             EXPECT_EQ(d.subContexts()[1]->regexes(), (std::vector<std::string>{"r"}));
         }},
        {"empty keyword item", doc("<contexts><highlightContext name=\"A\"/><highlightContext><keywords><string>"
                                   "</string></keywords></highlightContext></contexts>"),
         false,
         [](const auto& d) {
             // The empty item spoils the second context, which is never added: the two that remain
             // are whitespace and A.
             ASSERT_EQ(d.subContexts().size(), 2u);  // the context before stays
             EXPECT_EQ(d.subContexts()[1]->Name(), "A");
         }},
        {"placeholders after contexts",
         doc("<contexts><highlightContext name=\"A\"><entryRegEx>a</entryRegEx></highlightContext></contexts>"
             "<placeholders highlightColor=\"#010101\" backgroundColor=\"#020202\">&lt;#.*?#&gt;</placeholders>"),
         true,
         [](const auto& d) {
             // Whitespace, A and the placeholders context, in document order. A context picks up
             // the placeholders only when they have been read before it, so A has just the
             // whitespace context.
             ASSERT_EQ(d.subContexts().size(), 3u);
             EXPECT_EQ(d.subContexts()[1]->subContexts().size(), 1u);  // A does not know it
             const auto& p = *d.subContexts()[2];
             EXPECT_EQ(d.PlaceholderContextDef().get(), &p);
             EXPECT_TRUE(p.isPlaceholder);
             EXPECT_EQ(p.Name(), "Placeholders");
             EXPECT_EQ(p.EntryRegEx(), "<#.*?#>");
             EXPECT_EQ(p.BackgroundColor(), Color(0x020202));
         }},
        {"two placeholders elements",
         doc("<placeholders>x</placeholders><placeholders>y</placeholders><contexts><highlightContext/></contexts>"),
         true,
         [](const auto& d) {
             // Whitespace, x, y and the context. Both placeholders stay in the list, but y, read
             // last, becomes the definition's placeholder context and the one the later context
             // ends with.
             ASSERT_EQ(d.subContexts().size(), 4u);
             EXPECT_EQ(d.PlaceholderContextDef(), d.subContexts()[2]);
             EXPECT_EQ(d.subContexts()[3]->subContexts().back(), d.subContexts()[2]);
             EXPECT_EQ(d.subContexts()[1]->subContexts().size(), 0u);  // no whitespace of its own
         }},
        {"comments among contexts are no contexts",
         doc("<contexts><!-- none --><highlightContext name=\"A\"/></contexts>"), true,
         [](const auto& d) { EXPECT_EQ(d.subContexts().size(), 2u); }},
        {"a doctype declares nothing",
         "<!DOCTYPE highlightDefinition [<!ENTITY e SYSTEM \"/etc/passwd\">]>" + doc("<name>&e;</name>"), true,
         [](const auto& d) { EXPECT_EQ(d.Name(), "&e;"); }},
        {"a text of white space only", doc("<name> </name><contexts><highlightContext name=\"W\"><startRegEx> "
                                           "</startRegEx><entryRegEx>\t</entryRegEx><keywords> <string> </string>\n"
                                           "</keywords></highlightContext></contexts>"),
         true,
         [](const auto& d) {
             // White space alone is a value inside an element that holds text, but is dropped
             // between the items of a list. The keywords here have white space around their one
             // item, whose own text is a blank.
             EXPECT_EQ(d.Name(), " ");
             ASSERT_EQ(d.subContexts().size(), 2u);
             EXPECT_EQ(d.subContexts()[1]->StartRegEx(), " ");
             EXPECT_EQ(d.subContexts()[1]->EntryRegEx(), "\t");
             // The white space between the items is no item.
             EXPECT_EQ(d.subContexts()[1]->keywords(), std::vector<std::string>{" "});
         }},
        {"white space in empty lists", doc("<contexts>\n\t</contexts><contexts><highlightContext name=\"E\">"
                                           "<keywords>\n\t</keywords><regExes> </regExes></highlightContext></contexts>"),
         true,
         [](const auto& d) {
             // The first contexts element adds nothing and the second is still read, so the total
             // is whitespace and E.
             ASSERT_EQ(d.subContexts().size(), 2u);
             EXPECT_TRUE(d.subContexts()[1]->keywords().empty());
             EXPECT_TRUE(d.subContexts()[1]->regexes().empty());
         }},
        {"byte order mark", "\xEF\xBB\xBF" + doc("<name>B</name>"), true,
         [](const auto& d) { EXPECT_EQ(d.Name(), "B"); }},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        // A fresh definition for each row, because loading adds to what is there and a refused row
        // can leave parts behind.
        HighlightDefinition d;
        EXPECT_EQ(d.LoadFromXml(f.text), f.loads);
        if (f.check) f.check(d);
    }
}

// Puts the contexts one inside the other, L0 outermost. For 2 levels the result opens L0 and L1
// and closes twice; the closing tags are all equal, so their order needs no care.
std::string nested(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<highlightContext name=\"L" + std::to_string(i) + "\">";
        close += "</highlightContext>";
    }
    return doc("<contexts>" + open + close + "</contexts>");
}

// The limit itself loads and one level more is refused. The 200000 levels check that the refusal
// comes before the depth can exhaust the call stack.
TEST(DefinitionReader, NestingIsBounded) {
    HighlightDefinition ok;
    EXPECT_TRUE(ok.LoadFromXml(nested(HighlightContext::kMaxNesting)));
    HighlightDefinition deep;
    EXPECT_FALSE(deep.LoadFromXml(nested(HighlightContext::kMaxNesting + 1)));
    HighlightDefinition veryDeep;
    EXPECT_FALSE(veryDeep.LoadFromXml(nested(200000)));
}

// A second load clears nothing: the name stays because the second document has none, case
// sensitivity is switched on by it, and Y follows whitespace and X.
TEST(DefinitionReader, SecondDocumentAddsToTheFirst) {
    HighlightDefinition d;
    ASSERT_TRUE(d.LoadFromXml(doc("<name>A</name><contexts><highlightContext name=\"X\"/></contexts>")));
    ASSERT_TRUE(d.LoadFromXml(doc("<contexts caseSensitive=\"yes\"><highlightContext name=\"Y\"/></contexts>")));
    EXPECT_EQ(d.Name(), "A");
    ASSERT_EQ(d.subContexts().size(), 3u);
    EXPECT_EQ(d.subContexts()[2]->Name(), "Y");
    EXPECT_TRUE(d.CaseSensitive());
}

TEST(DefinitionReader, FromFile) {
    HighlightDefinition none;
    EXPECT_FALSE(none.LoadFromXmlFile({}));
    EXPECT_FALSE(none.LoadFromXmlFile("/nonexistent/definition.xml"));
    const std::string path = ::testing::TempDir() + "reader_fixture.xml";
    {
        // The inner scope closes the stream before the load, so the whole text is in the file by
        // then; binary mode keeps its bytes as they are.
        std::ofstream out(path, std::ios::binary);
        out << builtinHighlightDefinition();
    }
    HighlightDefinition d;
    EXPECT_TRUE(d.LoadFromXmlFile(path));
    EXPECT_EQ(d.Name(), "Vornic");
    std::remove(path.c_str());
}

// The comparison is exact, capitals included. The word true does not count as yes here, though it
// turns italic on in the table above: that flag does not follow this spelling.
TEST(DefinitionReader, ValueSpellings) {
    EXPECT_TRUE(HighlightDefinition::YN2Bool("yes"));
    EXPECT_FALSE(HighlightDefinition::YN2Bool("Yes"));
    EXPECT_FALSE(HighlightDefinition::YN2Bool("true"));
}

}  // namespace
}  // namespace vornic::editor
