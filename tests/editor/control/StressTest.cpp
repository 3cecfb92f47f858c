// Random edits, undo and redo, new texts and definitions, folds, finds and
// selection replacements, with highlighter slices in between (the order a
// user and the event loop make them). After every step the selection lies
// inside the text and the lines cover it; at the end the lines carry the
// colours that a fresh highlight of the same text gives, undoing everything
// gives back the last loaded text, redoing everything the final one, and
// closing leaves nothing running. Run under the sanitizers in the checked
// build.
#include <gtest/gtest.h>

#include <random>

#include "EditTestSupport.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"

namespace vornic::editor::testing {
namespace {

class Stress : public EditTest {
protected:
    static std::string history(const std::vector<std::string>& done) {
        std::string out;
        for (const std::string& d : done) out += d + "\n";
        return out;
    }
    // Every line's segments as one text per line.
    static std::vector<std::string> colours(EditProbe& e) {
        std::vector<std::string> out;
        for (int64_t i = 0; i < e.LineCount(); ++i) {
            TextLinePtr line = e.lines()->getLine(i);
            std::string s = std::to_string(line->Offset()) + ":";
            for (const TextSegment& w : line->words)
                s += " " + std::to_string(w.Offset()) + "+" + std::to_string(w.Length()) + "/" +
                     std::to_string(w.Type) + "/" + std::to_string(w.TextColor.rgb) + (w.Bold ? "b" : "");
            out.push_back(std::move(s));
        }
        return out;
    }
};

TEST_F(Stress, RandomEditsEndWithTheColoursOfAFreshHighlight) {
    auto definition = std::make_shared<HighlightDefinition>();
    ASSERT_TRUE(definition->LoadFromXml(builtinHighlightDefinition()));
    const char* pieces[] = {"if x = 1\n", "end if\n", "while y\n", "end while\n", "// note\n", "\"quoted\n",
                            "'",          "é",        "\r\n",      "(",           ")",        "a",
                            "\n",         "function f\n", "end function\n", "/*",  "*/",  "𝄞"};
    std::mt19937_64 rng(26);
    auto pick = [&](int64_t n) { return n <= 0 ? int64_t{0} : static_cast<int64_t>(rng() % static_cast<uint64_t>(n)); };
    auto randomText = [&] {
        std::string t;
        for (int64_t k = pick(4) + 1; k > 0; --k) t += pieces[pick(std::size(pieces))];
        return t;
    };

    for (int round = 0; round < 8; ++round) {
        auto e = std::make_shared<EditProbe>(platform);
        e->setSize(360, 130);  // ten lines on screen
        e->setSyntaxDefinition(definition);
        std::string loaded;
        for (int i = 0; i < 30; ++i) loaded += randomText();
        e->setText(loaded);
        // What was done since the text was last loaded, shown on a failure.
        std::vector<std::string> done;
        auto note = [&](std::string what) {
            done.push_back(what + " -> sel " + std::to_string(e->SelStart()) + "+" + std::to_string(e->SelLength()));
        };
        for (int step = 0; step < 400; ++step) {
            const int64_t length = e->TextLength();
            const int op = static_cast<int>(pick(100));
            if (op < 35) {
                const int64_t offset = pick(length + 1);
                if (pick(3) == 0) e->CurrentEventID = EditorGlobals::NewUndoEventID();
                const int64_t count = pick(std::min<int64_t>(12, length - offset) + 1);
                const std::string text = randomText();
                const bool markDirty = pick(2) == 0;
                e->Replace(offset, count, text, markDirty);
                note("Replace " + std::to_string(offset) + " " + std::to_string(count) + " [" + text + "]");
            } else if (op < 50) {
                const int64_t offset = pick(length + 1);
                const int64_t count = pick(8);
                const bool back = pick(2) == 0;
                e->private_remove(offset, count, back);
                note("Remove " + std::to_string(offset) + " " + std::to_string(count) + (back ? " back" : ""));
            } else if (op < 60) {
                e->Undo();
                note("Undo");
            } else if (op < 68) {
                e->Redo();
                note("Redo");
            } else if (op < 70) {
                loaded.clear();
                for (int i = 0; i < 20; ++i) loaded += randomText();
                e->setText(loaded);
                done.clear();
            } else if (op < 72) {
                e->setSyntaxDefinition(e->SyntaxDefinition() ? nullptr : definition);
            } else if (op < 74) {
                const int64_t start = pick(length + 1);
                const int64_t count = pick(5);
                e->changeSelection(start, count, false);
                const std::string text = randomText();
                e->setSelText(text);
                note("SelText " + std::to_string(start) + " " + std::to_string(count) + " [" + text + "]");
            } else if (op < 76) {
                e->lines()->toggleLineFolding(pick(e->LineCount() + 1));
                note("Fold");
            } else if (op < 77) {
                e->setEnableLineFoldings(!e->EnableLineFoldings());
                note("Folding switched");
            } else if (op < 80) {
                const std::string term = pieces[pick(std::size(pieces))];
                e->Find(term, pick(2) == 0, pick(2) == 0, false, pick(3) == 0 ? pick(length + 1) : -1);
                note("Find [" + term + "]");
            } else {
                loop.turn();
            }
            // The selection lies inside the text; the lines cover it.
            ASSERT_GE(e->SelLength(), 0) << history(done);
            ASSERT_GE(e->SelStart(), 0) << history(done);
            ASSERT_LE(e->SelStart() + e->SelLength(), e->TextLength()) << history(done);
            ASSERT_TRUE(e->CaretPos() >= 0 && e->CaretPos() <= e->TextLength()) << history(done);
            const TextLinePtr last = e->lines()->getLine(e->LineCount() - 1);
            ASSERT_TRUE(last);
            ASSERT_EQ(last->Offset() + last->Length(), e->TextLength()) << history(done);
        }
        const std::string history = Stress::history(done);
        // The colours are compared under the definition.
        if (!e->SyntaxDefinition()) e->setSyntaxDefinition(definition);
        loop.runUntilIdle();
        ASSERT_FALSE(e->HighLighterTaskBusy());

        auto fresh = std::make_shared<EditProbe>(platform);
        fresh->setSize(360, 130);
        fresh->setSyntaxDefinition(e->SyntaxDefinition());
        fresh->setText(e->Text());
        loop.runUntilIdle();
        EXPECT_EQ(colours(*e), colours(*fresh)) << "round " << round;

        // Undone groups still on the redo stack come back first.
        while (e->CanRedo()) e->Redo();
        const std::string final = e->Text();
        while (e->CanUndo()) e->Undo();
        EXPECT_EQ(e->Text(), loaded) << "round " << round << "\n" << history;
        while (e->CanRedo()) e->Redo();
        EXPECT_EQ(e->Text(), final) << "round " << round << "\n" << history;

        e->Event_Close();
        fresh->Event_Close();
        loop.runUntilIdle();
        EXPECT_FALSE(e->HighLighterTaskBusy());
    }
}

}  // namespace
}  // namespace vornic::editor::testing
