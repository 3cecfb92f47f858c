// The control's side of background highlighting, stepped by hand through
// the manual event loop: one highlighter per control, made on first use
// and kept across stops; the messages of the line index and of the
// highlighter; the changed-line list while a text is loaded.
#include <gtest/gtest.h>

#include "EditTestSupport.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/LineHighlighter.h"
#include "editor/highlight/LinesLock.h"
#include "editor/support/MessageCenter.h"

namespace vornic::editor::testing {
namespace {

class Highlighting : public EditTest {
protected:
    static std::shared_ptr<HighlightDefinition> builtin() {
        auto d = std::make_shared<HighlightDefinition>();
        EXPECT_TRUE(d->LoadFromXml(builtinHighlightDefinition()));
        return d;
    }
    // A message as the line index or the highlighter posts it.
    static Message message(ObjectRef sender, int64_t kind, int64_t first = 0, int64_t second = 0) {
        Message m(sender);
        m.AddInfo(Variant(Message::kKindKey), Variant(kind));
        m.AddInfo(Variant(Message::kFirstArgumentKey), Variant(first));
        m.AddInfo(Variant(Message::kSecondArgumentKey), Variant(second));
        return m;
    }
    int completes = 0;
};

TEST_F(Highlighting, OneHighlighterMadeOnceAndRunAgain) {
    auto e = std::make_shared<EditProbe>(platform);
    EXPECT_FALSE(e->HighLighterTaskBusy());
    EXPECT_EQ(e->highLighterTask(false), nullptr);
    e->setSyntaxDefinition(builtin());
    e->setText("if a\n  b\nend if\n");
    e->Events.HighlightingComplete = [&] { ++completes; };
    std::shared_ptr<LineHighlighter> first = e->highLighterTask(false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(e->HighLighterTaskBusy());
    e->Insert(0, "x");  // while it runs: no second one, no restart
    EXPECT_EQ(e->highLighterTask(false), first);
    loop.runUntilIdle();
    EXPECT_FALSE(e->HighLighterTaskBusy());
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(e->lines()->getLine(0)->coloured);

    e->StopHighlighter();
    e->ReHighlight();  // the same object runs again
    EXPECT_EQ(e->highLighterTask(false), first);
    EXPECT_TRUE(e->HighLighterTaskBusy());
    EXPECT_EQ(MessageCenter::receiverCount(Variant(ObjectRef(first))), 1) << "registered once";
    loop.runUntilIdle();
    EXPECT_EQ(completes, 2);
}

TEST_F(Highlighting, StoppingANeverStartedHighlighterLeavesTheLock) {
    auto e = std::make_shared<EditProbe>(platform);
    e->loadLines("a\nb");
    { LinesLock guard(*e->lines()); }
    const LinesCriticalSection section = e->lines()->linesLock;
    ASSERT_TRUE(section);
    e->StopHighlighter();
    EXPECT_EQ(e->lines()->linesLock, section);

    e->ReHighlight();
    e->StopHighlighter();
    EXPECT_FALSE(e->HighLighterTaskBusy());
    EXPECT_EQ(e->lines()->linesLock, nullptr) << "a fresh section for the next guard";
}

TEST_F(Highlighting, LinesChangedMessages) {
    auto e = open("a\nb\nc\nd");
    loop.runUntilIdle();
    auto waiting = e->modifiedLines();
    waiting->Clear();
    const ObjectRef index = e->lines()->messageType();

    // The caret line while no pass runs: only queued.
    e->lines()->getLine(0)->InvalidateWords();
    e->receiveMessage(message(index, LineManager::kLinesChanged, 0, 2));
    EXPECT_EQ(waiting->ranges().size(), 1u);
    EXPECT_FALSE(e->lines()->getLine(0)->coloured);

    // While a pass runs, the caret line is coloured at once; another first
    // line is not, even when its range covers the caret line.
    e->setSyntaxDefinition(builtin());
    ASSERT_TRUE(e->HighLighterTaskBusy());
    e->lines()->getLine(0)->InvalidateWords();
    e->lines()->getLine(1)->InvalidateWords();
    e->receiveMessage(message(index, LineManager::kLinesChanged, 1, 3));
    EXPECT_FALSE(e->lines()->getLine(0)->coloured);
    e->receiveMessage(message(index, LineManager::kLinesChanged, 0, 1));
    EXPECT_TRUE(e->lines()->getLine(0)->coloured);

    // Other kinds and other senders change nothing.
    waiting->Clear();
    e->receiveMessage(message(index, 9, 0, 4));
    e->receiveMessage(message(ObjectRef(std::make_shared<int>(1)), LineManager::kLinesChanged, 0, 4));
    EXPECT_EQ(waiting->RangeCount(), 0);
}

TEST_F(Highlighting, LoadingWithoutADefinitionQueuesNothing) {
    auto e = open("a\nb\nc");
    EXPECT_EQ(e->modifiedLines()->RangeCount(), 0);
    auto d = open("");
    d->setSyntaxDefinition(builtin());
    loop.runUntilIdle();
    d->StopHighlighter();
    d->setText("a\nb\nc");
    EXPECT_TRUE(d->modifiedLines()->Contains(2));
}

TEST_F(Highlighting, HighlighterMessages) {
    auto e = open("a\nb");
    e->setSyntaxDefinition(builtin());
    e->setIgnoreRepaint(false);
    countRedraws(*e);
    e->Events.HighlightingComplete = [&] { ++completes; };
    const ObjectRef highlighter(e->highLighterTask(false));
    e->invalidLines()->clear();
    e->receiveMessage(message(highlighter, LineHighlighter::kLineHighlighted, 1));
    EXPECT_EQ(e->invalidLines()->count(1), 1u);
    redraws = 0;
    e->receiveMessage(message(highlighter, LineHighlighter::kScreenLinesDone));
    EXPECT_EQ(redraws, 1);
    e->receiveMessage(message(highlighter, LineHighlighter::kHighlightingDone));
    EXPECT_EQ(completes, 1);
    e->receiveMessage(message(highlighter, 7));
    EXPECT_EQ(completes, 1);
}

TEST_F(Highlighting, LinesThatLoseTheirSymbolsLeaveTheRecord) {
    auto e = open("");
    e->setSyntaxDefinition(builtin());
    e->setText("function f\nend function\nfunction g\nend function\nfunction h\nend function\n");
    loop.runUntilIdle();
    ASSERT_EQ(e->SymbolCount(), 3);
    // Two lines go and the line after them is rebuilt: the line index
    // reports those three at once; the rebuilt one is coloured again.
    e->Replace(0, 24, "", true);
    EXPECT_EQ(e->SymbolCount(), 1);
    loop.runUntilIdle();
    EXPECT_EQ(e->SymbolCount(), 2);
    // A new text drops four lines: reported through the message queue.
    e->setText("a\nb\nc\nd\ne\n");
    EXPECT_EQ(e->SymbolCount(), 2);
    loop.runUntilIdle();
    EXPECT_EQ(e->SymbolCount(), 0);
}

TEST_F(Highlighting, TheHostHearsTheCurrentLineCount) {
    auto e = open("a");
    std::vector<int64_t> counts;
    e->Events.LineCountChanged = [&](int64_t count) { counts.push_back(count); };
    e->Insert(1, "\nb\nc");
    e->receiveMessage(message(e->lines()->messageType(), LineManager::kLineCountChanged, 99));
    ASSERT_FALSE(counts.empty());
    for (int64_t c : counts) EXPECT_EQ(c, 3);
}

}  // namespace
}  // namespace vornic::editor::testing
