// The Edit commands with the NUL mapping, menu enabling and the
// contextual menu; text drags and drops: moves within the editor, copies
// between editors, foreign drops, the selection after a drop, and the end
// of the drag state.
#include <gtest/gtest.h>

#include "tests/editor/control/InputTestSupport.h"

namespace vornic::editor::testing {
namespace {

using ClipboardTest = InputTest;

TEST_F(ClipboardTest, CopyAndPasteMapCodeOneToNulAndBack) {
    // The literal is split in two because "\x01b" would be read as a single hexadecimal escape;
    // the text is three characters long.
    auto e = editor(std::string("a\x01" "b"));
    e->changeSelection(0, 3, false);
    EXPECT_TRUE(e->MenuCommand("EditCopy"));
    // The length 3 is given explicitly, since a string built from a plain literal would stop at
    // the NUL.
    EXPECT_EQ(fakes.clipboard->text(), std::string("a\0b", 3));
    // An empty selection at offset 3, the end, makes the paste append instead of replacing the
    // copied text.
    e->changeSelection(3, 0, false);
    EXPECT_TRUE(e->MenuCommand("EditPaste"));
    EXPECT_EQ(e->Text(), std::string("a\x01" "ba\x01" "b"));
}

TEST_F(ClipboardTest, CopyAndCutWithoutASelectionKeepTheClipboard) {
    auto e = editor("abc");
    fakes.clipboard->setText("kept");
    // Both actions return true with nothing selected, yet neither may write the empty selection
    // over "kept".
    EXPECT_TRUE(e->EditCopy_Action());
    EXPECT_TRUE(e->EditCut_Action());
    EXPECT_EQ(fakes.clipboard->text(), "kept");
    EXPECT_EQ(e->Text(), "abc");
}

TEST_F(ClipboardTest, CutAndDeleteRemoveTheSelectionAsOneUndoStep) {
    auto e = editor("abcdef");
    e->changeSelection(1, 2, false);
    e->EditCut_Action();
    EXPECT_EQ(fakes.clipboard->text(), "bc");
    EXPECT_EQ(e->Text(), "adef");
    // Offset 1 of "adef" is now "d". Clearing it must leave the cut "bc" on the clipboard, and
    // each of the two edits then takes its own undo.
    e->changeSelection(1, 1, false);
    e->EditClear_Action();
    EXPECT_EQ(e->Text(), "aef");
    EXPECT_EQ(fakes.clipboard->text(), "bc");
    e->Undo();
    EXPECT_EQ(e->Text(), "adef");
    e->Undo();
    EXPECT_EQ(e->Text(), "abcdef");
}

TEST_F(ClipboardTest, PasteOverASelectionIsUndoneInOneStep) {
    auto e = editor("abcdef");
    fakes.clipboard->setText("XY\nZ");
    e->changeSelection(2, 2, false);
    e->Paste();
    EXPECT_EQ(e->Text(), "abXY\nZef");
    // The caret lands behind the pasted text: offset 2 plus its four characters, the line end
    // counting as one.
    EXPECT_EQ(e->CaretPos(), 6);
    e->Undo();
    EXPECT_EQ(e->Text(), "abcdef");
}

TEST_F(ClipboardTest, PasteWithVisualIndentationDropsLeadingWhiteSpace) {
    auto e = editor("");
    fakes.clipboard->setText("    one\r\n\ttwo  \n\n three");
    e->setIndentVisually(true);
    e->Paste();
    // Each line loses only its leading blanks: the two spaces after "two" stay, and so does the
    // empty line.
    EXPECT_EQ(e->Text(), "one\ntwo  \n\nthree");
    e->setText("");
    e->setIndentVisually(false);
    e->Paste();
    EXPECT_EQ(e->Text(), "    one\n\ttwo  \n\n three");  // line ends become the document's
}

TEST_F(ClipboardTest, EnablingFollowsTheSelectionTheTextAndTheClipboard) {
    auto e = editor("");
    auto& items = *fakes.editMenu;
    int hostCalls = 0;
    e->Events.EnableMenuItems = [&] {
        ++hostCalls;
        EXPECT_FALSE(items.isEnabled("EditCut"));  // the editor's step came first
    };
    // Disabled beforehand, so that an event which enabled it for an empty text would be noticed.
    items.setEnabled("EditSelectAll", false);
    e->Event_EnableMenuItems();
    EXPECT_FALSE(items.isEnabled("EditCopy"));
    EXPECT_FALSE(items.isEnabled("EditClear"));
    EXPECT_FALSE(items.isEnabled("EditPaste"));
    EXPECT_FALSE(items.isEnabled("EditSelectAll"));  // an empty text leaves it as it was
    EXPECT_EQ(hostCalls, 1);

    // The handler expects EditCut to be disabled, which no longer holds once a character is
    // selected, so it has to go before the next event.
    e->Events.EnableMenuItems = nullptr;
    e->setText("x");
    fakes.clipboard->setText("");
    e->changeSelection(0, 1, false);
    e->Event_EnableMenuItems();
    for (const char* name : {"EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"}) {
        EXPECT_TRUE(items.isEnabled(name)) << name;
    }
}

TEST_F(ClipboardTest, TheContextualMenuAddsTheEditItemsUnlessTheHostBuildsIt) {
    auto e = editor("abc");
    RecordingMenu empty;
    EXPECT_TRUE(e->Event_ConstructContextualMenu(empty, 5, 6));
    EXPECT_EQ(empty.items,
              (std::vector<std::string>{"EditCut", "EditCopy", "EditPaste", "EditClear", "-", "EditSelectAll"}));

    RecordingMenu withHostItems;
    withHostItems.items = {"HostItem"};
    EXPECT_TRUE(e->Event_ConstructContextualMenu(withHostItems, 5, 6));
    // One host item, a separator, and the six entries that the empty menu received make eight.
    EXPECT_EQ(withHostItems.items.size(), 8u);
    EXPECT_EQ(withHostItems.items[1], "-");

    int64_t seenX = 0;
    // Returning true tells the editor that the host has built the menu, so the menu ends up with
    // "Host" alone and no edit items.
    e->Events.ConstructContextualMenu = [&](MenuItem& base, int64_t x, int64_t) {
        seenX = x;
        base.AppendClone("Host");
        return true;
    };
    RecordingMenu hostBuilt;
    EXPECT_TRUE(e->Event_ConstructContextualMenu(hostBuilt, 5, 6));
    EXPECT_EQ(hostBuilt.items, (std::vector<std::string>{"Host"}));
    EXPECT_EQ(seenX, 5);
}

TEST_F(ClipboardTest, LTrimLinesKeepsTheNumberOfLines) {
    auto e = editor("");
    // The lone CR and the CR+LF after it are two line ends, so an empty line remains between "a"
    // and "b". Each line end comes out as LF, and the blank after "b" stays.
    EXPECT_EQ(e->LTrimLines("  a\r\r\n\tb \n"), "a\n\nb \n");
    EXPECT_EQ(e->LTrimLines(""), "");
    EXPECT_EQ(e->LTrimLines("\xE2\x80\x83wide"), "wide");  // an em space is white space
}

// Adds a complete drag in one call. The fake platform drag runs its callback inside
// Event_MouseDrag, so the drop is already done when that call returns.
class DragTest : public InputTest {
protected:
    // Catches the selection of source (text) at offset grab, pulls it pull
    // pixels to the right, and in the platform's drag that starts drops it
    // on target at offset drop.
    void dragOnto(InputProbe& source, InputProbe& target, const std::string& text, int64_t grab, int64_t drop,
                  int64_t pull) {
        // The target needs the drag-over before the drop, because that is what sets the drop
        // position. The item names its source, by which the target can tell its own drag from
        // another editor's.
        fakes.drag->during = [&] {
            SimpleDragItem item;
            item.itemText = text;
            item.from = &source;
            auto [x, y] = pointAt(target, drop);
            target.Event_DragOver(x, y, item, 0);
            target.Event_DropObject(item, 0);
        };
        auto [x, y] = pointAt(source, grab);
        source.Event_MouseDown(x, y);
        source.Event_MouseDrag(x + pull, y);
        // The callback holds references to this call's parameters, so it must not outlive the
        // call.
        fakes.drag->during = {};
    }
};

// Drops of this editor's own drag: a move, the removal first.
struct MoveCase {
    const char* name;
    int64_t start;
    int64_t length;
    // Counted in the text before the removal. In "forward", dropping at 5 after "ab" has left
    // inserts at 5 - 2 = 3, giving "cde" + "ab" + "f".
    int64_t dropAt;
    const char* text;
    // Counted in the resulting text: the moved characters stay selected at their new place.
    int64_t selStart;
    int64_t selLength;
};

TEST_F(DragTest, AnOwnDragDroppedInTheSameEditorMovesTheText) {
    const MoveCase cases[] = {
        {"back", 2, 2, 1, "acdbef", 1, 2},
        {"forward", 0, 2, 5, "cdeabf", 3, 2},
        {"onto its start", 2, 2, 2, "abcdef", 2, 2},
        {"onto its end", 2, 2, 4, "abcdef", 2, 2},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = editor("abcdef");
        e->changeSelection(c.start, c.length, false);
        fakes.drag->during = [&] {
            SimpleDragItem item;
            // Read while the drag runs, when the selection still covers the text to be moved.
            item.itemText = e->SelText();
            item.from = e.get();
            e->Event_DragEnter(item, 0);
            auto [x, y] = pointAt(*e, c.dropAt);
            e->Event_DragOver(x, y, item, 0);
            EXPECT_EQ(e->DragTextPos, c.dropAt);
            e->Event_DropObject(item, 0);
        };
        auto [x, y] = pointAt(*e, c.start);
        // One pixel to the right of the offset puts the press on the first selected character; the
        // drag then travels 11 pixels further.
        e->Event_MouseDown(x + 1, y);
        e->Event_MouseDrag(x + 12, y);
        // Stops the test if no platform drag ran, since the checks below would then say nothing
        // about a drop.
        ASSERT_EQ(fakes.drag->runs.size(), 1u);
        EXPECT_EQ(e->Text(), c.text);
        EXPECT_EQ(e->SelStart(), c.selStart);
        EXPECT_EQ(e->SelLength(), c.selLength);
        // The platform's drag has ended: no drag state is left behind.
        EXPECT_EQ(e->DragSource.lock(), nullptr);
        EXPECT_EQ(e->DragTextSelection, nullptr);
        EXPECT_FALSE(e->DragTextOnDrag);
        EXPECT_FALSE(e->Dragging);  // the release went with the platform's drag
        // The fakes outlive each case's editor, so without this the next case would count two
        // runs.
        fakes.drag->runs.clear();
    }
}

TEST_F(DragTest, OneUndoTakesBackAMove) {
    auto e = editor("abcdef");
    e->changeSelection(0, 2, false);
    // The removal leaves "cdef" and the insertion at 3 gives "cdeabf"; the single undo below has
    // to revert both halves.
    dragOnto(*e, *e, "ab", 1, 5, 20);
    ASSERT_EQ(e->Text(), "cdeabf");
    e->Undo();
    EXPECT_EQ(e->Text(), "abcdef");
}

TEST_F(DragTest, AForeignDropIsACopyEvenWhileAnOwnDragIsStale) {
    auto e = editor("abcdef");
    // Left over from a drag whose end never came (as after a platform drag
    // without a release): the old code took any drop for a move.
    e->changeSelection(0, 2, false);
    // Sets by hand the state of a drag of "ab" from this very editor. The item below names no
    // source, and that must decide: "ab" stays and "XY" is copied in.
    e->DragTextSelection = std::make_shared<DataRange>(0, 2);
    e->DragSource = e;
    SimpleDragItem foreign;
    foreign.itemText = "XY";
    auto [x, y] = pointAt(*e, 4);
    e->Event_DragOver(x, y, foreign, 0);
    e->Event_DropObject(foreign, 0);
    EXPECT_EQ(e->Text(), "abcdXYef");
    EXPECT_EQ(e->SelStart(), 4);
    EXPECT_EQ(e->SelLength(), 2);
    // The drop also clears the stale state, so it cannot affect a later drag.
    EXPECT_EQ(e->DragSource.lock(), nullptr);
    EXPECT_EQ(e->DragTextSelection, nullptr);
}

TEST_F(DragTest, TheCaretFollowsAForeignDragAndTheDropSelectsWhatWentIn) {
    auto e = editor("abc\r\ndef");
    SimpleDragItem item;
    item.itemText = "1\n2\n3";
    // Entering returns false but still asks for the focus, once.
    EXPECT_FALSE(e->Event_DragEnter(item, 0));
    EXPECT_EQ(fakes.pointer->focusRequests, 1);
    auto [x, y] = pointAt(*e, 2);
    EXPECT_FALSE(e->Event_DragOver(x, y, item, 0));
    EXPECT_EQ(e->CaretPos(), 2);
    e->Event_DropObject(item, 0);
    // The line ends became the document's CR+LF: seven characters went in.
    EXPECT_EQ(e->Text(), "ab1\r\n2\r\n3c\r\ndef");
    EXPECT_EQ(e->SelStart(), 2);
    // Three digits and two line ends of two characters each: 3 + 4 = 7.
    EXPECT_EQ(e->SelLength(), 7);
}

TEST_F(DragTest, ADropWithoutTextChangesNothing) {
    auto e = editor("abc");
    // Only the raw type is set and no text, so the drop must neither change the document nor leave
    // an undo record.
    SimpleDragItem raw;
    raw.rawType = "objectID";
    auto [x, y] = pointAt(*e, 1);
    e->Event_DragOver(x, y, raw, 0);
    e->Event_DropObject(raw, 0);
    EXPECT_EQ(e->Text(), "abc");
    EXPECT_FALSE(e->CanUndo());
}

TEST_F(DragTest, ADragIntoAnotherEditorCopiesAndLeavesTheSourceAlone) {
    auto source = editor("abcdef");
    auto target = editor("xyz");
    source->changeSelection(1, 2, false);
    // Offset 2 lies inside the selected "bc", so the press catches the selection instead of
    // starting a new one; 3 is the end of "xyz".
    dragOnto(*source, *target, "bc", 2, 3, 30);
    EXPECT_EQ(source->Text(), "abcdef");
    EXPECT_EQ(target->Text(), "xyzbc");
    EXPECT_EQ(target->SelStart(), 3);
    EXPECT_EQ(target->SelLength(), 2);
    EXPECT_EQ(fakes.drag->runs[0].text, "bc");
}

TEST_F(DragTest, CloseEndsADragOfTheClosingEditor) {
    auto e = editor("abcdef");
    e->changeSelection(0, 3, false);
    bool closedDuring = false;
    // The editor closes in the middle of its own drag, inside Event_MouseDrag. The drag source
    // must be gone as soon as Event_Close returns, not just when the drag ends.
    fakes.drag->during = [&] {
        e->Event_Close();
        closedDuring = true;
        EXPECT_EQ(e->DragSource.lock(), nullptr);
    };
    auto [x, y] = pointAt(*e, 1);
    e->Event_MouseDown(x, y);
    e->Event_MouseDrag(x + 30, y);
    // Proves that the callback ran; without a drag, the check inside it would be skipped silently.
    EXPECT_TRUE(closedDuring);
}

}  // namespace
}  // namespace vornic::editor::testing
