// Undo records replayed through a small editor: carets, texts, line
// attributes, a closed editor, and the mend that replays keep their text
// verbatim, so random edits of a text with mixed line endings undo to the
// original and redo to the final text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "FakeUndoEditor.h"
#include "base/Utf8.h"

namespace vornic::editor {
namespace {

using testing::FakeUndoEditor;

std::string utf8(const std::u32string& s) { return utf8::fromUtf32(s); }

TEST(UndoRecords, BackspaceUndoRedoMoveTheCaret) {
    auto e = FakeUndoEditor::make(U"0123456789abc");
    e->caret = 10;
    e->backspace();
    EXPECT_EQ(utf8(e->text), "012345678abc");
    EXPECT_EQ(e->caret, 9);
    e->undo.Undo();
    EXPECT_EQ(utf8(e->text), "0123456789abc");
    EXPECT_EQ(e->caret, 10);
    e->undo.Redo();
    EXPECT_EQ(utf8(e->text), "012345678abc");
    EXPECT_EQ(e->caret, 9);
}

TEST(UndoRecords, ATypedInsertionGoesAndComesBack) {
    auto e = FakeUndoEditor::make(U"hello");
    e->caret = 2;
    e->type(2, 0, U"XYZ");
    EXPECT_EQ(e->caret, 5);
    e->undo.Undo();
    EXPECT_EQ(utf8(e->text), "hello");
    EXPECT_EQ(e->caret, 2);
    e->undo.Redo();
    EXPECT_EQ(utf8(e->text), "heXYZllo");
    EXPECT_EQ(e->caret, 5);
}

TEST(UndoRecords, AReplacementSwapsExactlyItsCharacters) {
    auto e = FakeUndoEditor::make(U"abcdEFghij");
    e->caret = 4;
    e->type(4, 2, U"xyz");
    EXPECT_EQ(utf8(e->text), "abcdxyzghij");
    e->undo.Undo();
    EXPECT_EQ(utf8(e->text), "abcdEFghij");
    e->undo.Redo();
    EXPECT_EQ(utf8(e->text), "abcdxyzghij");
    EXPECT_EQ(e->caret, 7);
}

TEST(UndoRecords, TheRecordedCaretIsClampedIntoTheText) {
    auto e = FakeUndoEditor::make(U"abcdef");
    // Records made by hand with a caret far outside the text.
    e->undo.Push(std::make_shared<UndoableReplace>(e, 0, 0, U"", U"", TextLineAttributesList{}, 99, 0));
    e->undo.Push(std::make_shared<UndoableReplace>(e, 0, 0, U"", U"", TextLineAttributesList{}, -5, 0));
    e->undo.Undo();
    EXPECT_EQ(e->caret, 0);
    e->undo.Undo();
    EXPECT_EQ(e->caret, 6);
}

TEST(UndoRecords, ADeletedLineComesBackWithItsIcon) {
    auto e = FakeUndoEditor::make(U"one\ntwo\nthree\n");
    auto icon = std::make_shared<Picture>();
    const TextLineAttributesList before = e->attrs;
    before[1]->Icon = icon;
    e->caret = 7;
    e->private_remove(3, 4, true);  // "\ntwo": the line "two" is gone
    EXPECT_EQ(utf8(e->text), "one\nthree\n");
    EXPECT_EQ(e->attrs[1]->Icon, nullptr);
    for (int round = 0; round < 2; ++round) {
        e->undo.Undo();
        EXPECT_EQ(utf8(e->text), "one\ntwo\nthree\n");
        EXPECT_EQ(e->attrs, before);  // the very objects
        EXPECT_EQ(e->attrs[1]->Icon, icon);
        EXPECT_EQ(e->caret, 7);
        e->undo.Redo();
        EXPECT_EQ(utf8(e->text), "one\nthree\n");
        EXPECT_EQ(e->caret, 3);
    }
}

TEST(UndoRecords, ARecordOfAClosedEditorDoesNothing) {
    auto e = FakeUndoEditor::make(U"abc");
    e->type(3, 0, U"d");
    UndoManager history;  // the records outlive their editor here
    std::shared_ptr<UndoableAction> record = std::make_shared<UndoableReplace>(
        std::weak_ptr<UndoTarget>(e), 3, 0, U"", U"d", TextLineAttributesList{}, 3, 0);
    history.Push(record);
    std::weak_ptr<FakeUndoEditor> weak = e;
    e.reset();
    EXPECT_TRUE(weak.expired());
    history.Undo();  // no editor: no effect, no crash; the record still moves
    EXPECT_TRUE(history.CanRedo());
    history.Redo();
    EXPECT_TRUE(history.CanUndo());
}

// Random typing (converted to the document's line ending), removals and
// replacements in groups, on a text with LF, CR and CR+LF.
struct EditRun {
    std::u32string original, final;
    bool undoneToOriginal = false, redoneToFinal = false;
};

EditRun randomEdits(uint32_t seed, bool alwaysConvert) {
    static const std::u32string pieces[] = {U"a", U"bc", U"\n", U"\r", U"\r\n", U"x\ny", U"\x03", U"é", U"\r\n\r"};
    std::mt19937 rng(seed);
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    auto e = FakeUndoEditor::make(U"ab\r\ncd\nef\rgh\r\n\nij");
    e->alwaysConvert = alwaysConvert;
    EditRun run;
    run.original = e->text;
    for (int step = 0; step < 40; ++step) {
        if (pick(0, 3) == 0) e->currentEventID = pick(0, 2);
        const int64_t n = e->TextLength();
        const int64_t offset = pick(0, n);
        const int64_t length = pick(0, std::min<int64_t>(3, n - offset));
        switch (pick(0, 2)) {
            case 0: e->type(offset, 0, pieces[pick(0, 8)]); break;
            case 1: e->caret = offset + length; e->private_remove(offset, length, true); break;
            default: e->type(offset, length, pieces[pick(0, 8)]); break;
        }
        EXPECT_EQ(e->attrs.size(), e->lineStarts().size());
    }
    run.final = e->text;
    while (e->undo.CanUndo()) e->undo.Undo();
    run.undoneToOriginal = e->text == run.original;
    while (e->undo.CanRedo()) e->undo.Redo();
    run.redoneToFinal = e->text == run.final;
    EXPECT_EQ(e->attrs.size(), e->lineStarts().size());
    return run;
}

TEST(UndoRecordsRandomized, UndoAllGivesTheOriginalAndRedoAllTheFinalText) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        EditRun run = randomEdits(seed, false);
        EXPECT_TRUE(run.undoneToOriginal) << "seed " << seed << ": " << utf8(run.original);
        EXPECT_TRUE(run.redoneToFinal) << "seed " << seed << ": " << utf8(run.final);
    }
}

// The same edits with replays that convert line endings corrupt the text:
// the check above would catch a replay that stopped keeping its text.
TEST(UndoRecordsRandomized, ReplaysThatConvertLineEndingsWouldCorruptTheText) {
    int corrupted = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        EditRun run = randomEdits(seed, true);
        if (!run.undoneToOriginal || !run.redoneToFinal) ++corrupted;
    }
    EXPECT_GT(corrupted, 0);
}

}  // namespace
}  // namespace vornic::editor
