// Assigning the whole text: the undo history emptied or, once, one undoable
// step; the 15000-line folding limit; the events raised; bytes that are no
// UTF-8; and the load flag and repaint suppression given back whatever
// step fails.
#include <gtest/gtest.h>

#include "editor/support/UndoManager.h"
#include "editor/support/UndoableReplace.h"
#include "tests/editor/control/ControlTestSupport.h"

namespace vornic::editor::testing {
namespace {

using TextPropertyTest = ControlTest;

TEST_F(TextPropertyTest, AssigningRaisesTextChangedOnlyAndLeavesACleanCaret) {
    auto e = make();
    e->setIgnoreRepaint(false);
    e->setText("first\nsecond");
    e->setSelStart(3);
    int changed = 0, inserted = 0, removed = 0;
    e->Events.TextChanged = [&] { ++changed; };
    e->Events.TextInserted = [&](int64_t, const std::string&) { ++inserted; };
    e->Events.TextRemoved = [&](int64_t, const std::string&) { ++removed; };
    countRedraws(*e);
    e->setText("one\ntwo\nthree");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(e->SelStart(), 0);
    EXPECT_EQ(e->SelLength(), 0);
    EXPECT_EQ(e->lines()->Count(), 3);
    for (int64_t i = 0; i < 3; ++i) EXPECT_FALSE(e->lines()->getLine(i)->isDirty) << i;
    EXPECT_FALSE(e->loadingDocument);
    EXPECT_FALSE(e->IgnoreRepaint());
    EXPECT_GE(redraws, 1);
    EXPECT_FALSE(e->UndoMgr()->CanUndo());
}

TEST_F(TextPropertyTest, DisableResetMakesOneAssignmentUndoable) {
    auto e = make();
    e->setText("old text");
    e->disableReset = true;
    e->setText("new text");
    EXPECT_FALSE(e->disableReset);
    ASSERT_EQ(e->UndoMgr()->undoDepth(), 1u);
    e->Undo();
    EXPECT_EQ(e->Text(), "old text");
    e->Redo();
    EXPECT_EQ(e->Text(), "new text");
    e->setText("third");
    EXPECT_EQ(e->UndoMgr()->undoDepth(), 0u);
    EXPECT_EQ(e->UndoMgr()->redoDepth(), 0u);
}

TEST_F(TextPropertyTest, FoldingGivesWayAboveFifteenThousandLines) {
    auto e = make();
    e->setEnableLineFoldings(true);
    e->setText(numberedLines(15001));
    EXPECT_FALSE(e->EnableLineFoldings());
    EXPECT_TRUE(e->enableLineFoldingSetting);
    e->setText(numberedLines(15000));
    EXPECT_TRUE(e->EnableLineFoldings());
    EXPECT_TRUE(e->enableLineFoldingSetting) << "sticky";
    // Folding already off: the long text leaves the setting as it was.
    auto f = make();
    f->setText(numberedLines(15001));
    EXPECT_FALSE(f->EnableLineFoldings());
    EXPECT_FALSE(f->enableLineFoldingSetting);
}

TEST_F(TextPropertyTest, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    auto e = make();
    e->setText("a\xFF" "b\xC3");
    EXPECT_EQ(e->Text(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(e->TextLength(), 4);
}

TEST_F(TextPropertyTest, AFailingStepGivesBackTheLoadFlagAndTheSuppression) {
    auto e = make();
    e->setIgnoreRepaint(false);
    e->Events.TextChanged = [] { throw std::runtime_error("host failed"); };
    EXPECT_THROW(e->setText("some text"), std::runtime_error);
    EXPECT_FALSE(e->loadingDocument);
    EXPECT_FALSE(e->IgnoreRepaint());
    EXPECT_EQ(e->Text(), "some text");
    // The lines lock was given back: another thread could take it now.
    EXPECT_TRUE(e->lines()->linesLock == nullptr || e->lines()->linesLock->try_lock());
}

}  // namespace
}  // namespace vornic::editor::testing
