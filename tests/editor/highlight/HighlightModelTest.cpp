// Contexts and definitions as data: the patterns a context is found by, the
// counting and numbering of groups, the placeholder hand-down, background
// colours, and the operations on a definition's contexts.
#include <gtest/gtest.h>

#include "HighlightTestSupport.h"

namespace vornic::editor {
namespace {

// Contexts and definitions are built here through their setters and add methods, without XML, and
// the patterns and group numbers derived from them are compared with values worked out by hand.
// Each child's pattern is wrapped in a group of its own, so a child's number depends on how many
// groups the children before it hold. The helper's flag decides whether a context starts with a
// whitespace child, which then takes index 0 and the first group numbers; tests that need an empty
// context pass false.
std::shared_ptr<HighlightContext> ctx(bool withWhitespace = true) {
    return std::make_shared<HighlightContext>(false, withWhitespace);
}

TEST(HighlightContext, SearchPatternTable) {
    struct Row {
        const char* start;
        const char* entry;
        std::vector<std::string> keywords, regexes;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"", "", {}, {}, ""},
        {"", "", {"if", "end"}, {}, "\\b(if|end)\\b"},
        {"", "", {"a+b", "c"}, {}, "\\b(a+b|c)\\b"},  // keywords are not escaped
        {"", "", {}, {"x", "y+"}, "(x|y+)"},
        {"", "", {"k"}, {"r"}, "\\b(k)\\b"},       // keywords win over regexes
        {"", "e", {"k"}, {}, "e"},                 // the entry pattern wins
        {"s", "e", {"k"}, {"r"}, "s"},             // the start pattern wins
    };
    for (const Row& row : rows) {
        // A new context for each row, since added keywords and regexes pile up.
        auto c = ctx(false);
        c->setStartRegEx(row.start);
        c->setEntryRegEx(row.entry);
        for (const auto& k : row.keywords) c->addKeyword(k);
        for (const auto& r : row.regexes) c->addRegEx(r);
        EXPECT_EQ(c->ContextSearchPattern(), row.expected);
    }
    // Empty texts and null are dropped without error. An empty keyword would otherwise add an
    // alternative that matches nothing at all. The context is made without whitespace so that its
    // child list starts empty.
    auto c = ctx(false);
    c->addKeyword("");
    c->addRegEx("");
    c->addSubContext(nullptr);
    EXPECT_TRUE(c->keywords().empty());
    EXPECT_TRUE(c->regexes().empty());
    EXPECT_TRUE(c->subContexts().empty());
}

TEST(HighlightContext, GroupCountingTable) {
    struct Row {
        const char* pattern;
        int64_t count;
    };
    // By hand, a parenthesis counts unless it is escaped, inside a class or followed by a question
    // mark. A bracket right after the opening one is literal, so "[]](b)" gives 1. After a caret
    // it closes the class, so in "[^](]" the parenthesis counts.
    const std::vector<Row> rows = {
        {"(?:a)(b)", 1},       {"\\(a", 0},           {"[(]", 0},        {"[]](b)", 1},
        {"\\\\(a)", 1},        {"[\\](](a)", 1},      {"a(", 1},          {"(a(b))|(c)", 3},
        {"(?<name>x)", 0},     {"[^](]", 1},
    };
    for (const Row& row : rows) EXPECT_EQ(countGroupsByHand(row.pattern), row.count) << row.pattern;
    // Where the pattern compiles, the engine's own numbering counts.
    EXPECT_EQ(countCapturingGroups("(?<name>x)(y)"), 2);
    // The engine reads the bracket after the caret as literal, which puts the parenthesis inside
    // the class: 0 here against 1 by hand.
    EXPECT_EQ(countCapturingGroups("[^](]"), 0);
    EXPECT_EQ(countCapturingGroups("a("), 1);  // rejected: the hand rule
}

TEST(HighlightContext, WorkedExampleNumbering) {
    auto c = ctx();
    EXPECT_EQ(c->subExpressionIndex(), (std::vector<int64_t>{1}));
    EXPECT_EQ(c->subExpressionCount(), 2);
    auto x = ctx(false);
    x->setEntryRegEx("x(y)");
    auto y = ctx(false);
    y->addKeyword("if");
    y->addKeyword("end");
    c->addSubContext(x);
    EXPECT_EQ(c->subExpressionCount(), 4);
    c->addSubContext(y);
    // The whitespace child takes groups 1 and 2, "(x(y))" takes 3 and 4, and the keywords start at
    // 5 with their inner group at 6. The index lists where each child starts, the count is the
    // total.
    EXPECT_EQ(c->subExpressionIndex(), (std::vector<int64_t>{1, 3, 5}));
    EXPECT_EQ(c->subExpressionCount(), 6);
    const std::string ws(HighlightContext::kWhitespacePattern);
    EXPECT_EQ(c->searchPattern(), "(" + ws + ")|(x(y))|(\\b(if|end)\\b)");
    EXPECT_EQ(c->ContextSearchPattern(), "(" + ws + "|x(y)|\\b(if|end)\\b)");
    // Contexts() leaves the whitespace child out, so it has two entries where the index has three.
    EXPECT_EQ(c->Contexts().size(), 2u);
    std::vector<std::string> words;
    c->ListKeywords(words);
    EXPECT_EQ(words, (std::vector<std::string>{"if", "end"}));
}

TEST(HighlightContext, BackgroundReachesOnlyLeadingWhitespace) {
    auto c = ctx();
    auto otherWs = ctx(false);
    otherWs->setName("fieldwhitespace");
    c->addSubContext(otherWs);
    c->setBackgroundColor(Color(0x010203));
    EXPECT_TRUE(c->HasBackgroundColor());
    EXPECT_EQ(c->subContexts()[0]->BackgroundColor(), Color(0x010203));
    // Having the whitespace name is not enough: only the child the context made itself takes the
    // colour.
    EXPECT_FALSE(otherWs->HasBackgroundColor());
    // Color(0) stands for no background, so black cannot be set as one.
    c->setBackgroundColor(Color(0));
    EXPECT_FALSE(c->HasBackgroundColor());
    EXPECT_FALSE(c->subContexts()[0]->HasBackgroundColor());
}

TEST(HighlightContext, PlaceholderHandedDownOnce) {
    auto p = ctx(false);
    p->isPlaceholder = true;
    p->setEntryRegEx("<#\\w+#>");
    auto parent = ctx();
    auto child = ctx();
    parent->addSubContext(child);
    parent->setPlaceholderContextDef(p);
    // Whitespace, child and placeholder. The placeholder does not receive itself, which would make
    // an endless chain of contexts.
    ASSERT_EQ(parent->subContexts().size(), 3u);
    EXPECT_EQ(parent->subContexts().back(), p);
    EXPECT_EQ(child->subContexts().back(), p);
    EXPECT_EQ(parent->subContexts()[0]->subContexts().back(), p);  // whitespace contexts too
    EXPECT_TRUE(p->subContexts().empty());
    parent->setPlaceholderContextDef(ctx());  // a second setting changes nothing
    EXPECT_EQ(parent->PlaceholderContextDef(), p);
    EXPECT_EQ(parent->subContexts().size(), 3u);
}

TEST(HighlightContext, EndPatternReadsBack) {
    auto c = ctx();
    c->setEndRegEx("x");
    EXPECT_EQ(c->EndRegEx(), "x");
    c->setEndRegEx("");
    EXPECT_EQ(c->EndRegEx(), "");
}

TEST(HighlightDefinition, NewDefinition) {
    HighlightDefinition d;
    EXPECT_EQ(d.subContexts().size(), 1u);
    EXPECT_EQ(d.subExpressionIndex(), (std::vector<int64_t>{1}));
    EXPECT_EQ(d.subExpressionCount(), 2);
    EXPECT_EQ(d.masterPattern(), "(" + std::string(HighlightContext::kWhitespacePattern) + ")");
    EXPECT_TRUE(d.Contexts().empty());
    EXPECT_TRUE(d.Keywords().empty());
    EXPECT_FALSE(d.SupportsCodeBlocks());
    // The whitespace context is found by name although Contexts() hides it; an unknown name counts
    // as not enabled.
    EXPECT_TRUE(d.ContextEnabled("fieldwhitespace"));
    EXPECT_FALSE(d.ContextEnabled("none"));
    EXPECT_FALSE(d.ScanSymbols(testing::u32("program x")).has_value());
}

TEST(HighlightDefinition, AddingContextsAndSymbols) {
    HighlightDefinition d;
    auto k = ctx(false);
    k->addKeyword("a");
    k->addKeyword("b");
    d.addContext(k);
    d.addContext(nullptr);
    EXPECT_EQ(d.subExpressionIndex(), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(d.subExpressionCount(), 4);
    EXPECT_EQ(d.masterPattern(), "(" + std::string(HighlightContext::kWhitespacePattern) + ")|(\\b(a|b)\\b)");

    auto s1 = std::make_shared<SymbolsDefinition>();
    s1->setEntryRegex("(x)y");
    auto s2 = std::make_shared<SymbolsDefinition>();
    s2->setEntryRegex("z");
    d.addSymbol(s1);
    d.addSymbol(s2);
    d.addSymbol(nullptr);
    // Symbols are numbered apart from the contexts, from 1 again: "((x)y)" takes 1 and 2, so the
    // second symbol starts at 3. The null one takes no number.
    EXPECT_EQ(d.symbolIndex(), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(d.symbolPattern(), "((x)y)|(z)");

    d.setCaseSensitive(true);
    EXPECT_TRUE(d.masterCaseSensitive());
    // Case sensitivity set on the definition reaches the master pattern only.
    EXPECT_FALSE(d.symbolCaseSensitive());
    d.setContextEnabled("nobody", false);
    EXPECT_EQ(d.Contexts().size(), 1u);
}

}  // namespace
}  // namespace vornic::editor
