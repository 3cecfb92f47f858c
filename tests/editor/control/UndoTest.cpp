// The undo front: a group taken back and brought again as one step, what
// the host hears (one SelChanged, one TextChanged, one redraw), the
// modified state and the modified-line marks through saves and resets,
// and a disabled history.
#include <gtest/gtest.h>

#include "EditTestSupport.h"

namespace vornic::editor::testing {
namespace {

class UndoFront : public EditTest {
protected:
    bool anyLineMarked(CodeEditor& e) {
        for (int64_t i = 0; i < e.LineCount(); ++i)
            if (static_cast<ProbeEditor&>(e).lines()->getLine(i)->isDirty) return true;
        return false;
    }
};

TEST_F(UndoFront, OneGroupIsOneStep) {
    auto e = open("xy");
    e->ResetUndo();
    e->setIgnoreRepaint(false);  // the host's initial values
    countRedraws(*e);
    e->CurrentEventID = EditorGlobals::NewUndoEventID();
    e->Insert(0, "a");
    e->Insert(1, "b");
    e->Insert(2, "c");
    e->CurrentEventID = 0;
    e->Insert(5, "!");  // a group of its own
    take();
    redraws = 0;

    e->Undo();
    EXPECT_EQ(e->Text(), "abcxy");
    e->Undo();
    EXPECT_EQ(e->Text(), "xy");
    // Each undo puts the caret back where it was before its group.
    EXPECT_EQ(take(), (V{"sel 1:3+0", "changed", "sel 1:0+0", "changed"})) << "no inserted or removed events";
    EXPECT_EQ(redraws, 2);
    EXPECT_FALSE(e->CanUndo());
    EXPECT_FALSE(e->IsDirty());

    e->Redo();
    EXPECT_EQ(e->Text(), "abcxy");
    EXPECT_EQ(selection(*e), "3+0@3");
    EXPECT_EQ(take(), (V{"sel 1:3+0", "changed"}));
    EXPECT_TRUE(e->IsDirty());
    EXPECT_TRUE(e->CanRedo());
}

TEST_F(UndoFront, AnEmptyHistoryStillReports) {
    auto e = open("ab");
    e->ResetUndo();
    e->setIgnoreRepaint(false);
    countRedraws(*e);
    take();
    e->Undo();
    EXPECT_EQ(e->Text(), "ab");
    EXPECT_EQ(take(), (V{"sel 1:0+0", "changed"}));
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(e->IsDirty());
}

TEST_F(UndoFront, TheHostSeesNoUndoingInProgress) {
    auto e = open("ab");
    e->Insert(0, "x");
    std::vector<bool> seen;
    e->Events.TextChanged = [&] { seen.push_back(e->IsUndoing()); };
    e->Undo();
    e->Redo();
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

TEST_F(UndoFront, BackToTheSavedStateClearsTheMarks) {
    auto e = open("ab\ncd");
    e->ResetUndo();
    e->Insert(3, "x");
    EXPECT_TRUE(e->IsDirty());
    EXPECT_TRUE(anyLineMarked(*e));
    e->Undo();
    EXPECT_FALSE(e->IsDirty());
    EXPECT_FALSE(anyLineMarked(*e));
    EXPECT_TRUE(e->CanRedo());

    // Saved with the history kept, then undone past it and edited again:
    // the text differs from the saved one and must read as modified.
    e->Redo();
    e->ResetUndoDirtyFlag();
    EXPECT_FALSE(e->IsDirty());
    EXPECT_TRUE(anyLineMarked(*e)) << "only the marker moved";
    e->Undo();
    EXPECT_TRUE(e->IsDirty());
    e->Insert(0, "y");
    EXPECT_TRUE(e->IsDirty());
    e->ClearDirtyLines();
    EXPECT_FALSE(anyLineMarked(*e));
}

TEST_F(UndoFront, ADisabledHistoryRecordsNothing) {
    auto e = open("ab");
    e->ResetUndo();
    e->DisableUndoHandling();
    e->Insert(0, "x");
    EXPECT_FALSE(e->CanUndo());
    EXPECT_FALSE(e->IsDirty()) << "stays as it was when the history was disabled";
    take();
    e->Undo();
    EXPECT_EQ(e->Text(), "xab");
    EXPECT_EQ(take(), (V{"sel 1:1+0", "changed"}));
}

TEST_F(UndoFront, RepaintSuppressedByTheHostStaysItsOwn) {
    auto e = open("ab");
    e->Insert(0, "x");
    countRedraws(*e);
    e->setIgnoreRepaint(true);
    const int64_t level = e->mIgnoreRepaintCount;
    e->Undo();
    EXPECT_EQ(e->mIgnoreRepaintCount, level);
    EXPECT_EQ(redraws, 0);
}

TEST_F(UndoFront, TheRedoOfARemovalReportsItsRemoval) {
    auto e = open("abcdef");
    e->changeSelection(4, 0, false);
    e->private_remove(2, 2, true);
    e->Undo();
    EXPECT_EQ(e->Text(), "abcdef");
    take();
    e->Redo();
    EXPECT_EQ(e->Text(), "abef");
    EXPECT_EQ(take(), (V{"removed 2 'cd'", "changed", "sel 1:2+0", "changed"}));
}

TEST_F(UndoFront, ARemovalComesBackWithItsLineIcon) {
    auto e = open("ab\ncd\nef");
    auto icon = std::make_shared<const Picture>();
    e->setLineIcon(1, icon);
    e->private_remove(2, 4, false);  // "\ncd\n": line 1 goes
    EXPECT_EQ(e->Text(), "abef");
    e->Undo();
    EXPECT_EQ(e->Text(), "ab\ncd\nef");
    EXPECT_EQ(e->LineIcon(1), icon);
    EXPECT_EQ(e->CurrentUndoEventID(), 0);
}

// A read-only control refuses to replay its history as it refuses any
// edit: one beep, and the text and both stacks stay as they were, so the
// history still takes the text back once the control is writable again.
TEST_F(UndoFront, AReadOnlyControlRefusesUndoAndRedoAndKeepsItsHistory) {
    auto e = open("abc");
    e->Insert(3, "d");
    e->setReadOnly(true);
    take();
    e->Undo();
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(e->Text(), "abcd");
    EXPECT_TRUE(e->CanUndo());
    EXPECT_FALSE(e->CanRedo()) << "the record stays on the undo stack";
    EXPECT_EQ(take(), V{}) << "nothing changed to report";

    e->setReadOnly(false);
    e->Redo();
    EXPECT_EQ(e->Text(), "abcd") << "nothing to redo";
    e->Undo();
    EXPECT_EQ(e->Text(), "abc");
    EXPECT_FALSE(e->CanUndo());
    EXPECT_EQ(beeps(), 1);

    // The same refusal the other way: the redo record stays where it is.
    e->setReadOnly(true);
    e->Redo();
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(e->Text(), "abc");
    EXPECT_TRUE(e->CanRedo());
    EXPECT_FALSE(e->CanUndo());
    e->setReadOnly(false);
    e->Redo();
    EXPECT_EQ(e->Text(), "abcd");
}

}  // namespace
}  // namespace vornic::editor::testing
