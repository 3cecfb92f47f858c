// The index's bookkeeping: message shapes, the symbols-removed message (sent
// or queued by the span asked for), the re-indentation range, attributes of
// the lines a range touches, and the dirty marks.
#include "LineTestSupport.h"

namespace vornic::editor::testing {
namespace {

// Runs LineManager's messages and per-line marks on a second index, open, laid over the fixture's
// buffer. A typical test gives lines some state, makes a call and compares what take() returns, in
// order, with the expected posts. Edits go into the buffer first and then, with the same offset
// and length, into open, as the two must describe the same text.
class Bookkeeping : public LinesFixture {
protected:
    // Inherits the constructors and republishes two LineManager methods, so tests can call them
    // directly with ranges of their own choosing.
    struct OpenLines : LineManager {
        using LineManager::LineManager;
        using LineManager::NotifyLineChangedRange;
        using LineManager::RemoveLineSymbols;
    };
    Bookkeeping() {
        MessageCenter::registerForMessage(recorder, open->messageType());
        // Ten one-character lines, so line n starts at offset 2n; the offsets in the edits below
        // rest on this.
        buffer->setText("0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
        open->setText(buffer->Length());
        // Drops the posts that loading the text caused, so each test sees just its own.
        take();
    }
    void giveSymbols(int64_t line) {
        auto symbols = std::make_shared<LineSymbolMap>();
        symbols->set("name", DocumentSymbol{"name", 0, "function"});
        open->getLine(line)->LineSymbols = symbols;
    }
    std::shared_ptr<OpenLines> open = std::make_shared<OpenLines>(buffer, 4);
};

TEST_F(Bookkeeping, LineCountMessageHasNoThirdKey) {
    // Stores whole messages, because the test reads their individual keys.
    struct Keep : MessageReceiver {
        std::vector<Message>* into;
        void receiveMessage(const Message& m) override { into->push_back(m); }
    };
    std::vector<Message> messages;
    auto keep = std::make_shared<Keep>();
    keep->into = &messages;
    MessageCenter::registerForMessage(keep, open->messageType());
    open->MarkAllLinesAsChanged();
    open->toggleLineFolding(0);  // no block: nothing
    open->unfoldAll();           // nothing hidden: nothing
    open->setText(buffer->Length());
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0].Kind(), LineManager::kLinesChanged);
    EXPECT_EQ(messages[0].InfoInteger(3), 10);
    // setText posts one more message after the count, so the count is second from the end.
    const Message& countMessage = messages[messages.size() - 2];
    EXPECT_EQ(countMessage.Kind(), LineManager::kLineCountChanged);
    EXPECT_EQ(countMessage.InfoInteger(2), 10);
    EXPECT_TRUE(variantIsEmpty(countMessage.Info(Variant(int64_t{3}))));
    EXPECT_EQ(countMessage.Sender(), open->messageType());
}

TEST_F(Bookkeeping, NothingForEmptyRanges) {
    open->NotifyLineChangedRange(3, 0);
    // A negative count must be as silent as zero.
    open->NotifyLineChangedRange(3, -3);
    auto emptyLines = std::make_shared<LineManager>(buffer, 4);
    emptyLines->MarkAllLinesAsChanged();
    EXPECT_EQ(take(), (std::vector<Posted>{}));
}

TEST_F(Bookkeeping, SymbolsRemovedIsSentForThreeLinesAndQueuedBeyond) {
    giveSymbols(6);
    // Both ends are included: 5 to 7 is three lines and is sent within the call, while 5 to 8
    // below is four and waits for the loop.
    open->RemoveLineSymbols(5, 7);
    ASSERT_EQ(recorder->symbolsRemoved.size(), 1u);
    EXPECT_EQ(*recorder->symbolsRemoved[0], (RemovedSymbolLines{open->getLine(6)}));
    EXPECT_EQ(take(), (std::vector<Posted>{symbols(1)}));
    open->RemoveLineSymbols(5, 8);
    EXPECT_EQ(recorder->symbolsRemoved.size(), 1u);  // waits in the queue
    loop.runUntilIdle();
    EXPECT_EQ(recorder->symbolsRemoved.size(), 2u);
}

TEST_F(Bookkeeping, SymbolsRemovedOnlyForLinesThatHaveSome) {
    open->getLine(2)->LineSymbols = std::make_shared<LineSymbolMap>();  // empty
    open->RemoveLineSymbols(0, 2);
    // A reversed range covers no lines.
    open->RemoveLineSymbols(4, 3);
    // The end lies far past the last line, 9, and must not be read.
    open->RemoveLineSymbols(8, 40);
    // A range this wide could have queued its message; without running the loop the check below
    // would pass too early.
    loop.runUntilIdle();
    EXPECT_TRUE(recorder->symbolsRemoved.empty());
}

TEST_F(Bookkeeping, AnEditDropsTheSymbolsOfTheLinesItChangesFirst) {
    giveSymbols(1);
    buffer->insert(2, "x");
    open->replace(2, 0, std::u32string_view(U"x"), true);
    // The symbols message comes before the changed one, so receivers hear of the loss first.
    EXPECT_EQ(take(), (std::vector<Posted>{symbols(1), changed(1, 1), longest(1)}));
    EXPECT_EQ(recorder->symbolsRemoved[0]->front()->Offset(), 2);

    giveSymbols(1);
    giveSymbols(2);
    buffer->remove(2, 5);  // "x1\n2\n" from line 1 into line 3: a merge, then a rebuild
    open->remove(2, 5);
    // The joined line's symbols, the rebuilt line's, the rebuilt line, the
    // record rebuilt (its line was rebuilt), and the new count.
    EXPECT_EQ(take(), (std::vector<Posted>{symbols(1), symbols(1), changed(1, 1), longest(0), count(8)}));
}

TEST_F(Bookkeeping, ReindentationRange) {
    EXPECT_EQ(open->FirstLineForIndentation(), 0);
    EXPECT_EQ(open->LastLineForIndentation(), -1);
    open->IndentationFinished();
    // First past last means an empty range: first becomes the line count, 10, and last -1, so the
    // next marked line sets both ends.
    EXPECT_EQ(open->FirstLineForIndentation(), 10);
    EXPECT_EQ(open->LastLineForIndentation(), -1);
    open->LineNeedsIndentation(4);
    EXPECT_EQ(open->FirstLineForIndentation(), 4);
    EXPECT_EQ(open->LastLineForIndentation(), 4);
    EXPECT_TRUE(open->getLine(4)->NeedsIndentation);
    open->LineNeedsIndentation(7);
    EXPECT_EQ(open->LastLineForIndentation(), 7);
    open->LineIsIndented(4);
    EXPECT_EQ(open->FirstLineForIndentation(), 5);
    open->LineIsIndented(6);
    EXPECT_EQ(open->FirstLineForIndentation(), 5);
    open->LineNeedsIndentation(10);  // equal to Count: nothing
    EXPECT_EQ(open->LastLineForIndentation(), 7);
    open->getLine(4)->setIndent(2);
    EXPECT_FALSE(open->getLine(4)->NeedsIndentation);
}

TEST_F(Bookkeeping, AttributesOfLinesInRange) {
    buffer->setText("ab\ncd");
    open->setText(buffer->Length());
    EXPECT_EQ(open->getAttributesOfLinesInRange(0, 3).size(), 2u);  // ends where line 1 begins
    EXPECT_EQ(open->getAttributesOfLinesInRange(0, 2).size(), 1u);
    // An empty range still yields the line it lies in.
    EXPECT_EQ(open->getAttributesOfLinesInRange(1, 0).size(), 1u);
    const TextLineAttributesList attrs = open->getAttributesOfLinesInRange(0, 3);
    auto icon = std::make_shared<const Picture>();
    // The list shares the lines' own attribute objects, so an icon set here shows on the line.
    attrs[1]->Icon = icon;
    EXPECT_EQ(open->getLine(1)->icon(), icon);

    auto replacement = std::make_shared<TextLineAttributes>();
    open->setAttributesOfLinesInRange(0, 3, TextLineAttributesList{replacement});
    EXPECT_EQ(open->getLine(0)->getAttributes(), replacement);
    EXPECT_EQ(open->getLine(1)->getAttributes(), attrs[1]);  // beyond the array: kept
}

TEST_F(Bookkeeping, ClearDirtyLines) {
    buffer->insert(0, "x");
    open->replace(0, 0, std::u32string_view(U"x"), true);
    // Without a dirty line to begin with, the loop below would prove nothing.
    ASSERT_TRUE(open->getLine(0)->isDirty);
    // Discards the edit's posts, so the last check shows that clearing the marks posts nothing.
    take();
    open->clearDirtyLines();
    for (int64_t i = 0; i < open->Count(); ++i) EXPECT_FALSE(open->getLine(i)->isDirty);
    EXPECT_EQ(take(), (std::vector<Posted>{}));
}

}  // namespace
}  // namespace vornic::editor::testing
