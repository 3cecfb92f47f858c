// The background highlighter, stepped by hand: the order of lines and
// messages, the carry of an open context, stopping between lines, the
// whole-run lock, an error ending the run through the last-resort hook,
// and a randomized check that a finished run leaves the colouring that a
// fresh colouring from the top gives.
#include "editor/highlight/LineHighlighter.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <thread>

#include "HighlightTestSupport.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/HighlightHost.h"
#include "editor/highlight/ModifiedLineRangeManager.h"
#include "editor/highlight/Scanner.h"
#include "editor/lines/LineManager.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"
#include "editor/support/MessageCenter.h"

namespace vornic::editor {
namespace {

constexpr const char* kBlockDefinition = R"(<highlightDefinition version="1.4"><contexts defaultColor="#000000">
    <highlightContext name="Block" highlightColor="#660000"><startRegEx>/\*</startRegEx><endRegEx>\*/</endRegEx></highlightContext>
    <highlightContext name="Words" highlightColor="#0000CC"><keywords><string>if</string><string>end</string></keywords></highlightContext>
    </contexts></highlightDefinition>)";

// The editor as the highlighter sees it, and as the receiver of its
// messages and of the line index's lines changed messages.
class FakeEditor : public HighlightHost, public MessageReceiver {
public:
    bool IndentVisually() const override { return indentVisually; }
    bool EnableLineFoldings() const override {
        if (failFolding) throw std::runtime_error("folding failed");
        return foldings;
    }
    int64_t MaxVisibleLines() override { return maxVisible; }
    DataRange VisibleLineRange() const override { return visible; }
    void InvalidateLine(int64_t line) override { invalidated.push_back(line); }
    std::shared_ptr<LineManager> private_lines() override { return lines; }

    void receiveMessage(const Message& m) override {
        if (m.Sender() == ObjectRef(lines->messageType())) {
            if (m.Kind() == LineManager::kLinesChanged)
                changed->AddRange(m.InfoInteger(Message::kFirstArgumentKey),
                                  m.InfoInteger(Message::kSecondArgumentKey));
            return;
        }
        if (m.Kind() == LineHighlighter::kLineHighlighted)
            log.push_back("line " + std::to_string(m.InfoInteger(Message::kFirstArgumentKey)));
        else if (m.Kind() == LineHighlighter::kScreenLinesDone)
            log.push_back("screen");
        else
            log.push_back("done");
    }

    bool indentVisually = true;
    bool failFolding = false;
    bool foldings = false;
    int64_t maxVisible = 0;
    DataRange visible;
    std::vector<int64_t> invalidated;
    std::vector<std::string> log;
    std::shared_ptr<LineManager> lines;
    std::shared_ptr<ModifiedLineRangeManager> changed = std::make_shared<ModifiedLineRangeManager>();
};

class LineHighlighterTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorGlobals::resetForTests();
        loop.install();
    }
    void TearDown() override { EditorGlobals::resetForTests(); }

    // An editor over text whose lines are all waiting, coloured with the
    // definition (the built-in one when xml is empty).
    void open(const std::string& text, const char* xml = kBlockDefinition) {
        definition = std::make_shared<HighlightDefinition>();
        ASSERT_TRUE(definition->LoadFromXml(xml));
        buffer->setText(text);
        editor->lines = std::make_shared<LineManager>(buffer, 4);
        MessageCenter::registerForMessage(editor, Variant(editor->lines->messageType()));
        editor->lines->setText(buffer->Length());
        highlighter = std::make_shared<LineHighlighter>(editor, definition, editor->changed, buffer, editor->lines);
        MessageCenter::registerForMessage(editor, Variant(ObjectRef(highlighter)));
    }
    // "if a" to "end if" (lines 0 to 3) as one block of a rule of its own,
    // folded, with folding on; gives the rule, for the test to change the
    // marks with.
    TextLine::Rule openFoldedIfBlock() {
        open("if a\nb\nc\nend if\nd\n");
        editor->foldings = true;
        const TextLine::Rule rule = std::make_shared<Scanner>();
        line(0).setBlockState(1, rule, false, nullptr);
        line(3).setBlockState(0, nullptr, true, rule);
        editor->lines->toggleLineFolding(0);
        return rule;
    }
    void finish() {
        highlighter->Run();
        int guard = 0;
        while (highlighter->Step()) ASSERT_LT(++guard, 1000000);
    }
    // An edit as the editor makes it: buffer, line index, and the waiting
    // lines moved with their text when the line count changes.
    void edit(int64_t offset, int64_t length, std::string_view text) {
        const int64_t from = editor->lines->getLineNumberForOffset(offset + length, 0) + 1;
        const int64_t before = editor->lines->Count();
        buffer->replace(offset, length, text);
        editor->lines->replace(offset, length, text, true);
        editor->changed->LinesMoved(from, editor->lines->Count() - before);
    }
    TextLine& line(int64_t i) { return *editor->lines->getLine(i); }

    ManualEventLoop loop;
    std::shared_ptr<FakeEditor> editor = std::make_shared<FakeEditor>();
    std::shared_ptr<GapBuffer> buffer = std::make_shared<GapBuffer>();
    std::shared_ptr<HighlightDefinition> definition;
    std::shared_ptr<LineHighlighter> highlighter;
};

TEST_F(LineHighlighterTest, AnEmptyListEndsWithOneQueuedDoneMessage) {
    open("a\n");
    editor->changed->Clear();
    finish();
    EXPECT_TRUE(editor->log.empty()) << "no screen lines done message";
    ASSERT_NE(MessageCenter::queue(), nullptr);
    EXPECT_EQ(MessageCenter::queue()->size(), 1u);
    finish();
    EXPECT_EQ(MessageCenter::queue()->size(), 1u) << "one done message waits at a time";
    loop.runUntilIdle();
    EXPECT_EQ(editor->log, (std::vector<std::string>{"done"}));
}

TEST_F(LineHighlighterTest, LinesOnScreenComeFirstThenTheOthersLowestFirst) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "x\n";
    open(text);
    finish();  // every line coloured once, so no walk goes on past them
    loop.runUntilIdle();
    editor->log.clear();
    editor->changed->Clear();
    for (int64_t l : {2, 30, 10, 11}) editor->changed->AddRange(l, 1);
    editor->visible = DataRange(9, 3);
    editor->maxVisible = 2;
    finish();
    loop.runUntilIdle();
    EXPECT_EQ(editor->log, (std::vector<std::string>{"line 10", "line 11", "screen", "line 2", "line 30", "done"}));
}

TEST_F(LineHighlighterTest, RunsInSlicesOnTheTimerAndStopsBetweenLines) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "if x\n";
    open(text);
    highlighter->Run();
    EXPECT_TRUE(highlighter->IsRunning());
    // Three slices of no time: each does one step, so little is coloured.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(highlighter->RunSlice(std::chrono::nanoseconds(0)));
    highlighter->Kill();
    EXPECT_FALSE(highlighter->IsRunning());
    int coloured = 0;
    for (int64_t i = 0; i < editor->lines->Count(); ++i) {
        const TextLine& l = line(i);
        if (l.highlighted) ++coloured;
        else EXPECT_TRUE(l.words.empty()) << "no half-coloured line";
    }
    EXPECT_LT(coloured, 3);
    EXPECT_GT(editor->changed->RangeCount(), 0) << "the waiting lines stay in the list";
    ASSERT_TRUE(editor->lines->linesLock);
    EXPECT_TRUE(editor->lines->linesLock->try_lock()) << "the stop released every lines lock";
    editor->lines->linesLock->unlock();
    // The timer drives a new run to its end.
    highlighter->Run();
    loop.runUntilIdle();
    EXPECT_FALSE(highlighter->IsRunning());
    for (int64_t i = 0; i + 1 < editor->lines->Count(); ++i) EXPECT_TRUE(line(i).highlighted) << i;
}

TEST_F(LineHighlighterTest, WithoutVisualIndentTheRunHoldsTheLinesThroughout) {
    open("a\nb\nc\n");
    editor->indentVisually = false;
    highlighter->Run();
    highlighter->Step();
    EXPECT_TRUE(highlighter->HoldsLinesForRun());
    bool free = true;
    std::thread probe([&] {
        free = editor->lines->linesLock->try_lock();
        if (free) editor->lines->linesLock->unlock();
    });
    probe.join();
    EXPECT_FALSE(free);
    finish();
    EXPECT_FALSE(highlighter->HoldsLinesForRun());
    EXPECT_TRUE(editor->lines->linesLock->try_lock());
    editor->lines->linesLock->unlock();
}

TEST_F(LineHighlighterTest, AnErrorEndsTheRunThroughTheLastResortHook) {
    open("a\nb\n");
    std::vector<std::string> caught;
    EditorGlobals::setLastResortHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            caught.push_back(x.what());
        }
    });
    editor->failFolding = true;
    highlighter->Run();
    loop.runUntilIdle();  // nothing leaves the timer's callback
    EXPECT_EQ(caught, (std::vector<std::string>{"folding failed"}));
    EXPECT_FALSE(highlighter->IsRunning());
    EXPECT_TRUE(editor->lines->linesLock->try_lock());
    editor->lines->linesLock->unlock();
}

TEST_F(LineHighlighterTest, OpeningAndClosingACommentCarriesOnInTheSameCall) {
    open("a\nb\nc */ d\ne\n");
    finish();
    const Color comment(0x660000);
    EXPECT_NE(line(1).words[0].TextColor, comment);
    editor->log.clear();
    edit(0, 0, "/* ");  // line 0 now opens a comment that line 2 closes
    editor->changed->Clear();
    highlighter->HighlightLine(0);
    EXPECT_EQ(editor->log, (std::vector<std::string>{"line 0", "line 1", "line 2"}));
    EXPECT_EQ(line(1).words[0].TextColor, comment);
    EXPECT_EQ(line(2).words[0].TextColor, comment);
    EXPECT_NE(line(3).words[0].TextColor, comment);
    // Typing inside the comment: the lines below started in it before and
    // still do, so nothing else is coloured.
    editor->log.clear();
    edit(4, 0, "x");
    highlighter->HighlightLine(0);
    EXPECT_EQ(editor->log, (std::vector<std::string>{"line 0"}));
    // Removing the opening colours the lines that were inside it again.
    editor->log.clear();
    edit(0, 3, "");
    highlighter->HighlightLine(0);
    EXPECT_EQ(editor->log, (std::vector<std::string>{"line 0", "line 1", "line 2"}));
    EXPECT_NE(line(1).words[0].TextColor, comment);
}

TEST_F(LineHighlighterTest, FoldsFollowTheBlockStateOnlyWithFoldingsOn) {
    open("if a\nb\nend if\nc\n");
    const TextLine::Rule rule = std::make_shared<Scanner>();
    line(0).setBlockState(1, rule, false, nullptr);
    line(2).setBlockState(0, nullptr, true, rule);
    editor->lines->toggleLineFolding(0);
    ASSERT_TRUE(line(0).folded);
    ASSERT_FALSE(line(2).visible);
    // A folded line whose fold takes other lines than its block (set by
    // hand here, taking none) opens; with foldings off nothing is touched.
    editor->lines->toggleLineFolding(0);
    line(0).folded = true;
    highlighter->HighlightLine(0);
    EXPECT_TRUE(line(0).folded) << "foldings off";
    editor->foldings = true;
    highlighter->HighlightLine(0);
    EXPECT_FALSE(line(0).folded);
    EXPECT_TRUE(line(2).visible);
    editor->lines->toggleLineFolding(0);
    highlighter->HighlightLine(0);
    EXPECT_TRUE(line(0).folded) << "a sound fold stays";
    EXPECT_FALSE(line(2).visible);
    // The line no longer starts a block: the fold goes, the lines show.
    line(0).setBlockState(0, rule, false, nullptr);
    highlighter->HighlightLine(0);
    EXPECT_FALSE(line(0).folded);
    EXPECT_TRUE(line(1).visible);
    EXPECT_TRUE(line(2).visible);
    EXPECT_EQ(editor->lines->invisibleLines(), 0);
}

// Mend: a folded line that no longer starts a block kept its fold when no
// line below ended a block of its old rule, and opened only through the
// first such end line when one came before the last line it hid, leaving
// the lines past it hidden with no fold above them. It now opens through
// all the lines it hides.
TEST_F(LineHighlighterTest, AFoldThatLostItsBlockOpensThroughAllItHides) {
    for (const bool nearerEnd : {false, true}) {
        const TextLine::Rule rule = openFoldedIfBlock();
        ASSERT_EQ(editor->lines->invisibleLines(), 3);
        // The start and end lines changed; with nearerEnd a line inside
        // now ends a block of the old rule.
        line(0).setBlockState(0, rule, false, nullptr);
        line(3).setBlockState(0, nullptr, false, nullptr);
        if (nearerEnd) line(1).setBlockState(0, nullptr, true, rule);
        highlighter->HighlightLine(0);
        EXPECT_FALSE(line(0).folded) << "nearer end " << nearerEnd;
        EXPECT_EQ(editor->lines->invisibleLines(), 0) << "nearer end " << nearerEnd;
    }
}

// Mend: out of sight, such a fold only lost its flag, so the lines it hid
// past those of the fold that hides it stayed hidden with no fold above
// them. They show; those the fold above hides stay hidden with it.
TEST_F(LineHighlighterTest, AFoldOutOfSightThatLostItsBlockShowsWhatNoOtherFoldHides) {
    struct Case {
        const char* what;
        int64_t outerEnd, innerEnd;  // blocks 1 to outerEnd and 2 to innerEnd
        std::vector<int64_t> hidden;
    };
    const Case cases[] = {
        {"its block reaches past the outer one", 2, 4, {2}},
        {"its block lies inside the outer one", 5, 3, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        open("0\n1\n2\n3\n4\n5\n6\n");
        editor->foldings = true;
        const TextLine::Rule outer = std::make_shared<Scanner>();
        const TextLine::Rule inner = std::make_shared<Scanner>();
        line(1).setBlockState(1, outer, false, nullptr);
        line(2).setBlockState(1, inner, c.outerEnd == 2, c.outerEnd == 2 ? outer : nullptr);
        line(c.innerEnd).setBlockState(0, nullptr, true, inner);
        if (c.outerEnd != 2) line(c.outerEnd).setBlockState(0, nullptr, true, outer);
        editor->lines->toggleLineFolding(2);
        editor->lines->toggleLineFolding(1);
        line(2).setBlockState(0, inner, c.outerEnd == 2, c.outerEnd == 2 ? outer : nullptr);  // no start now
        highlighter->HighlightLine(2);
        EXPECT_FALSE(line(2).folded) << c.what;
        EXPECT_TRUE(line(1).folded) << c.what;
        std::vector<int64_t> hidden;
        for (int64_t i = 0; i < editor->lines->Count(); ++i) {
            if (!line(i).visible) hidden.push_back(i);
        }
        EXPECT_EQ(hidden, c.hidden) << c.what;
    }
}

// Mend: a fold keeps the lines it took. One whose block now ends on
// another line than its last (a line inside re-read as an end, or its end
// line as no end) lost the block it folded, and opens once its line is
// coloured; the highlighter kept it while the present end line was hidden.
TEST_F(LineHighlighterTest, AFoldWhoseBlockNowEndsElsewhereOpensWhenColoured) {
    struct Case {
        const char* what;
        int64_t endNow;  // the line that ends the block now
        bool folded;
    };
    const Case cases[] = {
        {"the block ends as folded", 3, true},
        {"the block now ends earlier", 2, false},
        {"the block now ends later", 4, false},
    };
    for (const Case& c : cases) {
        const TextLine::Rule rule = openFoldedIfBlock();
        ASSERT_EQ(editor->lines->invisibleLines(), 3);
        line(3).setBlockState(0, nullptr, false, nullptr);
        line(c.endNow).setBlockState(0, nullptr, true, rule);
        highlighter->HighlightLine(0);
        EXPECT_EQ(line(0).folded, c.folded) << c.what;
        EXPECT_EQ(editor->lines->invisibleLines(), c.folded ? 3 : 0) << c.what;
    }
}

TEST_F(LineHighlighterTest, ALongCarryLeavesTheRestToTheList) {
    std::string text = "a\n";
    for (int64_t i = 0; i < LineHighlighter::kCarryLimit + 50; ++i) text += "x\n";
    open(text);
    finish();
    edit(0, 0, "/*");
    editor->changed->Clear();
    editor->log.clear();
    highlighter->HighlightLine(0);
    EXPECT_EQ(editor->log.size(), static_cast<size_t>(LineHighlighter::kCarryLimit + 1));
    const int64_t next = LineHighlighter::kCarryLimit + 1;
    EXPECT_EQ(editor->changed->ranges().at(0).Offset(), next);
    EXPECT_EQ(editor->invalidated, (std::vector<int64_t>{next}));
    finish();
    const Color comment(0x660000);
    for (int64_t i = 1; i + 1 < editor->lines->Count(); ++i) ASSERT_EQ(line(i).words[0].TextColor, comment) << i;
}

// Lines below a change that were never coloured (here: nothing waits for
// them) are coloured by the walk inside an open context and wait in the
// list outside one; a finished run then colours every line.
TEST_F(LineHighlighterTest, TheCarryWalkDoesNotSkipLinesNeverColoured) {
    open("a\nb\nc\nd\n");
    editor->changed->Clear();
    highlighter->HighlightLine(0);
    EXPECT_EQ(editor->log, (std::vector<std::string>{"line 0"}));
    EXPECT_EQ(editor->invalidated, (std::vector<int64_t>{1}));
    ASSERT_EQ(editor->changed->RangeCount(), 1);
    EXPECT_EQ(editor->changed->ranges().at(0).Offset(), 1);
    finish();
    for (int64_t i = 0; i < 4; ++i) EXPECT_TRUE(line(i).highlighted) << i;

    // A change above lines the run never reached: the comment it opens
    // carries over lines 1 and 2; line 3, never coloured, then waits.
    open("a\nb\nc */\nd\ne\n");
    editor->changed->Clear();
    highlighter->HighlightLine(0);
    highlighter->HighlightLine(1);
    editor->changed->Clear();
    edit(0, 0, "/*");
    editor->changed->Clear();
    editor->log.clear();
    editor->invalidated.clear();
    highlighter->HighlightLine(0);
    EXPECT_EQ(editor->log, (std::vector<std::string>{"line 0", "line 1", "line 2"}));
    EXPECT_EQ(editor->invalidated, (std::vector<int64_t>{3}));
    finish();
    const Color comment(0x660000);
    for (int64_t i = 0; i < 5; ++i) EXPECT_EQ(line(i).words[0].TextColor == comment, i < 3) << i;
}

TEST_F(LineHighlighterTest, OutsideTheTextNothingHappens) {
    open("a\n");
    editor->log.clear();
    highlighter->HighlightLine(-1);
    highlighter->HighlightLine(5);
    EXPECT_TRUE(editor->log.empty());
    // The editor gone: a run ends at once, posting nothing.
    auto orphan = std::make_shared<LineHighlighter>(std::weak_ptr<HighlightHost>(), definition, editor->changed,
                                                    buffer, editor->lines);
    orphan->Run();
    EXPECT_FALSE(orphan->Step());
    EXPECT_GT(editor->changed->RangeCount(), 0);
}

// A segment list and the context left open, as text, for comparisons.
std::string state(const TextLine& l) {
    std::string out;
    for (const TextSegment& s : l.words)
        out += std::to_string(s.Offset()) + "+" + std::to_string(s.Length()) + ":" + std::to_string(s.Type) + ":" +
               std::to_string(s.TextColor.rgb) + " ";
    out += l.Context ? "| " + l.Context->Name() : "| -";
    return out;
}

TEST_F(LineHighlighterTest, RandomEditsEndInTheColouringOfAFreshRun) {
    std::mt19937 rng(99);
    const std::vector<std::string> pieces = {"/*", "*/", "if", "end", " ", "\n", "x", "ab", "\n/* c */\n", "*"};
    for (int round = 0; round < 60; ++round) {
        EditorGlobals::resetForTests();
        loop.install();
        editor = std::make_shared<FakeEditor>();
        buffer = std::make_shared<GapBuffer>();
        open("if a\n/* b\nc */ end\nx\n");
        finish();
        for (int step = 0; step < 40; ++step) {
            const int64_t length = buffer->Length();
            const int64_t at = length ? static_cast<int64_t>(rng() % static_cast<uint64_t>(length + 1)) : 0;
            if (rng() % 3 == 0 && at < length) {
                edit(at, 1 + static_cast<int64_t>(rng() % std::min<int64_t>(4, length - at)), "");
            } else {
                edit(at, 0, pieces[rng() % pieces.size()]);
            }
            // Sometimes the run goes on between edits, sometimes not.
            if (rng() % 2) {
                highlighter->Run();
                for (int k = static_cast<int>(rng() % 6); k > 0 && highlighter->Step();) --k;
            }
        }
        finish();
        // A fresh colouring from the top of the same text.
        auto freshBuffer = std::make_shared<GapBuffer>();
        freshBuffer->setText(buffer->getText(0, buffer->Length()));
        LineManager fresh(freshBuffer, 4);
        fresh.setText(freshBuffer->Length());
        ASSERT_EQ(fresh.Count(), editor->lines->Count());
        std::shared_ptr<HighlightContext> open;
        for (int64_t i = 0; i < fresh.Count(); ++i) {
            TextLine& f = *fresh.getLine(i);
            open = f.Highlight(definition.get(), *freshBuffer, open, Color());
            ASSERT_EQ(state(line(i)), state(f)) << "round " << round << " line " << i;
        }
    }
}

}  // namespace
}  // namespace vornic::editor
