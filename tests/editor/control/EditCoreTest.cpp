// The text-change core: line endings of inserted text, the order of the
// host's events, the selection-keeping rule of indentation edits, removals,
// refused changes (read-only, a range outside the text: nothing recorded),
// the bare replacement, and the changed-line list following edits that add
// or remove lines.
#include <gtest/gtest.h>

#include <functional>

#include "EditTestSupport.h"
#include "editor/buffer/BufferErrors.h"

namespace vornic::editor::testing {
namespace {

class EditCore : public EditTest {};

TEST_F(EditCore, InsertedLineEndingsBecomeTheDocumentsOwn) {
    struct Case {
        const char* document;
        int64_t offset;
        const char* inserted;
        const char* expected;
    };
    const Case cases[] = {
        {"ab\ncd", 1, "x\r\ny", "ax\nyb\ncd"},        // CR+LF into an LF document
        {"ab\ncd", 1, "x\ry\n", "ax\ny\nb\ncd"},      // lone CR and LF
        {"ab\ncd", 1, "\x03", "a\nb\ncd"},            // Chr(3) is a line end too
        {"ab\r\ncd", 1, "x\ny", "ax\r\nyb\r\ncd"},    // LF into a CR+LF document
        {"ab\rcd", 0, "1\r\n2\n3", "1\r2\r3ab\rcd"},  // into a CR document
        {"", 0, "a\r\nb", "a\nb"},                    // a new document ends lines with LF
    };
    for (const Case& c : cases) {
        auto e = open(c.document);
        e->Insert(c.offset, c.inserted);
        EXPECT_EQ(e->Text(), c.expected) << c.document << " + " << c.inserted;
    }
}

TEST_F(EditCore, UndoAndRedoKeepTheirTextVerbatim) {
    auto e = open("ab\ncd");
    e->Insert(1, U"x\r\ny", LineEndings::Keep);
    EXPECT_EQ(e->Text(), "ax\r\nyb\ncd");
}

TEST_F(EditCore, CodePointsThatAreNoCharactersAreStoredAsReplacementCharacters) {
    auto e = open("ab");
    const char32_t bad[] = {U'x', 0xD800, 0x110000, U'y'};
    e->Insert(1, std::u32string_view(bad, 4), LineEndings::Keep);
    EXPECT_EQ(e->Text(), "ax\xEF\xBF\xBD\xEF\xBF\xBDyb");
}

TEST_F(EditCore, EventsOfAReplacementInOrder) {
    struct Case {
        int64_t offset, length;
        const char* text;
        const char* result;
        int64_t caret;
        V events;
    };
    const Case cases[] = {
        {4, 3, "", "0123789", 4, {"sel 1:4+0", "changed", "removed 4 '456'", "inserted 4 ''"}},
        {0, 0, "", "0123456789", 0, {"changed", "inserted 0 ''"}},
        {2, 1, "xy", "01xy3456789", 4, {"sel 1:4+0", "changed", "removed 2 '2'", "inserted 2 'xy'"}},
        {10, 0, "\r\n!", "0123456789\n!", 12, {"sel 2:1+0", "changed", "inserted 10 '\n!'"}},
    };
    for (const Case& c : cases) {
        auto e = open("0123456789");
        take();
        e->Replace(c.offset, c.length, c.text, true);
        EXPECT_EQ(e->Text(), c.result);
        EXPECT_EQ(e->CaretPos(), c.caret);
        EXPECT_EQ(take(), c.events) << c.offset << " " << c.length << " " << c.text;
        EXPECT_EQ(e->UndoMgr()->undoDepth(), 1u) << "one record per change, an empty one included";
    }
}

TEST_F(EditCore, IndentationEditsKeepTheSelectionOverTheSameCharacters) {
    struct Case {
        int64_t offset, length;
        const char* text;
        const char* selection;  // start+length afterwards; it was 10+5
    };
    const Case cases[] = {
        {2, 0, "\t", "11+5"},   // an insertion before it shifts it
        {2, 1, "x", "10+5"},    // same length: untouched
        {12, 1, "", "10+4"},    // a removal inside it shrinks it
        {20, 0, "\t", "10+5"},  // a change after it leaves it
        {9, 3, "", "9+3"},      // a removal across its start cuts it at the offset
        {0, 0, "\t\t", "12+5"},
    };
    for (const Case& c : cases) {
        auto e = open("0123456789abcdefghij");
        e->changeSelection(10, 5, false);
        e->private_replace(c.offset, c.length, c.text, false, 7, true, true);
        EXPECT_EQ(std::to_string(e->SelStart()) + "+" + std::to_string(e->SelLength()), c.selection)
            << c.offset << " " << c.length << " '" << c.text << "'";
    }
}

TEST_F(EditCore, RemovalReportsOnceTheLinesAreInStep) {
    auto e = open("a\nb\nc");
    // A handler that reads the lines sees them as the text now stands.
    e->Events.TextRemoved = [&](int64_t offset, const std::string& text) {
        events.push_back("removed " + std::to_string(offset) + " '" + text + "' lines " + std::to_string(e->LineCount()) +
                         " " + e->GetLine(1));
    };
    e->private_remove(1, 2, false);
    EXPECT_EQ(e->Text(), "a\nc");
    EXPECT_EQ(take(), (V{"removed 1 '\nb' lines 2 c", "changed"}));
    EXPECT_TRUE(e->CanUndo());
}

TEST_F(EditCore, RemovalWithTheCaretMovedBack) {
    auto e = open("abcdef");
    e->changeSelection(4, 0, false);
    take();
    e->private_remove(2, 2, true);
    EXPECT_EQ(e->Text(), "abef");
    EXPECT_EQ(selection(*e), "2+0@2");
    EXPECT_EQ(take(), (V{"removed 2 'cd'", "sel 1:2+0", "changed"}));
}

TEST_F(EditCore, ARemovalNeverLeavesTheSelectionPastTheText) {
    auto e = open("abcdef");
    e->changeSelection(2, 2, false);
    take();
    e->private_remove(4, 1, false);  // after it: the selection stays
    EXPECT_EQ(selection(*e), "2+2@2");
    e->private_remove(0, 3, false);  // "abc": the selection would end at 4 of 2
    EXPECT_EQ(e->Text(), "df");
    EXPECT_EQ(selection(*e), "2+0@2");
    EXPECT_EQ(take(), (V{"removed 4 'e'", "changed", "removed 0 'abc'", "sel 1:2+0", "changed"}));
}

TEST_F(EditCore, RemovalsOfNothingChangeNothing) {
    struct Case {
        int64_t offset, length;
    };
    for (const Case c : {Case{2, 0}, Case{6, 1}, Case{9, 2}, Case{-1, 2}, Case{1, -3}}) {
        auto e = open("abcdef");
        take();
        e->private_remove(c.offset, c.length, true);
        EXPECT_EQ(e->Text(), "abcdef") << c.offset << " " << c.length;
        EXPECT_TRUE(take().empty());
        EXPECT_FALSE(e->CanUndo());
    }
}

TEST_F(EditCore, ARangeOutsideTheTextIsRefusedBeforeAnythingIsRecorded) {
    auto e = open("abc");
    e->ResetUndo();
    take();
    EXPECT_THROW(e->Insert(4, "x"), OutOfBoundsException);
    EXPECT_THROW(e->Replace(-1, 1, "x", true), OutOfBoundsException);
    EXPECT_THROW(e->Replace(1, -1, "x", true), OutOfBoundsException);
    EXPECT_EQ(e->Text(), "abc");
    EXPECT_FALSE(e->CanUndo()) << "no record of a change that never happened";
    EXPECT_FALSE(e->IsDirty());
    EXPECT_TRUE(take().empty());
    try {
        e->Insert(7, "x");
    } catch (const OutOfBoundsException& error) {
        EXPECT_STREQ(error.what(), "Tried to access the buffer at invalid index.\nLogic length = 3, index = 7");
    }
    // A length past the end stops at the end, and the record says so.
    e->Replace(1, 10, "Z", true);
    EXPECT_EQ(e->Text(), "aZ");
    e->Undo();
    EXPECT_EQ(e->Text(), "abc");
}

TEST_F(EditCore, AReadOnlyEditorBeepsAndKeepsEverything) {
    auto e = open("abc");
    e->ResetUndo();
    e->setReadOnly(true);
    take();
    e->Insert(1, "x");
    e->Replace(0, 1, "y", true);
    e->private_remove(0, 0, false);  // a removal of nothing beeps as well
    e->private_remove(0, 1, true);
    EXPECT_EQ(beeps(), 4);
    EXPECT_EQ(e->Text(), "abc");
    EXPECT_EQ(selection(*e), "0+0@0");
    EXPECT_FALSE(e->CanUndo());
    EXPECT_TRUE(take().empty());
    e->internalReplace(0, 1, "z");  // silently refused
    EXPECT_EQ(e->Text(), "abc");
    EXPECT_EQ(beeps(), 4);
}

TEST_F(EditCore, TheBareReplacementRecordsAndReportsNothing) {
    auto e = open("ab\r\ncd");
    take();
    e->internalReplace(1, 0, "\r");
    EXPECT_EQ(e->Text(), "a\r\nb\r\ncd");
    e->internalReplace(0, 1, "x\ny");  // only a lone CR or Chr(3) is converted
    EXPECT_EQ(e->Text(), "x\ny\r\nb\r\ncd");
    EXPECT_FALSE(e->CanUndo());
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(e->LineCount(), 4);
    EXPECT_FALSE(e->lines()->getLine(0)->isDirty) << "not marked modified";
}

TEST_F(EditCore, TheChangedLineListFollowsLinesThatMove) {
    auto e = open(numberedLines(20));
    std::shared_ptr<ModifiedLineRangeManager> waiting = e->modifiedLines();
    waiting->Clear();
    waiting->AddRange(15, 1);  // line 15 waits for colouring

    // A paste of three lines above it: it now stands at 18.
    e->Insert(e->LineOffset(2), "x\ny\nz\n");
    EXPECT_TRUE(waiting->Contains(18));
    EXPECT_FALSE(waiting->Contains(15));
    EXPECT_TRUE(waiting->Contains(2)) << "the edited lines wait too";

    // Removing them again, as a replacement and as a removal.
    waiting->Clear();
    waiting->AddRange(18, 1);
    e->Replace(e->LineOffset(2), 2, "", true);  // "x\n"
    EXPECT_TRUE(waiting->Contains(17));
    e->private_remove(e->LineOffset(2), 4, false);  // "y\nz\n"
    EXPECT_TRUE(waiting->Contains(15));
    EXPECT_FALSE(waiting->Contains(17));
    EXPECT_EQ(e->Text(), numberedLines(20));
    EXPECT_EQ(e->GetLine(15), "line 15\n");
}

// A change can leave the caret at its offset while a line break comes or
// goes before it; the caret line must follow, or the keys move from the
// wrong line and the host is told the wrong line and column.
TEST_F(EditCore, TheCaretLineFollowsAChangeThatLeavesTheCaretWhereItWas) {
    struct Case {
        const char* what;
        const char* text;
        int64_t caret;
        std::function<void(EditProbe&)> change;
        const char* result;
        int64_t caretLine;
    };
    const Case cases[] = {
        {"a redo ending where the caret stands", "", 0,
         [](EditProbe& e) {
             e.Insert(0, "()");  // the caret after it, at 2
             e.setCaretPos(1);
             e.Insert(1, "\n");  // the caret after it, at 2 again
             e.Undo();
             e.Undo();
             e.Redo();
             e.Redo();
         },
         "(\n)", 1},
        {"a removal of a line break ahead", "a\nbc", 3, [](EditProbe& e) { e.private_remove(1, 1, false); }, "abc", 0},
        {"a replacement of a line break ahead, selection kept", "a\nbc", 3,
         [](EditProbe& e) { e.private_replace(1, 1, "x", true, -1, true, true); }, "axbc", 0},
        {"a bare replacement adding a line break ahead", "abc", 2, [](EditProbe& e) { e.internalReplace(1, 0, "\r"); },
         "a\nbc", 1},
    };
    for (const Case& c : cases) {
        auto e = open(c.text);
        e->changeSelection(c.caret, 0, false);
        c.change(*e);
        take();
        EXPECT_EQ(e->Text(), c.result) << c.what;
        EXPECT_EQ(e->CaretLine(), c.caretLine) << c.what;
        EXPECT_EQ(e->CaretLine(), e->LineNumAtCharPos(e->CaretPos())) << c.what;
        EXPECT_EQ(e->CaretColumn(), e->CaretPos() - e->LineOffset(c.caretLine)) << c.what;
    }
}

TEST_F(EditCore, AppendTextAddsAtTheEnd) {
    auto e = open("ab");
    e->AppendText("\r\ncd");
    EXPECT_EQ(e->Text(), "ab\ncd");
    EXPECT_EQ(e->LineDelimiter(), "\n");
    EXPECT_EQ(selection(*e), "5+0@5");
}

}  // namespace
}  // namespace vornic::editor::testing
