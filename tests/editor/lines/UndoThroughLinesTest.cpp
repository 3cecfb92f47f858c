// Undo and redo through a small test editor over the gap buffer and the
// line index (the text-change core as undo records see it): random edits on
// a text with mixed line endings go back to the original text and forward
// to the final one, and the lines match a fresh division after every step.
#include <random>

#include "LineTestSupport.h"
#include "editor/support/UndoManager.h"
#include "editor/support/UndoableDelete.h"
#include "editor/support/UndoableReplace.h"

namespace vornic::editor::testing {
namespace {

// Plays the editor's part for the undo records, which reach it through the weak pointer it passes
// them. It therefore has to be owned by a shared pointer, or that weak pointer would be empty.
// Each edit records the old state and changes the buffer before the index.
class TestEditor : public UndoTarget, public std::enable_shared_from_this<TestEditor> {
public:
    void setText(std::u32string_view text) {
        buffer->setText32(text);
        lines->setText(buffer->Length());
        // The records hold offsets into the old text and would not fit the new one.
        undo.Reset();
        caret = 0;
    }

    void Insert(int64_t offset, std::u32string_view text, LineEndings endings) override {
        private_replace(offset, 0, text, true, -1, false, false, endings);
    }

    void private_replace(int64_t offset, int64_t length, std::u32string_view text, bool markDirty, int64_t eventID,
                         bool, bool, LineEndings endings) override {
        // Converts first, so that the record, the buffer and the index all get the same
        // characters. With the raw text the recorded length could differ from what was stored.
        const std::u32string stored = endings == LineEndings::Convert ? convert(text) : std::u32string(text);
        // The replaced text and the line attributes must be read before the buffer and the index
        // change, because undo needs them as they were.
        std::u32string original = buffer->getText32(offset, length);
        TextLineAttributesList attrs = lines->getAttributesOfLinesInRange(offset, length);
        // The record takes the caret from before the edit, which moves only at the end. A negative
        // event ID stands for the current one.
        undo.Push(std::make_shared<UndoableReplace>(weak_from_this(), offset, length, std::move(original), stored,
                                                    std::move(attrs), caret, eventID < 0 ? currentEventID : eventID));
        buffer->replace32(offset, length, stored);
        lines->replace(offset, length, stored, markDirty);
        caret = offset + static_cast<int64_t>(stored.size());
    }

    void private_remove(int64_t offset, int64_t length, bool moveCaretBack) override {
        if (length == 0) return;
        std::u32string removed = buffer->getText32(std::max<int64_t>(offset, 0), length);
        TextLineAttributesList attrs = lines->getAttributesOfLinesInRange(std::max<int64_t>(offset, 0), length);
        // If the buffer refuses the removal, no record is pushed and the index stays as it is, so
        // the three cannot drift apart.
        if (!buffer->remove(offset, length)) return;
        undo.Push(std::make_shared<UndoableDelete>(weak_from_this(), offset, length, std::move(removed),
                                                   std::move(attrs), caret, currentEventID));
        lines->remove(offset, length);
        // Clamped to the new text length, since going back by the removed length could lead to
        // before the start.
        if (moveCaretBack) caret = clampCaret(caret - length, buffer->Length());
    }

    void setAttributesOfLinesInRange(int64_t offset, int64_t length, const TextLineAttributesList& attrs) override {
        lines->setAttributesOfLinesInRange(offset, length, attrs);
    }
    int64_t TextLength() const override { return buffer->Length(); }
    int64_t CaretPos() const override { return caret; }
    void setSelStart(int64_t offset) override { caret = clampCaret(offset, buffer->Length()); }

    std::u32string text() const { return buffer->getText32(0, buffer->Length()); }

    std::shared_ptr<GapBuffer> buffer = std::make_shared<GapBuffer>();
    // Has to stay below the buffer: members are initialised in the order of their declaration, and
    // this one takes the buffer.
    std::shared_ptr<LineManager> lines = std::make_shared<LineManager>(buffer, 4);
    UndoManager undo;
    int64_t caret = 0;
    int64_t currentEventID = 0;

private:
    // Every CR+LF, CR, LF and Chr(3) of a typed text becomes the line ending.
    std::u32string convert(std::u32string_view text) const {
        const std::u32string ending = utf8::toUtf32(lines->lineEnding());
        std::u32string out;
        for (size_t i = 0; i < text.size(); ++i) {
            // CR+LF is tested first and its LF skipped, so the pair gives one line ending and not
            // two. With LF as the ending, CR+LF followed by Chr(3) becomes two LFs.
            if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
                out += ending;
                ++i;
            } else if (text[i] == U'\r' || text[i] == U'\n' || text[i] == 3) {
                out += ending;
            } else {
                out += text[i];
            }
        }
        return out;
    }
};

TEST(UndoThroughLines, RandomEditsGoBackAndForth) {
    EditorGlobals::resetForTests();
    // The fixed seed gives the same number sequence on each run, so a failing round can be
    // repeated.
    std::mt19937 random(2024);
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
    // More than half of the characters are line breaks or Chr(3), so that most edits disturb the
    // lines. The space ends the octal escape before it.
    const std::u32string pieces = U"ab\u00e9\r\n\n\r\3 ";
    auto piece = [&](int64_t maxLength) {
        std::u32string s;
        // Both bounds of pick are inclusive, hence the size minus 1.
        for (int64_t n = pick(0, maxLength); n > 0; --n) s += pieces[pick(0, pieces.size() - 1)];
        return s;
    };
    auto expectLinesMatch = [](TestEditor& e, const char* when) {
        std::vector<LineShape> got;
        for (int64_t i = 0; i < e.lines->Count(); ++i) {
            const TextLinePtr l = e.lines->getLine(i);
            got.push_back({l->Offset(), l->Length(), l->delimiterLength});
        }
        // The expected lines come from the text alone. A failed assertion leaves only this lambda,
        // and the round goes on.
        ASSERT_EQ(got, divide(e.text())) << when;
    };
    for (int round = 0; round < 40; ++round) {
        auto editor = std::make_shared<TestEditor>();
        // Has all three delimiters, an empty line and a last line without one. Removing "four" and
        // its CR, for instance, joins the CR before it with the LF after it into one delimiter.
        editor->setText(U"one\r\ntwo\nthree\rfour\r\n\nfive");
        const std::u32string original = editor->text();
        int edits = pick(1, 40);
        for (int i = 0; i < edits; ++i) {
            // Keeps the event ID about one time in three, so neighbouring records sometimes share
            // one and sometimes do not.
            editor->currentEventID = pick(0, 2) == 0 ? editor->currentEventID : EditorGlobals::NewUndoEventID();
            const int64_t length = editor->TextLength();
            const int64_t offset = pick(0, length);
            switch (pick(0, 3)) {
                case 0: editor->Insert(offset, piece(4), LineEndings::Convert); break;
                // The length is not limited to what is left after the offset, so removals that
                // reach past the end are tried too. The replace below stays within the text.
                case 1: editor->private_remove(offset, pick(1, 3), false); break;
                case 2: editor->private_remove(offset, pick(1, 12), true); break;
                default:
                    editor->private_replace(offset, pick(0, length - offset), piece(8), true, -1, false, false,
                                            LineEndings::Convert);
            }
            expectLinesMatch(*editor, "edit");
        }
        // Kept before the first undo, as the text that redo has to arrive at.
        const std::u32string final = editor->text();
        // Runs until nothing is left to undo and counts no steps, so it does not matter how many
        // records one step takes back.
        while (editor->undo.CanUndo()) {
            editor->undo.Undo();
            expectLinesMatch(*editor, "undo");
        }
        ASSERT_EQ(editor->text(), original) << "round " << round;
        while (editor->undo.CanRedo()) {
            editor->undo.Redo();
            expectLinesMatch(*editor, "redo");
        }
        ASSERT_EQ(editor->text(), final) << "round " << round;
    }
}

}  // namespace
}  // namespace vornic::editor::testing
