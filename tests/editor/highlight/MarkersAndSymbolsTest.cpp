// Block markers with their states and rules, line continuation, and the
// declarations a line holds, as tables over the built-in definition and
// small fixtures.
#include <gtest/gtest.h>

#include "HighlightTestSupport.h"

namespace vornic::editor {
namespace {

using testing::builtin;
using testing::u32;

TEST(BlockMarkers, BuiltinDefinitionTable) {
    auto d = builtin();
    ASSERT_NE(d, nullptr);
    const auto& starts = *d->blockStartDef().find("");
    struct Row {
        const char* line;
        int64_t startIndent;
        int startRule;  // index of the start rule handed out by the start test, -1 none
        bool isEnd;
        int endRule;
    };
    const std::vector<Row> rows = {
        {"while x", 1, 5, false, -1},
        {"end while", 0, -1, true, 5},
        {"else", 1, 5, true, 5},
        {"WHILE", 1, 5, false, -1},  // markers ignore letter case
        {"program p", 1, 1, false, -1},
        {"end program", 0, -1, true, 1},
        {"transaction", 1, 0, false, -1},
        {"select a", 0, -1, false, -1},
        {"iffy", 0, -1, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        std::string state = "unset";
        BlockRule rule;
        EXPECT_EQ(d->IsBlockStart(u32(row.line), "", state, rule), row.startIndent);
        EXPECT_EQ(state, "");
        EXPECT_EQ(rule, row.startRule < 0 ? nullptr : starts[static_cast<size_t>(row.startRule)].pattern);
        BlockRule endRule;
        EXPECT_EQ(d->IsBlockEnd(u32(row.line), state, state, endRule), row.isEnd);
        EXPECT_EQ(endRule, row.endRule < 0 ? nullptr : starts[static_cast<size_t>(row.endRule)].pattern);
        EXPECT_EQ(d->IsLineContinuation(u32(row.line)), 0);
    }
}

TEST(BlockMarkers, StatesConditionsAndOrder) {
    HighlightDefinition d;
    ASSERT_TRUE(d.LoadFromXml(R"(<highlightDefinition>
        <blockStartMarker indent="2">^a</blockStartMarker><blockEndMarker>^z</blockEndMarker>
        <blockStartMarker indent="3" newstate="b">^a</blockStartMarker><blockEndMarker>^y</blockEndMarker>
        <blockStartMarker indent="0" newstate="s">^n</blockStartMarker><blockEndMarker condition="s" newstate="">^n</blockEndMarker>
        <blockStartMarker condition="b" indent="1">^q</blockStartMarker><blockEndMarker condition="b">^q</blockEndMarker>
        <lineContinuationMarker indent="4">_$</lineContinuationMarker>
        <lineContinuationMarker indent="5">\+$</lineContinuationMarker>
        </highlightDefinition>)"));
    const auto& starts = *d.blockStartDef().find("");
    std::string state;
    BlockRule rule;
    // Two rules match: the first in the document wins, without a new state.
    EXPECT_EQ(d.IsBlockStart(u32("ab"), "", state, rule), 2);
    EXPECT_EQ(state, "");
    EXPECT_EQ(rule, starts[0].pattern);
    // An indent-0 rule: no block, but its state and rule are taken; the end
    // test then runs under the new state.
    EXPECT_EQ(d.IsBlockStart(u32("n"), "", state, rule), 0);
    EXPECT_EQ(state, "s");
    EXPECT_EQ(rule, starts[2].pattern);
    BlockRule endRule = starts[0].pattern;
    EXPECT_TRUE(d.IsBlockEnd(u32("n"), state, state, endRule));
    EXPECT_EQ(state, "");  // an empty new state switches to the empty state
    EXPECT_EQ(endRule, starts[2].pattern);
    // A condition without markers: nothing matches, the rule stays.
    BlockRule kept = starts[1].pattern;
    EXPECT_EQ(d.IsBlockStart(u32("a"), "zz", state, kept), 0);
    EXPECT_EQ(state, "zz");
    EXPECT_EQ(kept, starts[1].pattern);
    EXPECT_FALSE(d.IsBlockEnd(u32("a"), "zz", state, kept));
    EXPECT_EQ(kept, starts[1].pattern);
    // Only the first line-continuation rule is tested.
    EXPECT_EQ(d.IsLineContinuation(u32("x _")), 4);
    EXPECT_EQ(d.IsLineContinuation(u32("x +")), 0);
    EXPECT_EQ(d.LineContinuationIndent(), 2);
    EXPECT_TRUE(d.SupportsCodeBlocks());

    // Marker patterns keep the engine's defaults: "." stops at line ends.
    HighlightDefinition dots;
    ASSERT_TRUE(dots.LoadFromXml("<highlightDefinition><blockStartMarker indent=\"1\">^x.y</blockStartMarker>"
                                 "</highlightDefinition>"));
    EXPECT_EQ(dots.IsBlockStart(u32("XzY"), "", state, rule), 1);
    EXPECT_EQ(dots.IsBlockStart(u32("x\ry"), "", state, rule), 0);
    EXPECT_EQ(dots.IsBlockStart(u32("x\ny"), "", state, rule), 0);

    HighlightDefinition startsOnly;
    ASSERT_TRUE(startsOnly.LoadFromXml("<highlightDefinition><blockStartMarker>x</blockStartMarker></highlightDefinition>"));
    EXPECT_FALSE(startsOnly.SupportsCodeBlocks());
    EXPECT_EQ(startsOnly.LineContinuationIndent(), 0);
}

TEST(DocumentSymbols, ScanTable) {
    auto d = builtin();
    ASSERT_NE(d, nullptr);
    struct Row {
        const char* line;
        std::vector<DocumentSymbol> symbols;
    };
    const std::vector<Row> rows = {
        {"\tfunction max \r", {{"function max", 0, "Function"}}},
        {"PROGRAM Main\r", {{"PROGRAM Main", 0, "Program"}}},
        {"select function x\r", {}},
        {"aggregator \xC3\xA9x\r", {}},  // "\w" is ASCII only
        {"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto found = d->ScanSymbols(u32(row.line));
        if (row.symbols.empty()) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        std::vector<DocumentSymbol> got;
        for (const auto& [name, symbol] : *found) got.push_back(symbol);
        EXPECT_EQ(got, row.symbols);
    }
}

TEST(DocumentSymbols, ManyPerLineMappingAndEmptyPatterns) {
    HighlightDefinition d;
    ASSERT_TRUE(d.LoadFromXml(R"(<highlightDefinition><symbols>
        <symbol type="Group"><entryRegEx>g(\d)</entryRegEx></symbol>
        <symbol type="Word"><entryRegEx>w\w+</entryRegEx></symbol>
        <symbol type="Blank"><entryRegEx>\s+</entryRegEx></symbol>
        <symbol type="Empty"/>
        </symbols></highlightDefinition>)"));
    const auto found = d.ScanSymbols(u32("g1 wab  wcd wab"));
    ASSERT_TRUE(found.has_value());
    std::vector<DocumentSymbol> got;
    for (const auto& [name, symbol] : *found) got.push_back(symbol);
    // The later "wab" replaces the earlier one in its place; blank matches
    // trim to nothing and are skipped; the pattern with a group of its own
    // does not disturb the patterns after it.
    EXPECT_EQ(got, (std::vector<DocumentSymbol>{{"g1", 0, "Group"}, {"wab", 12, "Word"}, {"wcd", 8, "Word"}}));

    // A symbol without a pattern matches the empty text everywhere; the
    // scan still moves on and ends.
    HighlightDefinition empty;
    ASSERT_TRUE(empty.LoadFromXml("<highlightDefinition><symbols><symbol type=\"E\"/></symbols></highlightDefinition>"));
    EXPECT_FALSE(empty.ScanSymbols(u32("abc")).has_value());
}

}  // namespace
}  // namespace vornic::editor
