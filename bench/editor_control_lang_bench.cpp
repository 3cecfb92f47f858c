// Speed of the editor's language services on a 100,000-line script with
// the built-in definition: re-indenting the whole text in text indentation
// (every line rewritten, one undo group), the declaration that encloses a
// line deep inside one long function (what every caret line change asks),
// and the trailing suggestion with one option at the end of the text (what
// every key at a line end asks).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor/control/CodeEditor.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/paint/RecordingPicture.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"
#include "editor/support/MessageCenter.h"
#include "editor/support/PaTrie.h"
#include "editor/support/UndoManager.h"

namespace {

using namespace vornic::editor;

constexpr int kLines = 100'000;

std::shared_ptr<HighlightDefinition> builtin() {
    auto d = std::make_shared<HighlightDefinition>();
    d->LoadFromXml(builtinHighlightDefinition());
    return d;
}

// Blocks nested three deep, every line with two blanks where tabs belong.
std::string blockScript() {
    std::string text;
    text.reserve(kLines * 24);
    for (int i = 0; i < kLines; i += 6) {
        text += "  program p" + std::to_string(i) + "\n";
        text += "  select amount > " + std::to_string(i) + "\n";
        text += "  if count > 42\n";
        text += "  echo \"rows\"\n";
        text += "  end if\n";
        text += "  end program\n";
    }
    return text;
}

// One function around 100,000 lines of body.
std::string longFunction() {
    std::string text = "function total\n";
    text.reserve(kLines * 12);
    for (int i = 0; i < kLines; ++i) text += "x = " + std::to_string(i) + "\n";
    text += "end function";
    return text;
}

// The control with its protected operations open, timers on a manual loop.
class BenchEditor : public CodeEditor {
public:
    static std::shared_ptr<BenchEditor> make() {
        return std::shared_ptr<BenchEditor>(new BenchEditor(std::make_shared<HeadlessPlatform>()));
    }
    using CodeEditor::AutocompleteEOL;
    using CodeEditor::changeSelection;
    using CodeEditor::trailingSuggestion;

private:
    explicit BenchEditor(std::shared_ptr<ControlPlatform> p) : CodeEditor(std::move(p)) {}
};

struct Setup {
    Setup() {
        EditorGlobals::resetForTests();
        EditorGlobals::setMainThreadToCurrent();
        loop.install();
        EditorGlobals::setPictureFactory(std::make_shared<RecordingPictureFactory>());
        editor = BenchEditor::make();
        editor->setSize(600, 400);
        editor->setIgnoreRepaint(false);
    }
    ~Setup() {
        editor->Event_Close();
        EditorGlobals::resetForTests();
    }
    void highlightAll() {
        for (int i = 0; i < 10'000'000; ++i) {
            const MessageQueue* queue = MessageCenter::queue();
            if (!editor->HighLighterTaskBusy() && (!queue || queue->size() == 0)) return;
            loop.advance(20);
        }
    }
    ManualEventLoop loop;
    std::shared_ptr<BenchEditor> editor;
};

void BM_ReindentTextTextMode(benchmark::State& state) {
    const std::string text = blockScript();
    for (auto _ : state) {
        state.PauseTiming();
        Setup s;
        s.editor->setText(text);
        s.editor->setSyntaxDefinition(builtin());
        s.editor->ResetUndo();
        state.ResumeTiming();
        s.editor->ReindentText();
        state.PauseTiming();
        // One group: a single Undo takes the whole pass back.
        s.editor->Undo();
        if (s.editor->Text() != text) state.SkipWithError("one Undo did not restore the text");
        state.ResumeTiming();
    }
    state.counters["lines"] = kLines;
}
BENCHMARK(BM_ReindentTextTextMode)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EnclosingSymbolDeepInAFunction(benchmark::State& state) {
    Setup s;
    s.editor->setText(longFunction());
    s.editor->setSyntaxDefinition(builtin());
    s.editor->setIndentVisually(true);  // block state, as the window does on opening
    s.highlightAll();
    int64_t line = kLines;
    for (auto _ : state) {
        auto symbol = s.editor->SymbolAtLine(line);
        if (!symbol || symbol->Name != "function total") state.SkipWithError("wrong declaration");
        benchmark::DoNotOptimize(symbol);
        line = line == kLines ? kLines - 1 : kLines;  // a caret line change
    }
}
BENCHMARK(BM_EnclosingSymbolDeepInAFunction)->Unit(benchmark::kMicrosecond);

void BM_TrailingSuggestionOneOption(benchmark::State& state) {
    Setup s;
    PaTrie trie;
    trie.addKey("selection");
    s.editor->Events.AutocompleteOptionsForPrefix = [&](const std::string& prefix) {
        auto options = std::make_shared<AutocompleteOptions>();
        options->Options = trie.wordsForPrefix(prefix, options->LongestCommonPrefix);
        return options;
    };
    s.editor->setText(longFunction() + "\nsel");
    s.editor->changeSelection(s.editor->TextLength(), 0, false);
    for (auto _ : state) {
        s.editor->trailingSuggestion.clear();
        s.editor->AutocompleteEOL();
        if (s.editor->trailingSuggestion != "ection") state.SkipWithError("wrong suggestion");
    }
}
BENCHMARK(BM_TrailingSuggestionOneOption)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
