// Writing definitions back: the exact text of a small definition and of an
// empty one, value spellings, atomic saving, and a randomized check that
// writing, reading and writing again gives the same text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "HighlightTestSupport.h"
#include "editor/highlight/ValueText.h"

namespace vornic::editor {
namespace {

// Text goes through HighlightDefinition in each round trip here: LoadFromXml fills a definition,
// ToXML spells it out, and the result is compared as a whole string or loaded into a second
// definition that must write the same text again. Comparing two written texts, not the source with
// the written one, lets the first load normalise spellings freely. kSmall serves both the
// exact-text test and the save test. Generator feeds the last test alone, with one fresh instance
// per seed.
const char* kSmall =
    R"(<highlightDefinition><name>L &amp; "q"</name>)"
    R"(<blockStartMarker condition="c" newstate="" indent="1.6">^a</blockStartMarker>)"
    R"(<blockEndMarker condition="d" newstate="n">^b</blockEndMarker><blockStartMarker>^z</blockStartMarker>)"
    R"(<lineContinuationMarker indent="2">_$</lineContinuationMarker>)"
    R"(<symbols><symbol type="T"><entryRegEx>x&lt;y</entryRegEx></symbol><symbol/></symbols>)"
    R"(<placeholders highlightColor="#0A0B0C" italic="true" enabled="false">&lt;#(\w+)#&gt;</placeholders>)"
    R"(<contexts defaultColor="#010203" caseSensitive="yes">)"
    R"(<highlightContext name="A" highlightColor="#ff0000" backgroundColor="#00FF00" bold="true" underline="true">)"
    R"(<startRegEx>s</startRegEx><endRegEx>e</endRegEx><entryRegEx>n</entryRegEx>)"
    R"(<keywords><string>k1</string></keywords><regExes><string>r1</string></regExes>)"
    R"(<highlightContext name="B" enabled="false"><highlightContext name="C"><keywords><string>w</string>)"
    R"(</keywords></highlightContext></highlightContext></highlightContext></contexts></highlightDefinition>)";

// The input leaves things out or spells them loosely, so the expected text shows what the writer
// settles: indent 1.6 becomes 2, a start marker without indent gets 0, a symbol without type gets
// an empty one, a context without highlightColor gets #000000, and #ff0000 turns upper case. An
// empty newstate is kept, while a missing one stays missing. Attributes come out in a fixed order,
// so indent moves ahead of newstate.
TEST(DefinitionWriter, SmallDefinitionText) {
    HighlightDefinition d;
    ASSERT_TRUE(d.LoadFromXml(kSmall));
    // Layout is part of the contract: one tab per level, text elements on a single line, and no
    // line feed after the closing tag. In element text the quote stands as it is, while the
    // ampersand and both angle brackets are escaped.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<highlightDefinition version=\"1.4\">\n"
        "\t<name>L &amp; \"q\"</name>\n"
        "\t<blockStartMarker condition=\"c\" indent=\"2\" newstate=\"\">^a</blockStartMarker>\n"
        "\t<blockEndMarker condition=\"d\" newstate=\"n\">^b</blockEndMarker>\n"
        "\t<blockStartMarker indent=\"0\">^z</blockStartMarker>\n"
        "\t<lineContinuationMarker indent=\"2\">_$</lineContinuationMarker>\n"
        "\t<symbols>\n"
        "\t\t<symbol type=\"T\">\n"
        "\t\t\t<entryRegEx>x&lt;y</entryRegEx>\n"
        "\t\t</symbol>\n"
        "\t\t<symbol type=\"\">\n"
        "\t\t</symbol>\n"
        "\t</symbols>\n"
        "\t<placeholders highlightColor=\"#0A0B0C\" italic=\"true\" enabled=\"false\">&lt;#(\\w+)#&gt;</placeholders>\n"
        "\t<contexts defaultColor=\"#010203\" caseSensitive=\"yes\">\n"
        "\t\t<highlightContext name=\"A\" highlightColor=\"#FF0000\" backgroundColor=\"#00FF00\" bold=\"true\" "
        "underline=\"true\">\n"
        "\t\t\t<startRegEx>s</startRegEx>\n"
        "\t\t\t<endRegEx>e</endRegEx>\n"
        "\t\t\t<entryRegEx>n</entryRegEx>\n"
        "\t\t\t<keywords>\n"
        "\t\t\t\t<string>k1</string>\n"
        "\t\t\t</keywords>\n"
        "\t\t\t<regExes>\n"
        "\t\t\t\t<string>r1</string>\n"
        "\t\t\t</regExes>\n"
        "\t\t\t<highlightContext name=\"B\" highlightColor=\"#000000\" enabled=\"false\">\n"
        "\t\t\t\t<highlightContext name=\"C\" highlightColor=\"#000000\">\n"
        "\t\t\t\t\t<keywords>\n"
        "\t\t\t\t\t\t<string>w</string>\n"
        "\t\t\t\t\t</keywords>\n"
        "\t\t\t\t</highlightContext>\n"
        "\t\t\t</highlightContext>\n"
        "\t\t</highlightContext>\n"
        "\t</contexts>\n"
        "</highlightDefinition>";
    EXPECT_EQ(d.ToXML(), expected);
}

// A new definition already holds a whitespace context of its own, yet the contexts element comes
// out empty: that context is never written, or each round trip would add another.
TEST(DefinitionWriter, EmptyDefinitionText) {
    HighlightDefinition d;
    EXPECT_EQ(d.ToXML(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<highlightDefinition version=\"1.4\">\n\t<name></name>\n"
              "\t<symbols>\n\t</symbols>\n\t<contexts defaultColor=\"#000000\" caseSensitive=\"no\">\n\t</contexts>\n"
              "</highlightDefinition>");
    // An empty name has no text to read back: the format's own limit.
    HighlightDefinition back;
    EXPECT_FALSE(back.LoadFromXml(d.ToXML()));
}

TEST(DefinitionWriter, ValueSpellings) {
    // ColorToText gives six upper-case digits without the leading #, padded with zeros, so the
    // attribute writer has to put the # in front itself.
    EXPECT_EQ(HighlightDefinition::ColorToText(Color::fromRGB(0, 102, 51)), "006633");
    EXPECT_EQ(HighlightDefinition::ColorToText(Color::fromRGB(0, 0, 204)), "0000CC");
    EXPECT_EQ(HighlightDefinition::ColorToText(Color()), "000000");
    EXPECT_EQ(HighlightDefinition::bool2YN(true), "yes");
    EXPECT_EQ(HighlightDefinition::bool2YN(false), "no");
    struct Number {
        const char* text;
        double value;
    };
    // readNumber takes the longest number at the front and ignores the rest: " 2x" skips the blank
    // and gives 2. With no number at all the result is 0, and an exponent too large gives infinity
    // instead of an error.
    for (const Number& n : {Number{"1.4", 1.4}, Number{" 2x", 2}, Number{"-3.5e1", -35}, Number{"abc", 0},
                            Number{"", 0}, Number{".5", 0.5}, Number{"1e999", HUGE_VAL}, Number{"+7", 7}}) {
        EXPECT_EQ(readNumber(n.text), n.value) << n.text;
    }
    struct Colour {
        const char* text;
        uint32_t rgb;
    };
    // The # is optional and reading stops at the first character that is no hex digit, so "#12x"
    // gives 0x12. With more than six digits the last six count: "#66000ff" reads as 0x66000FF, and
    // its low 24 bits are 0x6000FF.
    for (const Colour& c : {Colour{"#006633", 0x006633}, Colour{"#0006633", 0x006633}, Colour{"#66000ff", 0x6000FF},
                            Colour{"#abcdef", 0xABCDEF}, Colour{"", 0}, Colour{"#12x", 0x12}, Colour{"fe", 0xFE}}) {
        EXPECT_EQ(readColor(c.text), Color(c.rgb)) << c.text;
    }
    EXPECT_EQ(writeWholeNumber(1.6), "2");
    EXPECT_EQ(writeWholeNumber(0), "0");
    // Halves round away from zero, so -2.5 gives -3 and not -2. Rounding loses the fraction for
    // good, but the text is stable from then on: 1.6 is written as 2, which reads and writes as 2.
    EXPECT_EQ(writeWholeNumber(-2.5), "-3");
}

TEST(DefinitionWriter, BuiltinDefinitionWritesBackTheSame) {
    auto d = testing::builtin();
    // The helper returns null when the built-in text does not load, so this has to stop the test
    // before d is used.
    ASSERT_NE(d, nullptr);
    const std::string text = d->ToXML();
    HighlightDefinition back;
    ASSERT_TRUE(back.LoadFromXml(text));
    EXPECT_EQ(back.ToXML(), text);
    // Equal numbering means that the patterns read back hold the same capturing groups in the same
    // order, which is what ties a match to its context.
    EXPECT_EQ(back.subExpressionIndex(), d->subExpressionIndex());
}

TEST(DefinitionWriter, LineBreaksAndBlanksInTextsReadBack) {
    // A carriage return written as it stands would come back as a line feed
    // (a parser normalises line ends), so "[\r\n]" would lose its CR; a text
    // of white space only (a pattern for blanks or tabs) must come back too.
    struct Row {
        const char* written;  // as the document gives it
        std::string text;     // as the definition holds it
    };
    // The left column uses character references because a raw carriage return in the source would
    // already be changed by the first parse, and the row would then test nothing.
    const std::vector<Row> rows = {{"[&#13;&#10;]", "[\r\n]"}, {"a&#13;", "a\r"}, {"&#13;&#13;b", "\r\rb"},
                                   {"x&#10;y", "x\ny"},        {" ", " "},        {"\t", "\t"},
                                   {" &#13;", " \r"}};
    for (const Row& row : rows) {
        const std::string w = row.written;
        HighlightDefinition d;
        // The same text goes into four places, a name, a symbol's pattern, a context's pattern and
        // a keyword, so a row fails if just one of them trims blanks or loses a carriage return.
        ASSERT_TRUE(d.LoadFromXml("<highlightDefinition><name>" + w + "</name><symbols><symbol><entryRegEx>" + w +
                                  "</entryRegEx></symbol></symbols><contexts><highlightContext><entryRegEx>" + w +
                                  "</entryRegEx><keywords><string>" + w +
                                  "</string></keywords></highlightContext></contexts></highlightDefinition>"));
        HighlightDefinition back;
        ASSERT_TRUE(back.LoadFromXml(d.ToXML())) << w;
        EXPECT_EQ(back.Name(), row.text) << w;
        EXPECT_EQ(back.Symbols()[0]->EntryRegex(), row.text) << w;
        // Index 1 is the first context of the document, since index 0 holds the whitespace context
        // that every definition starts with.
        EXPECT_EQ(back.subContexts()[1]->EntryRegEx(), row.text) << w;
        EXPECT_EQ(back.subContexts()[1]->keywords(), std::vector<std::string>{row.text}) << w;
        EXPECT_EQ(back.ToXML(), d.ToXML()) << w;
    }
}

TEST(DefinitionWriter, SaveIsAtomic) {
    HighlightDefinition d;
    ASSERT_TRUE(d.LoadFromXml(kSmall));
    // An empty path is refused with false, before anything is on disk.
    EXPECT_FALSE(d.SaveAsXml({}));

    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "writer_save";
    // Leftovers of an earlier run that stopped halfway would upset the count of entries at the
    // end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "def.xml";
    { std::ofstream(file) << "old"; }
    ASSERT_TRUE(d.SaveAsXml(file));
    std::stringstream read;
    read << std::ifstream(file).rdbuf();
    EXPECT_EQ(read.str(), d.ToXML());

    // A folder that takes no new file: the file is written in place, as
    // every save there is, and nothing else appears; where the file cannot
    // be written either: false, and the old text stays. (As root every
    // folder is writable; then a target that is a folder stands in for the
    // failure.)
    const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec;
    std::filesystem::permissions(dir, readOnly);
    // Permission bits alone do not tell whether the folder is closed to this user, as root passes
    // them. The probe therefore asks the system while the folder is read-only, then opens it again
    // at once so that the later steps can write.
    const bool writable = ::access(dir.c_str(), W_OK) == 0;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    if (!writable) {
        std::ofstream(file) << "old";
        // Without write permission the folder takes neither a new file nor a rename, but the
        // existing file can still be opened and overwritten. That leaves writing in place as the
        // one way for the save to succeed.
        std::filesystem::permissions(dir, readOnly);
        EXPECT_TRUE(d.SaveAsXml(file));
        std::stringstream inPlace;
        inPlace << std::ifstream(file).rdbuf();
        EXPECT_EQ(inPlace.str(), d.ToXML());
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::ofstream(file) << "old";
        // Now both ways are shut: no new file in the folder and no writing to the old one.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        std::filesystem::permissions(dir, readOnly);
        EXPECT_FALSE(d.SaveAsXml(file));
        // Permissions must come back before the checks go on, since the next save and the final
        // remove_all both need them.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::stringstream old;
        old << std::ifstream(file).rdbuf();
        EXPECT_EQ(old.str(), "old");
        // The file holds "old" at this point. Saving again brings it to the state it has when the
        // whole block is skipped, which the last comparison relies on.
        ASSERT_TRUE(d.SaveAsXml(file));
    }
    const std::filesystem::path folder = dir / "sub";
    // The inner folder makes the target non-empty, so it cannot be replaced by a file, and its
    // survival shows that the failed save removed nothing.
    std::filesystem::create_directories(folder / "inner");
    EXPECT_FALSE(d.SaveAsXml(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "inner"));
    // Parent folders are not created by a save; a missing one makes it fail.
    EXPECT_FALSE(d.SaveAsXml(dir / "missing" / "def.xml"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    // A temporary file left behind by one of the failed saves would make this three or more.
    EXPECT_EQ(entries, 2u) << "only def.xml and sub";
    std::stringstream again;
    again << std::ifstream(file).rdbuf();
    EXPECT_EQ(again.str(), d.ToXML());
    std::filesystem::remove_all(dir);
}

// A random definition document: nested contexts, markers with conditions
// and states, symbols and a placeholder; names and patterns never empty.
class Generator {
public:
    // The seed fixes the whole document, so a failing seed can be replayed on its own. This holds
    // within one build: the standard does not pin down how uniform_int_distribution draws its
    // numbers.
    explicit Generator(uint32_t seed) : rng_(seed) {}

    std::string document() {
        std::string out = "<highlightDefinition version=\"1.4\"><name>" + escapedText() + "</name>";
        // Kept in a constant because the choice of an extra marker near the end depends on it.
        const int pairs = pick(0, 4);
        for (int i = 0; i < pairs; ++i) {
            out += "<blockStartMarker" + maybeAttr("condition") + " indent=\"" + std::to_string(pick(0, 3)) + "\"" +
                   maybeAttr("newstate") + ">" + escapedText() + "</blockStartMarker>";
            out += "<blockEndMarker" + maybeAttr("condition") + maybeAttr("newstate") + ">" + escapedText() +
                   "</blockEndMarker>";
        }
        for (int i = pick(0, 2); i > 0; --i) {
            out += "<lineContinuationMarker indent=\"" + std::to_string(pick(0, 9)) + "\">" + escapedText() +
                   "</lineContinuationMarker>";
        }
        out += "<symbols>";
        for (int i = pick(0, 3); i > 0; --i) {
            // About one symbol in four has no pattern at all, which must load and write back just
            // as well.
            out += "<symbol" + maybeAttr("type") + ">" +
                   (pick(0, 3) > 0 ? "<entryRegEx>" + escapedText() + "</entryRegEx>" : "") + "</symbol>";
        }
        out += "</symbols>";
        if (pick(0, 1) == 1) out += "<placeholders" + style() + ">" + escapedText() + "</placeholders>";
        out += "<contexts defaultColor=\"" + colour() + "\" caseSensitive=\"" + (pick(0, 1) ? "yes" : "no") + "\">";
        for (int i = pick(1, 4); i > 0; --i) out += context(0);
        out += "</contexts>";
        // One document in four that has pairs gets a start marker with no end, placed after the
        // contexts, so the reader must accept markers there and unequal numbers of starts and
        // ends.
        if (pairs > 0 && pick(0, 3) == 0) {
            out += "<blockStartMarker indent=\"1\">" + escapedText() + "</blockStartMarker>";
        }
        return out + "</highlightDefinition>";
    }

private:
    // Both ends are included, so pick(0, 3) == 0 holds one time in four. lo must not exceed hi.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Text with the characters that need escaping, non-ASCII characters
    // and inner blanks; never empty, never only white space.
    std::string text() {
        // Each piece is a complete UTF-8 sequence, so joining them in any order cannot split a
        // character. "(x)" brings in capturing groups, which gives the comparison of group numbers
        // something to find.
        static const std::vector<std::string> pieces = {
            "a", "Z",  "\\w", "(x)", "[^]]", "&", "<", ">", "\"", "'", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
            " ", "\t", "|",   "$",   "^",    "#"};
        std::string out = pick(0, 1) ? "k" : "\xC3\xA9";
        for (int i = pick(0, 6); i > 0; --i) out += pieces[static_cast<size_t>(pick(0, int(pieces.size()) - 1))];
        return out;
    }
    std::string escapedText() { return escaped(text()); }
    // A single pass over the source keeps the added ampersands from being escaped again: "&<"
    // gives "&amp;&lt;". Quotes are replaced too because the result also goes inside double-quoted
    // attributes; apostrophes can stay.
    std::string escaped(const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if (c == '"')
                out += "&quot;";
            else
                out += c;
        }
        return out;
    }
    // Three equally likely outcomes: no attribute, an empty one, or one with text. Missing and
    // empty are separate cases since the writer keeps them apart. The leading blank lets the
    // result follow the element name directly.
    std::string maybeAttr(const char* name) {
        const int kind = pick(0, 2);
        if (kind == 0) return "";
        return std::string(" ") + name + "=\"" + (kind == 1 ? "" : escaped(text())) + "\"";
    }
    std::string colour() {
        // Exactly enough for the #, six digits and the closing zero; the upper limit of pick keeps
        // the number to six digits.
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%06X", pick(0, 0xFFFFFF));
        return buf;
    }
    std::string style() {
        std::string out = " highlightColor=\"" + colour() + "\"";
        if (pick(0, 1)) out += " backgroundColor=\"" + colour() + "\"";
        for (const char* flag : {"bold", "italic", "underline"}) {
            if (pick(0, 1)) out += std::string(" ") + flag + "=\"" + (pick(0, 1) ? "true" : "false") + "\"";
        }
        if (pick(0, 3) == 0) out += " enabled=\"false\"";
        return out;
    }
    std::string context(int depth) {
        std::string out = "<highlightContext name=\"" + escaped(text()) + "\"" + style() + ">";
        for (const char* e : {"startRegEx", "endRegEx", "entryRegEx"}) {
            if (pick(0, 2) == 0) out += std::string("<") + e + ">" + escapedText() + "</" + e + ">";
        }
        for (const char* list : {"keywords", "regExes"}) {
            if (pick(0, 1) == 0) continue;
            out += std::string("<") + list + ">";
            for (int i = pick(1, 4); i > 0; --i) out += "<string>" + escapedText() + "</string>";
            out += std::string("</") + list + ">";
        }
        // Depths 0 to 3 give four levels at most. With up to two children each, one top-level
        // context grows to no more than 1 + 2 + 4 + 8 = 15, and a document to 60.
        if (depth < 3) {
            for (int i = pick(0, 2); i > 0; --i) out += context(depth + 1);
        }
        return out + "</highlightContext>";
    }

    // Shared by all the methods, and each draw moves it on, so an added or removed pick changes
    // everything generated after it for every seed.
    std::mt19937 rng_;
};

TEST(DefinitionWriter, RandomDefinitionsRoundTrip) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        Generator g(seed);
        const std::string source = g.document();
        HighlightDefinition first;
        ASSERT_TRUE(first.LoadFromXml(source)) << source;
        // The first written text is the reference: from here on, reading and writing must change
        // nothing.
        const std::string written = first.ToXML();
        HighlightDefinition second;
        ASSERT_TRUE(second.LoadFromXml(written)) << written;
        EXPECT_EQ(second.ToXML(), written) << "seed " << seed;
        EXPECT_EQ(second.subExpressionIndex(), first.subExpressionIndex()) << "seed " << seed;
    }
}

}  // namespace
}  // namespace vornic::editor
