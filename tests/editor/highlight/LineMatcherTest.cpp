// The line matcher: the worked examples and edge cases as tables of lines
// and the segments they become, lines that continue a context, and the
// mends (empty matches, placeholder labels, group numbering, disabled
// contexts).
#include <gtest/gtest.h>

#include "HighlightTestSupport.h"

namespace vornic::editor {
namespace {

using testing::builtin;
using testing::colour;
using testing::u32;
using Segs = std::vector<std::string>;

// A definition from the children of a root element.
std::unique_ptr<HighlightDefinition> fromXml(const std::string& body) {
    auto d = std::make_unique<HighlightDefinition>();
    const std::string doc = "<highlightDefinition version=\"1.4\">" + body + "</highlightDefinition>";
    EXPECT_TRUE(d->LoadFromXml(doc)) << doc;
    return d;
}

struct Case {
    const char* line;
    Segs segments;
};

TEST(LineMatcher, BuiltinDefinitionTable) {
    auto d = builtin();
    ASSERT_NE(d, nullptr);
    const std::vector<Case> cases = {
        // A keyword, a blank and a string with a blank inside.
        {"select \"a b\"\r\r",
         {"select|0|0000CC|b", " |1|000000|", "\"a|0|6000FF|", " |1|000000|", "b\"|0|6000FF|", "\\r|3|000000|",
          "\\r|3|000000|"}},
        // A name, a blank and a comment that its end pattern closes at the
        // delimiter; the appended CR is matched afresh.
        {"x // note\r\r",
         {"x|0|000000|", " |1|000000|", "//|0|660000|i", " |1|000000|", "note|0|660000|i", "\\r|3|000000|",
          "\\r|3|000000|"}},
        // Nothing matches: one plain segment.
        {"abc", {"abc|0|000000|"}},
        // Keywords only as whole words, in any letter case.
        {"gift IF", {"gift|0|000000|", " |1|000000|", "IF|0|0000CC|b"}},
        // Numbers: a double, an integer, a hex integer; not inside a word.
        {"1.5 42 &hFF x1", {"1.5|0|006633|", " |1|000000|", "42|0|006633|", " |1|000000|", "&hFF|0|006633|",
                            " |1|000000|", "x1|0|000000|"}},
        // CR LF is one line end; tabs and blanks are segments of their own.
        {"\tend\r\n\r", {"\t|2|000000|", "end|0|0000CC|b", "\\r\\n|3|000000|", "\\r|3|000000|"}},
        // An echo line only at the start of the line.
        {"' hi\r\r", {"'|0|808080|", " |1|000000|", "hi|0|808080|", "\\r|3|000000|", "\\r|3|000000|"}},
        {"a ' hi", {"a|0|000000|", " |1|000000|", "'|0|000000|", " |1|000000|", "hi|0|000000|"}},
        // An unclosed string takes the line end it stops at, which its own
        // whitespace context makes a line-end segment.
        {"print \"ab\r\r",
         {"print|0|0000CC|b", " |1|000000|", "\"ab|0|6000FF|", "\\r|3|000000|", "\\r|3|000000|"}},
        // Offsets count characters: the keyword after "é" starts at 2.
        {"\xC3\xA9 if", {"\xC3\xA9|0|000000|", " |1|000000|", "if|0|0000CC|b"}},
    };
    for (const Case& c : cases) {
        const auto got = colour(*d, u32(c.line));
        EXPECT_EQ(got.segments, c.segments) << c.line;
        EXPECT_EQ(got.open, nullptr) << c.line;
        EXPECT_TRUE(got.placeholders.empty());
    }
    const auto accent = colour(*d, u32("\xC3\xA9 if"));
    EXPECT_EQ(accent.raw[2].Offset(), 2);
}

TEST(LineMatcher, EarlierContextWinsAtOnePosition) {
    auto d = fromXml(R"(<contexts>
        <highlightContext name="Short" highlightColor="#111111"><entryRegEx>ab</entryRegEx></highlightContext>
        <highlightContext name="Long" highlightColor="#222222"><entryRegEx>abcd</entryRegEx></highlightContext>
        </contexts>)");
    EXPECT_EQ(colour(*d, u32("abcd")).segments, (Segs{"ab|0|111111|", "cd|0|000000|"}));
}

TEST(LineMatcher, ContextStaysOpenAcrossLines) {
    auto d = fromXml(R"(<contexts>
        <highlightContext name="Block" highlightColor="#660000"><startRegEx>/\*</startRegEx><endRegEx>\*/</endRegEx></highlightContext>
        </contexts>)");
    auto first = colour(*d, u32("a /* b\r\r"));
    EXPECT_EQ(first.segments, (Segs{"a|0|000000|", " |1|000000|", "/*|0|660000|", " |1|000000|", "b|0|660000|",
                                    "\\r|3|000000|", "\\r|3|000000|"}));
    ASSERT_NE(first.open, nullptr);
    EXPECT_EQ(first.open->Name(), "Block");

    // Still open: the whole line stays inside.
    auto middle = colour(*d, u32("x\r\r"), first.open);
    EXPECT_EQ(middle.segments, (Segs{"x|0|660000|", "\\r|3|000000|", "\\r|3|000000|"}));
    EXPECT_EQ(middle.open, first.open);

    // Closed inside the line; matching resumes after the end.
    auto last = colour(*d, u32("c */ d\r\r"), first.open);
    EXPECT_EQ(last.segments, (Segs{"c|0|660000|", " |1|000000|", "*/|0|660000|", " |1|000000|", "d|0|000000|",
                                   "\\r|3|000000|", "\\r|3|000000|"}));
    EXPECT_EQ(last.open, nullptr);

    // The end may lie at offset 0.
    EXPECT_EQ(colour(*d, u32("*/x"), first.open).segments, (Segs{"*/|0|660000|", "x|0|000000|"}));

    // A context handed in that has no end pattern claims nothing; the line
    // is matched from its start.
    auto keyword = std::make_shared<HighlightContext>(false, true);
    keyword->addKeyword("x");
    EXPECT_EQ(colour(*d, u32("/*a"), keyword).segments, (Segs{"/*a|0|660000|"}));
}

TEST(LineMatcher, StartPatternOfBlanksIsNoStart) {
    // " " trims to nothing, so the "Blank" context has no end search: its
    // span is the start match, found by the start pattern alone.
    auto d = fromXml(R"(<contexts>
        <highlightContext name="Blank" highlightColor="#333333"><startRegEx>x </startRegEx><endRegEx>z</endRegEx></highlightContext>
        <highlightContext name="Spaces" highlightColor="#444444"><startRegEx>  y</startRegEx></highlightContext>
        </contexts>)");
    EXPECT_EQ(colour(*d, u32("x a z")).segments,
              (Segs{"x|0|333333|", " |1|000000|", "a|0|333333|", " |1|000000|", "z|0|333333|"}));
    EXPECT_EQ(d->subContexts()[2]->ContextSearchPattern(), "  y");

    // White space is every character of the Unicode White_Space property:
    // an ideographic space (U+3000) as the whole start pattern is no start.
    auto wide = fromXml(R"(<contexts>
        <highlightContext name="Wide" highlightColor="#333333"><startRegEx>&#x3000;</startRegEx><endRegEx>z</endRegEx></highlightContext>
        </contexts>)");
    EXPECT_EQ(colour(*wide, u32("\xE3\x80\x80" "a z")).segments,
              (Segs{"\xE3\x80\x80|0|333333|", "a|0|000000|", " |1|000000|", "z|0|000000|"}));
}

TEST(LineMatcher, NestedStartEndContextSearchesInsideItsSpan) {
    // A sub-context with start and end patterns: its end is searched inside
    // the enclosing span, and its segments carry line offsets.
    auto d = fromXml(R"(<contexts>
        <highlightContext name="Outer" highlightColor="#111111"><startRegEx>\[</startRegEx><endRegEx>\]</endRegEx>
          <highlightContext name="Inner" highlightColor="#222222"><startRegEx>&lt;</startRegEx><endRegEx>&gt;</endRegEx></highlightContext>
        </highlightContext></contexts>)");
    EXPECT_EQ(colour(*d, u32("ab [c<d>e] f")).segments,
              (Segs{"ab|0|000000|", " |1|000000|", "[c|0|111111|", "<d>|0|222222|", "e]|0|111111|", " |1|000000|",
                    "f|0|000000|"}));
    // Inner without its end: it runs to the end of the outer span only.
    EXPECT_EQ(colour(*d, u32("[a<b] c")).segments,
              (Segs{"[a|0|111111|", "<b]|0|222222|", " |1|000000|", "c|0|000000|"}));
}

TEST(LineMatcher, EmptyMatchesMoveOn) {
    auto d = fromXml(R"(<contexts>
        <highlightContext name="Stars" highlightColor="#111111"><entryRegEx>x*</entryRegEx></highlightContext>
        <highlightContext name="Open" highlightColor="#222222"><startRegEx>(?=#)</startRegEx><endRegEx>(?=#)</endRegEx></highlightContext>
        </contexts>)");
    // "x*" matches the empty text before "a" and before "b": each empty
    // match makes no segment and the search moves on by one character.
    EXPECT_EQ(colour(*d, u32("abxx c")).segments,
              (Segs{"a|0|000000|", "b|0|000000|", "xx|0|111111|", " |1|000000|", "c|0|000000|"}));
    // An empty start whose end is also empty at the same place.
    EXPECT_EQ(colour(*d, u32("a#b")).segments, (Segs{"a|0|000000|", "#|0|000000|", "b|0|000000|"}));
}

TEST(LineMatcher, PlaceholderLabelIsItsOwnLastGroup) {
    // The placeholders element comes first, as the writer puts it, so its
    // alternative is not the last one of the master pattern: the label is
    // the placeholder's own group, never another context's unset one.
    auto d = fromXml(R"(<placeholders highlightColor="#123456" bold="true">&lt;#(?:(\w+):)?(\w*)#&gt;</placeholders>
        <contexts>
        <highlightContext name="Words" highlightColor="#0000CC"><keywords><string>if</string></keywords></highlightContext>
        <highlightContext name="String" highlightColor="#6000FF"><entryRegEx>"[^"]*"</entryRegEx></highlightContext>
        </contexts>)");
    auto line = colour(*d, u32("if <#t:name#> x"));
    EXPECT_EQ(line.segments, (Segs{"if|0|0000CC|", " |1|000000|", "<#t:name#>|4|123456|b", " |1|000000|",
                                   "x|0|000000|"}));
    ASSERT_EQ(line.placeholders.size(), 1u);
    const TextPlaceholder& p = *line.placeholders[0];
    EXPECT_EQ(p.Offset(), 3);
    EXPECT_EQ(p.Length(), 10);
    EXPECT_EQ(p.textRange.Offset(), 7);  // "name", the last group that took part
    EXPECT_EQ(p.textRange.Length(), 4);
    EXPECT_EQ(p.placeholderBackgroundColor, TextPlaceholder::kDefaultBoxColor);
    EXPECT_FALSE(p.HasBackgroundColor);

    // Inside a span the placeholder context is the last sub-context; the
    // label range is still line-relative.
    auto inside = colour(*d, u32("x \"a<#b#>\""));
    ASSERT_EQ(inside.placeholders.size(), 1u);
    EXPECT_EQ(inside.placeholders[0]->Offset(), 4);
    EXPECT_EQ(inside.placeholders[0]->textRange.Offset(), 6);
    EXPECT_EQ(inside.placeholders[0]->textRange.Length(), 1);
    EXPECT_EQ(inside.segments, (Segs{"x|0|000000|", " |1|000000|", "\"a|0|6000FF|", "<#b#>|4|123456|b",
                                     "\"|0|6000FF|"}));

    // A placeholder pattern without groups of its own labels with the whole
    // match.
    auto plain = fromXml(R"(<placeholders>\$\w+</placeholders><contexts/>)");
    auto whole = colour(*plain, u32("a $xy"));
    ASSERT_EQ(whole.placeholders.size(), 1u);
    EXPECT_EQ(whole.placeholders[0]->textRange.Offset(), 2);
    EXPECT_EQ(whole.placeholders[0]->textRange.Length(), 3);
}

TEST(LineMatcher, WhitespaceKeepsItsTypesBesideAPlaceholder) {
    // The placeholder context is handed down to the whitespace contexts of
    // every context too; blanks, tabs and line ends inside a string or a
    // comment must still become segments of types 1 to 3.
    auto d = fromXml(R"(<placeholders>&lt;#(\w*)#&gt;</placeholders><contexts>
        <highlightContext name="S" highlightColor="#6000FF"><entryRegEx>"[^"]*"</entryRegEx></highlightContext>
        <highlightContext name="C" highlightColor="#660000"><startRegEx>// </startRegEx><endRegEx>[\r\n]</endRegEx></highlightContext>
        </contexts>)");
    EXPECT_EQ(colour(*d, u32("\"a b\t<#p#>\" // c\r\r")).segments,
              (Segs{"\"a|0|6000FF|", " |1|000000|", "b|0|6000FF|", "\t|2|000000|", "<#p#>|4|000000|", "\"|0|6000FF|",
                    " |1|000000|", "//|0|660000|", " |1|000000|", "c|0|660000|", "\\r|3|000000|", "\\r|3|000000|"}));
}

TEST(LineMatcher, GroupsCountedAsTheEngineNumbersThem) {
    // Named groups and a class opening with "]" would shift the hand count;
    // the keyword context after them must still be found.
    struct Row {
        const char* entry;
        int64_t keywordGroup;  // the hand count would give 4, 4 and 5
    };
    for (const Row& row : {Row{"(?&lt;n&gt;z)", 5}, Row{"(?P&lt;n&gt;z)", 5}, Row{"&lt;[^](]*&gt;", 4}}) {
        auto d = fromXml(std::string(R"(<contexts><highlightContext name="A" highlightColor="#111111"><entryRegEx>)") +
                         row.entry +
                         R"(</entryRegEx></highlightContext>
            <highlightContext name="K" highlightColor="#0000CC"><keywords><string>if</string></keywords></highlightContext>
            </contexts>)");
        EXPECT_EQ(d->subExpressionIndex(), (std::vector<int64_t>{1, 3, row.keywordGroup})) << row.entry;
        EXPECT_EQ(colour(*d, u32("if")).segments, (Segs{"if|0|0000CC|"})) << row.entry;
    }
    EXPECT_EQ(countGroupsByHand("(?<n>z)"), 0);
    EXPECT_EQ(countGroupsByHand("<[^](]*>"), 1);
}

TEST(LineMatcher, ContextsMayNameTheirGroupsAlike) {
    // The contexts' patterns are joined into one; a name used in two of
    // them must not make every line fail.
    auto d = fromXml(R"(<contexts>
        <highlightContext name="A" highlightColor="#111111"><entryRegEx>(?&lt;w&gt;a+)</entryRegEx></highlightContext>
        <highlightContext name="B" highlightColor="#222222"><entryRegEx>(?&lt;w&gt;b+)</entryRegEx></highlightContext>
        </contexts>)");
    EXPECT_EQ(colour(*d, u32("aab")).segments, (Segs{"aa|0|111111|", "b|0|222222|"}));
}

TEST(LineMatcher, DisabledContextKeepsOthersMapped) {
    auto d = fromXml(R"(<contexts>
        <highlightContext name="A" highlightColor="#AAAAAA"><entryRegEx>(a)a</entryRegEx></highlightContext>
        <highlightContext name="B" highlightColor="#BBBBBB"><entryRegEx>(b)b</entryRegEx></highlightContext>
        <highlightContext name="C" highlightColor="#CCCCCC"><entryRegEx>(c)c</entryRegEx></highlightContext>
        </contexts>)");
    const std::string before = d->masterPattern();
    d->setContextEnabled("B", false);
    EXPECT_NE(d->masterPattern(), before);
    EXPECT_FALSE(d->ContextEnabled("B"));
    EXPECT_EQ(colour(*d, u32("aa bb cc")).segments,
              (Segs{"aa|0|AAAAAA|", " |1|000000|", "bb|0|000000|", " |1|000000|", "cc|0|CCCCCC|"}));
    const std::string disabled = d->masterPattern();
    d->setContextEnabled("B", false);  // no change
    EXPECT_EQ(d->masterPattern(), disabled);
    d->setContextEnabled("B", true);
    EXPECT_EQ(d->masterPattern(), before);
    EXPECT_EQ(colour(*d, u32("bb")).segments, (Segs{"bb|0|BBBBBB|"}));
}

TEST(LineMatcher, EngineErrorsReachTheCaller) {
    auto d = fromXml(R"(<contexts>
        <highlightContext name="Bad" highlightColor="#111111"><entryRegEx>(unclosed</entryRegEx></highlightContext>
        <highlightContext name="Runaway" highlightColor="#111111"><startRegEx>!</startRegEx><endRegEx>(a+)+$</endRegEx></highlightContext>
        </contexts>)");
    SegmentList segments;
    PlaceholderList placeholders;
    EXPECT_THROW(d->Highlight(u32("x"), segments, placeholders, nullptr), RegexError);

    auto runaway = fromXml(R"(<contexts>
        <highlightContext name="Runaway" highlightColor="#111111"><startRegEx>!</startRegEx><endRegEx>(a|aa)+$</endRegEx></highlightContext>
        </contexts>)");
    const std::u32string text = u32("! " + std::string(5000, 'a') + "b");
    EXPECT_THROW(runaway->Highlight(text, segments, placeholders, nullptr), RegexError);
    // The master pattern is back in place after the failed end search.
    EXPECT_EQ(colour(*runaway, u32("x")).segments, (Segs{"x|0|000000|"}));
}

}  // namespace
}  // namespace vornic::editor
