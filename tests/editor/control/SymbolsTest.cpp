// Document symbols: the record the highlighter's reports build, the list of
// every declaration with absolute offsets, the declaration that encloses a
// line (climbing block by block, also through thousands of unclosed
// blocks), and what edits and a new definition do to the record.
#include <gtest/gtest.h>

#include "LanguageTestSupport.h"

namespace vornic::editor {
namespace {

struct Symbols : testing::LangFixture {
    int64_t offsetOf(int64_t line) { return editor->lines()->getLine(line)->Offset(); }
    // "Type:Name@offset", or "-" for none.
    static std::string describe(const std::optional<DocumentSymbol>& s) {
        return s ? s->Type + ":" + s->Name + "@" + std::to_string(s->Offset) : "-";
    }
    std::string at(int64_t line) { return describe(editor->SymbolAtLine(line)); }
};

TEST(SymbolsTest, TextWithoutDeclarations) {
    Symbols f;
    f.load("select a\nbegin\nx\nend", testing::fixtureDefinition());
    EXPECT_EQ(f.editor->SymbolCount(), 0);
    EXPECT_FALSE(f.editor->DocumentSymbols().has_value()) << "no record: no list at all";
    EXPECT_FALSE(f.editor->CaretSymbol().has_value());
}

TEST(SymbolsTest, BuiltInFunctionEnclosesItsBody) {
    Symbols f;
    f.load("program main\nselect a\nfunction total\n  x\nend function\nend program\ny",
           testing::builtinDefinition());
    EXPECT_EQ(f.editor->SymbolCount(), 2);
    const std::string program = "Program:program main@0";
    const std::string function = "Function:function total@" + std::to_string(f.offsetOf(2));
    const std::vector<std::string> expected = {program, program, function, function, function, program, "-"};
    for (int64_t line = 0; line < 7; ++line) EXPECT_EQ(f.at(line), expected[static_cast<size_t>(line)]) << line;
    f.editor->changeSelection(f.offsetOf(3) + 2, 0, false);
    EXPECT_EQ(Symbols::describe(f.editor->CaretSymbol()), function);
    EXPECT_EQ(f.at(-1), "-");
}

// class Foo declares; the block after it has none of its own; one opener
// declares two methods; a nested opener without declarations climbs.
const char* kClasses =
    "class Foo\n"                      // 0
    "begin\n"                          // 1  opener, declaration on the line above
    "x\n"                              // 2
    "begin method run method stop\n"   // 3  two declarations
    "y\n"                              // 4
    "begin\n"                          // 5  nested, nothing here or above
    "z\n"                              // 6
    "end\n"                            // 7
    "end\n"                            // 8
    "end\n"                            // 9
    "w";                               // 10 outside every block

TEST(SymbolsTest, EnclosingDeclarationClimbsBlockByBlock) {
    Symbols f;
    f.load(kClasses, testing::fixtureDefinition());
    const std::string foo = "class:class Foo@0";
    const std::string run = "method:method run@" + std::to_string(f.offsetOf(3) + 6);
    const std::vector<std::string> expected = {foo, foo, foo, run, run, run, run, run, run, foo, "-"};
    for (int64_t line = 0; line <= 10; ++line) EXPECT_EQ(f.at(line), expected[static_cast<size_t>(line)]) << line;

    const auto all = f.editor->DocumentSymbols();
    ASSERT_TRUE(all.has_value());
    std::vector<std::string> listed;
    for (const DocumentSymbol& s : *all) listed.push_back(Symbols::describe(s));
    EXPECT_EQ(listed, (std::vector<std::string>{foo, run, "method:method stop@" + std::to_string(f.offsetOf(3) + 17)}));
    EXPECT_EQ(f.editor->SymbolCount(), 2) << "lines, not symbols";
    // The copies handed out are the caller's own.
    auto copy = f.editor->SymbolAtLine(0);
    copy->Name = "changed";
    EXPECT_EQ(f.at(0), foo);
}

TEST(SymbolsTest, EditsMoveOffsetsAndDropRemovedLines) {
    Symbols f;
    f.load(kClasses, testing::fixtureDefinition());
    auto& e = *f.editor;
    const int64_t before = f.offsetOf(3);
    // Four characters typed into line 2: line 3 moves without a new report.
    e.Insert(f.offsetOf(2), std::string_view("new\n"));
    auto all = e.DocumentSymbols();
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[1].Offset, before + 4 + 6);

    // Deleting the line with the methods: a removal report of one line
    // arrives at once.
    const int64_t line = e.lines()->getLineNumberForOffset(before + 4, 0);
    e.Replace(f.offsetOf(line), f.offsetOf(line + 1) - f.offsetOf(line), "", true);
    EXPECT_EQ(e.SymbolCount(), 1);

    // Removing many lines at once queues the report; meanwhile the list
    // already leaves the removed lines out.
    f.highlightAll();
    ASSERT_EQ(e.SymbolCount(), 1);
    e.Replace(0, f.offsetOf(6), "", true);
    all = e.DocumentSymbols();
    ASSERT_TRUE(all.has_value());
    EXPECT_TRUE(all->empty());
    f.highlightAll();
    EXPECT_EQ(e.SymbolCount(), 0);
}

TEST(SymbolsTest, AnotherDefinitionEmptiesTheRecord) {
    Symbols f;
    f.load(kClasses, testing::fixtureDefinition());
    ASSERT_EQ(f.editor->SymbolCount(), 2);
    f.editor->setSyntaxDefinition(testing::builtinDefinition());
    EXPECT_EQ(f.editor->SymbolCount(), 0);
    ASSERT_TRUE(f.editor->DocumentSymbols().has_value()) << "an empty list, not none";
    EXPECT_TRUE(f.editor->DocumentSymbols()->empty());
}

TEST(SymbolsTest, RecordIgnoresUnknownLinesAndLinesWithoutSymbols) {
    Symbols f;
    f.load(kClasses, testing::fixtureDefinition());
    auto& e = *f.editor;
    e.LineSymbolsRemoved({e.lines()->getLine(1), e.lines()->getLine(2)});
    EXPECT_EQ(e.SymbolCount(), 2);
    e.LineSymbolsRemoved({e.lines()->getLine(0)});
    EXPECT_EQ(e.SymbolCount(), 1);
    const auto all = e.DocumentSymbols();
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 2u) << "the two methods; the class line is no longer listed";
    EXPECT_EQ(f.at(2), "class:class Foo@0") << "the enclosing declaration is read from the lines themselves";
}

TEST(SymbolsTest, TwentyThousandUnclosedBlocksGiveAnAnswer) {
    Symbols f;
    std::string text = "class Deep\n";
    for (int i = 0; i < 20000; ++i) text += "begin\n";
    text += "x";
    f.load(text, testing::fixtureDefinition());
    EXPECT_EQ(f.at(20001), "class:class Deep@0");
    EXPECT_EQ(f.at(10000), "class:class Deep@0");
}

}  // namespace
}  // namespace vornic::editor
