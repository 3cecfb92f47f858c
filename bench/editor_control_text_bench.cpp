// Assigning a long text to the editor control: 100,000 lines, about 3 MB,
// through the Text setter (highlighter stopped, undo history emptied, the
// buffer and the line index rebuilt, the longest line measured, events
// raised). The goal is well under 100 ms per assignment; a control whose
// highlighter has a definition also queues the whole text for colouring.
#include <benchmark/benchmark.h>

#include <string>

#include "editor/control/CodeEditor.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/paint/RecordingPicture.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"

namespace {

using namespace vornic::editor;

// 100,000 lines of about 30 characters: 3 MB of UTF-8.
std::string document() {
    std::string text;
    text.reserve(3'100'000);
    for (int i = 0; i < 100'000; ++i) {
        text += "select amount > ";
        text += std::to_string(i % 1000);
        text += " // o";
        text += std::to_string(i);
        text += '\n';
    }
    return text;
}

struct Setting {
    ManualEventLoop loop;
    Setting() {
        EditorGlobals::resetForTests();
        loop.install();
        EditorGlobals::setPictureFactory(std::make_shared<RecordingPictureFactory>());
    }
    ~Setting() { EditorGlobals::resetForTests(); }
};

void BM_TextAssignment(benchmark::State& state) {
    Setting setting;
    const std::string text = document();
    auto editor = CodeEditor::create();
    editor->setSize(360, 560);
    editor->setTextFont("Monaco");
    editor->setTextSize(13);
    editor->setIgnoreRepaint(false);
    if (state.range(0) == 1) {
        auto definition = std::make_shared<HighlightDefinition>();
        if (!definition->LoadFromXml(builtinHighlightDefinition())) {
            state.SkipWithError("the built-in definition does not load");
            return;
        }
        editor->setSyntaxDefinition(definition);
    }
    for (auto _ : state) {
        editor->setText(text);
        benchmark::DoNotOptimize(editor->TextLength());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["lines"] = 100'000;
}
BENCHMARK(BM_TextAssignment)->Arg(0)->Arg(1)->ArgNames({"definition"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
