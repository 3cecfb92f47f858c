// The built-in definition loads to exactly the document it is specified to
// be: name, markers, symbols, contexts with their colours, styles, patterns
// and keywords, and the group numbers that lead back to each context.
#include <gtest/gtest.h>

#include "HighlightTestSupport.h"

namespace vornic::editor {
namespace {

using testing::builtin;

// Patterns are compared as text, so a rewritten regex that matches the same lines still fails
// here.
TEST(BuiltinDefinition, LoadsNameMarkersAndSymbols) {
    auto d = builtin();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Name(), "Vornic");
    EXPECT_FALSE(d->CaseSensitive());
    EXPECT_EQ(d->DefaultColor(), Color(0x000000));
    EXPECT_EQ(d->PlaceholderContextDef(), nullptr);
    EXPECT_TRUE(d->lineContinuationDef().empty());

    // Start and end rules go by position: row i gives the start and the end that belong together.
    // In the last row else stands on both sides, so an else line matches an end rule as well as a
    // start rule.
    const std::vector<std::pair<std::string, std::string>> markers = {
        {R"(^\s*\s*transaction\b)", R"(^\s*end transaction\b)"},
        {R"(^\s*\s*program\b)", R"(^\s*end program\b)"},
        {R"(^\s*\s*function\b)", R"(^\s*end function\b)"},
        {R"(^\s*\s*aggregator\b)", R"(^\s*end aggregator\b)"},
        {R"(^\s*\s*data\b)", R"(^\s*end data\b)"},
        {R"(^\s*(?:if|else|while)\b)", R"(^\s*(?:else|end if|end while)\b)"},
    };
    // The maps are keyed by the marker's condition; no rule here has one, so all of them sit under
    // the empty key.
    ASSERT_EQ(d->blockStartDef().size(), 1u);
    ASSERT_EQ(d->blockEndDef().size(), 1u);
    const auto& starts = *d->blockStartDef().find("");
    const auto& ends = *d->blockEndDef().find("");
    ASSERT_EQ(starts.size(), markers.size());
    ASSERT_EQ(ends.size(), markers.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(starts[i].pattern->pattern(), markers[i].first);
        EXPECT_EQ(starts[i].indent, 1.0);
        EXPECT_FALSE(starts[i].hasNewState);
        EXPECT_EQ(ends[i].pattern->pattern(), markers[i].second);
        // Compares the pattern object and not its text, since two starts may have equal texts.
        EXPECT_EQ(ends[i].start, starts[i].pattern) << "end rule " << i << " closes the start before it";
        EXPECT_FALSE(ends[i].hasNewState);
    }
    EXPECT_TRUE(d->SupportsCodeBlocks());
    // The indent is 1 even though the definition declares no continuation marker.
    EXPECT_EQ(d->LineContinuationIndent(), 1);

    const std::vector<std::pair<std::string, std::string>> symbols = {
        {"Program", R"(^\s*program\s+\w+\s*)"},
        {"Function", R"(^\s*function\s+\w+\s*)"},
        {"Aggregator", R"(^\s*aggregator\s+\w+\s*)"},
    };
    ASSERT_EQ(d->Symbols().size(), symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
        EXPECT_EQ(d->Symbols()[i]->Type(), symbols[i].first);
        EXPECT_EQ(d->Symbols()[i]->EntryRegex(), symbols[i].second);
    }
    // Each symbol's regex is one group in the joined pattern and has no capturing group of its
    // own, so the numbers run 1, 2, 3.
    EXPECT_EQ(d->symbolIndex(), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(d->symbolCount(), 3);
}

TEST(BuiltinDefinition, LoadsContextsAndGroupNumbers) {
    auto d = builtin();
    ASSERT_NE(d, nullptr);
    // What may stand next to a number: the class is negated and shuts out word characters, the dot
    // and U+007F to U+10F7FF. In x12 the letter keeps 12 from matching, and in 1.5 the dot keeps
    // Integers from taking the 1.
    const std::string excluded = "[^\\w.\x7F-\U0010F7FF]";
    struct Row {
        const char* name;
        uint32_t color;
        bool bold, italic;
        std::string start, end, entry;
        size_t keywords;
    };
    // The whitespace context comes first because the definition brings it along itself; the order
    // of the rows decides the group numbers checked below.
    const std::vector<Row> rows = {
        {"fieldwhitespace", 0, false, false, "", "", R"(([ ]|\t|\x0A|(?:\x0D\x0A?)))", 0},
        {"Doubles", 0x006633, false, false, "", "",
         "(?<=" + excluded + R"(|^)(?=\d+\.|\.\d+|\d+e(?:\d|\b))(\d*\.\d*(?:e[-+]?\d*)?|\d+e[-+]?\d*)(?=)" + excluded +
             "|$)",
         0},
        {"Integers", 0x006633, false, false, "", "",
         "(?<=" + excluded + R"(|^)(?:\d+|&h[[:xdigit:]]*\b|&o[0-7]*\b|&b[01]*\b)(?=)" + excluded + "|$)", 0},
        {"Comment", 0x660000, false, true, "// ", R"([\n\r])", "", 0},
        {"Echo", 0x808080, false, false, "^' ", R"([\n\r])", "", 0},
        {"String", 0x6000FF, false, false, "", "", R"("[^"\r\n]*["\r\n]|&u[[:xdigit:]]*\b)", 0},
        {"BasicTypes", 0x0000CC, true, false, "", "", "", 13},
        {"Keywords", 0x0000CC, true, false, "", "", "", 63},
    };
    ASSERT_EQ(d->subContexts().size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const HighlightContext& c = *d->subContexts()[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(c.Name(), rows[i].name);
        EXPECT_EQ(c.HighlightColor(), Color(rows[i].color));
        EXPECT_FALSE(c.HasBackgroundColor());
        EXPECT_EQ(c.Bold(), rows[i].bold);
        EXPECT_EQ(c.Italic(), rows[i].italic);
        EXPECT_FALSE(c.Underline());
        EXPECT_TRUE(c.Enabled());
        EXPECT_EQ(c.StartRegEx(), rows[i].start);
        EXPECT_EQ(c.EndRegEx(), rows[i].end);
        EXPECT_EQ(c.EntryRegEx(), rows[i].entry);
        EXPECT_EQ(c.keywords().size(), rows[i].keywords);
        // Every context read from the document carries the whitespace
        // context first; the definition's own one carries none.
        EXPECT_EQ(c.subContexts().size(), i == 0 ? 0u : 1u);
    }
    EXPECT_EQ(d->subContexts()[6]->keywords().front(), "natural");
    EXPECT_EQ(d->subContexts()[6]->keywords().back(), "columns");
    EXPECT_EQ(d->subContexts()[7]->keywords()[33], "duplicate");
    EXPECT_EQ(d->subContexts()[7]->keywords().back(), "where");
    // Each context takes one group plus the capturing groups inside its regex. The whitespace
    // entry captures once and holds 1 and 2, Doubles once and holds 3 and 4; Integers, Comment,
    // Echo and String capture nothing and hold one each, 5 to 8; the keyword contexts hold 9 and
    // 10, 11 and 12.
    EXPECT_EQ(d->subExpressionIndex(), (std::vector<int64_t>{1, 3, 5, 6, 7, 8, 9, 11}));
    EXPECT_EQ(d->subExpressionCount(), 12);
    // Contexts leaves out the whitespace context: 7 of the 8, beginning with Doubles.
    ASSERT_EQ(d->Contexts().size(), 7u);
    EXPECT_EQ(d->Contexts().front()->Name(), "Doubles");

    // The sorted merge of both keyword contexts, 13 + 63 = 76 words. Duplicates stay, so update
    // and swap appear twice; removing them would change the total.
    const std::vector<std::string> words = d->Keywords();
    EXPECT_EQ(words.size(), 76u);
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    EXPECT_EQ(std::count(words.begin(), words.end(), "update"), 2);
    EXPECT_EQ(std::count(words.begin(), words.end(), "swap"), 2);
}

}  // namespace
}  // namespace vornic::editor
