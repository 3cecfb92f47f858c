// Automatic indentation: texts in, levels and texts out, in both modes,
// with the built-in definition and the fixture definition (nested blocks,
// line continuation, markers under an indentation state); the one-line
// re-indentation with and without force; Tab / Shift-Tab over a range; the
// pass before painting; read-only controls and bad input.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>

#include "editor/support/UndoManager.h"
#include "LanguageTestSupport.h"

namespace vornic::editor {
namespace {

using testing::LangFixture;

struct IndentCase {
    const char* name;
    bool builtin;
    std::string in;
    std::string textOut;  // text indentation, forced
    std::vector<int64_t> levels;
};

const std::vector<IndentCase> kIndentCases = {
    {"built-in blocks, else closes and opens", true,
     "program main\nselect a\n  if x\nfoo\n else\nbar\nend if\nend program",
     "program main\n\tselect a\n\tif x\n\t\tfoo\n\telse\n\t\tbar\n\tend if\nend program", {0, 1, 1, 2, 1, 2, 1, 0}},
    {"nested blocks, spaces become tabs", false, "begin\nx\n    begin\ny\nend\n  end\nz",
     "begin\n\tx\n\tbegin\n\t\ty\n\tend\nend\nz", {0, 1, 1, 2, 1, 0, 0}},
    {"a block end without start takes the level above", false, "begin\nx\nend\nend",
     "begin\n\tx\nend\nend", {0, 1, 0, 0}},
    {"continued statement", false, "a = 1 + _\n2 + _\n3\nb", "a = 1 + _\n\t\t2 + _\n\t\t3\nb", {0, 2, 2, 0}},
    {"continuation inside a block", false, "begin\na _\nb\nc\nend", "begin\n\ta _\n\t\t\tb\n\tc\nend",
     {0, 1, 3, 1, 0}},
    {"after a continued opener, no block indentation", false, "begin _\nx\ny\nend", "begin _\n\t\tx\ny\nend",
     {0, 2, 0, 0}},
    {"markers under an indentation state", false, "sql\nquery\nselect\ndone\nbegin\nendsql\nbegin\nw\nend",
     "sql\n\tquery\n\t\t\tselect\n\tdone\n\tbegin\nendsql\nbegin\n\tw\nend", {0, 1, 3, 1, 1, 0, 0, 1, 0}},
};

// Leading blanks and tabs removed from every line.
std::string stripped(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == ' ' || c == '\t')) continue;
        lineStart = c == '\n';
        out += c;
    }
    return out;
}

TEST(IndentTest, TextIndentationWritesEachLevelAsTabs) {
    for (const IndentCase& c : kIndentCases) {
        LangFixture f;
        auto& e = *f.editor;
        e.setText(c.in);
        e.setSyntaxDefinition(c.builtin ? testing::builtinDefinition() : testing::fixtureDefinition());
        e.ReindentText();
        EXPECT_EQ(e.Text(), c.textOut) << c.name;
        EXPECT_EQ(e.levels(), c.levels) << c.name;
        // A second pass finds nothing to write: no new undo step.
        const bool couldUndo = e.CanUndo();
        e.ResetUndo();
        e.ReindentText();
        EXPECT_EQ(e.Text(), c.textOut) << c.name;
        EXPECT_FALSE(e.CanUndo()) << c.name << " (a pass over indented text records nothing)";
        EXPECT_EQ(couldUndo, c.in != c.textOut) << c.name;
    }
}

TEST(IndentTest, VisualIndentationKeepsPixelsAndStripsLeadingWhiteSpace) {
    for (const IndentCase& c : kIndentCases) {
        LangFixture f;
        auto& e = *f.editor;
        e.setText(c.in);
        e.setSyntaxDefinition(c.builtin ? testing::builtinDefinition() : testing::fixtureDefinition());
        e.setIndentVisually(true);  // re-indents the whole text
        EXPECT_EQ(e.Text(), stripped(c.in)) << c.name;
        std::vector<int64_t> pixels;
        for (int64_t level : c.levels) pixels.push_back(level * 16);
        EXPECT_EQ(e.levels(), pixels) << c.name;
        for (int64_t i = 0; i < e.LineCount(); ++i) {
            EXPECT_EQ(e.lines()->getLine(i)->VisualIndent(true), pixels[static_cast<size_t>(i)]) << c.name;
        }
        // Back to text indentation: the levels become tabs again.
        e.setIndentVisually(false);
        EXPECT_EQ(e.Text(), c.textOut) << c.name;
        EXPECT_EQ(e.levels(), c.levels) << c.name;
    }
}

TEST(IndentTest, StrippingLeadingWhiteSpaceIsOneUndoStep) {
    LangFixture f;
    auto& e = *f.editor;
    const std::string text = "begin\n\t x\n  \ty\nend";
    e.setText(text);
    e.setSyntaxDefinition(testing::fixtureDefinition());
    e.ResetUndo();
    e.setIndentVisually(true);
    EXPECT_EQ(e.Text(), "begin\nx\ny\nend");
    ASSERT_TRUE(e.CanUndo());
    e.Undo();
    EXPECT_EQ(e.Text(), text);
    EXPECT_FALSE(e.CanUndo()) << "both lines went in one group";
}

// One line re-indented on its own, as the key handler does it.
struct OneLineCase {
    const char* name;
    std::string text;  // the line re-indented is the last one
    bool visual;
    bool force;
    std::string textOut;
};

TEST(IndentTest, OneLineWithAndWithoutForce) {
    const std::vector<OneLineCase> cases = {
        {"forced: four blanks at level 1 become one tab", "begin\n    x", false, true, "begin\n\tx"},
        {"forced: exact tabs stay", "begin\n\tx", false, true, "begin\n\tx"},
        {"unforced: leading tabs become the level's tabs", "begin\n\tbegin\n\tx", false, false,
         "begin\n\tbegin\n\t\tx"},
        {"unforced: other white space stays after the tabs", "begin\n  x", false, false, "begin\n\t  x"},
        {"unforced: too many tabs come down to the level", "begin\n\t\t\tx", false, false, "begin\n\tx"},
        {"unforced at level 0 writes nothing", "x\n   y", false, false, "x\n   y"},
        {"visual, unforced: the text stays", "begin\n \t x", true, false, "begin\n \t x"},
        {"visual, forced: the lead goes", "begin\n \t x", true, true, "begin\nx"},
    };
    for (const OneLineCase& c : cases) {
        LangFixture f;
        auto& e = *f.editor;
        e.setText(c.text);
        e.setSyntaxDefinition(testing::fixtureDefinition());
        e.setModesOnly(c.visual, false);  // no whole-text pass
        const int64_t last = e.LineCount() - 1;
        for (int64_t i = 0; i < last; ++i) {
            Variant state;
            e.private_indentline(i, false, state);
        }
        Variant state = e.lines()->getLine(last - 1)->IndentationStateOut();
        e.private_indentline(last, c.force, state);
        EXPECT_EQ(e.Text(), c.textOut) << c.name;
        // Again: nothing more to do, and nothing reported.
        Variant again = e.lines()->getLine(last - 1)->IndentationStateOut();
        EXPECT_FALSE(e.private_indentline(last, c.force, again)) << c.name;
        EXPECT_EQ(e.Text(), c.textOut) << c.name << " (idempotent)";
    }
}

TEST(IndentTest, OneLineReportsChangesAndEdgeLines) {
    LangFixture f;
    auto& e = *f.editor;
    e.setText("begin\n\tx\nend");
    Variant state;
    // Without a definition every line is level 0, nothing is written.
    e.lines()->getLine(1)->setIndent(3);
    EXPECT_FALSE(e.private_indentline(1, true, state));
    EXPECT_EQ(e.lines()->getLine(1)->indent(), 0);
    EXPECT_EQ(e.Text(), "begin\n\tx\nend");

    e.setSyntaxDefinition(testing::fixtureDefinition());
    for (int64_t line : {-1, 3, 1000}) {
        Variant s;
        EXPECT_TRUE(e.private_indentline(line, true, s)) << line;
    }
    EXPECT_EQ(e.Text(), "begin\n\tx\nend");
    // A line marked by an edit counts as changed even when its level stays.
    e.ReindentText();
    e.lines()->LineNeedsIndentation(1);
    Variant s = e.lines()->getLine(0)->IndentationStateOut();
    EXPECT_TRUE(e.private_indentline(1, true, s));
    EXPECT_FALSE(e.lines()->getLine(1)->NeedsIndentation);
}

TEST(IndentTest, IndentStrCutsTheCachedTabs) {
    LangFixture f;
    auto& e = *f.editor;
    const std::vector<std::pair<int64_t, size_t>> cases = {{0, 0}, {-4, 0}, {1, 1}, {7, 7}, {256, 256}, {300, 256}};
    for (auto [n, tabs] : cases) EXPECT_EQ(e.indentStr(n), std::string(tabs, '\t')) << n;
}

TEST(IndentTest, ShiftingLinesByOneTab) {
    LangFixture f;
    auto& e = *f.editor;
    e.setText("a\n\tb\n  c\nd");
    f.highlightAll();
    e.changeSelection(2, 6, false);  // "\tb\n  c"
    e.IndentLines(1, 2, true);
    EXPECT_EQ(e.Text(), "a\n\t\tb\n\t  c\nd");
    EXPECT_EQ(e.SelText(), "\tb\n\t  c") << "the selection keeps its characters";
    EXPECT_TRUE(e.HighLighterTaskBusy());
    f.highlightAll();
    e.lines()->clearDirtyLines();
    e.IndentLines(0, 3, false);
    EXPECT_EQ(e.Text(), "a\n\tb\n  c\nd") << "one tab off where a tab leads; blanks stay";
    for (int64_t i = 0; i < 4; ++i) EXPECT_TRUE(e.lines()->getLine(i)->isDirty) << i;
    f.highlightAll();
    e.IndentLines(2, 2, false);
    EXPECT_EQ(e.Text(), "a\n\tb\n  c\nd");
    EXPECT_TRUE(e.HighLighterTaskBusy()) << "a line was seen, highlighting restarts";
}

// A host handler that throws while lines are re-indented or shifted ends
// the command, but the control keeps repainting afterwards.
TEST(IndentTest, AFailingHostLeavesNoRepaintSuppressionBehind) {
    const std::vector<std::pair<const char*, std::function<void(testing::LangEditor&)>>> commands = {
        {"re-indent", [](testing::LangEditor& e) { e.ReindentText(); }},
        {"shift right", [](testing::LangEditor& e) { e.IndentLines(0, 2, true); }},
        {"shift left", [](testing::LangEditor& e) { e.IndentLines(0, 2, false); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        LangFixture f;
        auto& e = *f.editor;
        e.setText("begin\n\tx\n    begin\ny\nend\n  end\nz");
        e.setSyntaxDefinition(testing::fixtureDefinition());
        f.highlightAll();
        e.setIgnoreRepaint(false);
        const auto fail = [](int64_t, const std::string&) { throw std::runtime_error("host failed"); };
        e.Events.TextInserted = fail;
        e.Events.TextRemoved = fail;
        e.Events.TextChanged = [] { throw std::runtime_error("host failed"); };
        EXPECT_THROW(command(e), std::runtime_error);
        EXPECT_FALSE(e.IgnoreRepaint());
    }
}

TEST(IndentTest, ReindentingAnEmptyOrInvertedRangeDoesNothing) {
    LangFixture f;
    auto& e = *f.editor;
    e.setText("begin\nx\nend");
    e.setSyntaxDefinition(testing::fixtureDefinition());
    f.highlightAll();
    e.ReindentText(2, 1);
    EXPECT_EQ(e.Text(), "begin\nx\nend");
    EXPECT_FALSE(e.HighLighterTaskBusy());
    // Bad bounds are cut to the text.
    e.ReindentText(-5, 1000000);
    EXPECT_EQ(e.Text(), "begin\n\tx\nend");
    e.IndentLines(-3, 99, true);
    EXPECT_EQ(e.Text(), "\tbegin\n\t\tx\n\tend");
    e.IndentLines(5, 9, true);
    EXPECT_EQ(e.Text(), "\tbegin\n\t\tx\n\tend");

    LangFixture empty;
    empty.editor->setSyntaxDefinition(testing::fixtureDefinition());
    empty.editor->ReindentText();
    empty.editor->IndentLines(0, 3, true);
    empty.editor->updateIndentation();
    EXPECT_EQ(empty.editor->Text(), "");
}

TEST(IndentTest, ReadOnlyForcedPassBeepsOnceAndStillSetsLevels) {
    LangFixture f;
    auto& e = *f.editor;
    e.setText("begin\n  x\n  y\n    z\nend");
    e.setSyntaxDefinition(testing::fixtureDefinition());
    e.setReadOnly(true);
    const int before = f.beeps();
    e.ReindentText();
    EXPECT_EQ(f.beeps() - before, 1);
    EXPECT_EQ(e.Text(), "begin\n  x\n  y\n    z\nend");
    EXPECT_EQ(e.levels(), (std::vector<int64_t>{0, 1, 1, 1, 0}));
    e.IndentLines(0, 4, true);
    EXPECT_EQ(f.beeps() - before, 2) << "one beep for the whole shift";
    e.ReindentText();
    EXPECT_EQ(f.beeps() - before, 3) << "each pass beeps again, once";
    // Nothing to change: no beep.
    e.setReadOnly(false);
    e.ReindentText();
    e.setReadOnly(true);
    e.ReindentText();
    EXPECT_EQ(f.beeps() - before, 3);
}

// Block state is kept by indentation only: the key that completes a
// closing keyword must see the line as its new text reads.
TEST(IndentTest, TypingTheLastLetterOfABlockEndOutdentsItsLine) {
    LangFixture f;
    auto& e = *f.editor;
    e.setText("begin\n\tbegin\n\t\tx\n\t\ten");
    e.setSyntaxDefinition(testing::fixtureDefinition());
    e.ReindentText();
    ASSERT_EQ(e.Text(), "begin\n\tbegin\n\t\tx\n\t\ten");
    e.changeSelection(e.TextLength(), 0, false);
    e.Event_KeyDown("d");
    EXPECT_EQ(e.Text(), "begin\n\tbegin\n\t\tx\n\tend");
    EXPECT_TRUE(e.lineClosesBlock(3));
    EXPECT_FALSE(e.lineClosesBlock(2));
    EXPECT_FALSE(e.lineClosesBlock(99));
}

TEST(IndentTest, PassBeforePaintFollowsTheMarkedLines) {
    LangFixture f;
    auto& e = *f.editor;
    e.setText("begin\nx\ny\nend\nz\nend\nw");
    e.setSyntaxDefinition(testing::fixtureDefinition());
    e.ReindentText();
    ASSERT_EQ(e.Text(), "begin\n\tx\n\ty\nend\nz\nend\nw");

    // Switched off: the marked range stays for later.
    e.lines()->LineNeedsIndentation(4);
    const int64_t first = e.lines()->FirstLineForIndentation();
    e.updateIndentation();
    EXPECT_EQ(e.lines()->FirstLineForIndentation(), first);

    // Typing "begin" over "x" opens a block: the lines below follow until
    // one past the marked range keeps its level and state.
    e.setModesOnly(false, true);  // without the whole-text pass
    e.lines()->IndentationFinished();
    e.Replace(7, 1, "begin", true);  // marks line 1
    ASSERT_EQ(e.Text(), "begin\n\tbegin\n\ty\nend\nz\nend\nw");
    e.lines()->getLine(6)->NeedsIndentation = true;  // a witness past the stop
    e.updateIndentation();
    EXPECT_EQ(e.Text(), "begin\n\tbegin\n\t\ty\n\tend\n\tz\nend\nw");
    EXPECT_TRUE(e.lines()->getLine(6)->NeedsIndentation) << "the pass stopped at the unchanged line 5";
    EXPECT_EQ(e.lines()->FirstLineForIndentation(), e.LineCount());
    EXPECT_EQ(e.lines()->LastLineForIndentation(), -1);
}

// The document window's road: visual indentation, the whole text kept
// indented; an edit re-indents in pixels before the next paint, the text
// untouched.
TEST(IndentTest, VisualPassBeforePaintSetsPixelLevels) {
    LangFixture f;
    auto& e = *f.editor;
    f.load("begin\nx\ny\nend\nz\nend\nw", testing::fixtureDefinition());
    ASSERT_EQ(e.levels(), (std::vector<int64_t>{0, 16, 16, 0, 0, 0, 0}));
    e.Replace(6, 1, "begin", true);
    e.updateIndentation();
    EXPECT_EQ(e.Text(), "begin\nbegin\ny\nend\nz\nend\nw");
    EXPECT_EQ(e.levels(), (std::vector<int64_t>{0, 16, 32, 16, 16, 0, 0}));
    // An edit inside the block re-indents from its line on, the text stays.
    e.Replace(0, 0, "  ", true);
    e.updateIndentation();
    EXPECT_EQ(e.Text(), "  begin\nbegin\ny\nend\nz\nend\nw") << "only a forced pass strips";
    EXPECT_EQ(e.levels(), (std::vector<int64_t>{0, 16, 32, 16, 16, 0, 0}));
}

}  // namespace
}  // namespace vornic::editor
