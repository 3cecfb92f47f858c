// Benchmarks of colouring, the changed-line list and painting on a
// 100,000-line script: the first screen and the whole text coloured by the
// background highlighter's slices, a replace-all's 50,000 AddRanges, the
// memory of lines and segments, and the repaint of an unchanged screen.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/ColouredScript.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/HighlightHost.h"
#include "editor/highlight/LineHighlighter.h"
#include "editor/highlight/ModifiedLineRangeManager.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/RecordingGraphics.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"
#include "editor/support/MessageCenter.h"

namespace vornic::editor {
namespace {

constexpr int kLines = 100000;
constexpr int kScreen = 60;

std::string script() { return bench::colouredScript(kLines); }

class Editor : public HighlightHost, public MessageReceiver {
public:
    bool IndentVisually() const override { return true; }
    bool EnableLineFoldings() const override { return false; }
    int64_t MaxVisibleLines() override { return kScreen; }
    DataRange VisibleLineRange() const override { return DataRange(0, kScreen); }
    void InvalidateLine(int64_t) override {}
    std::shared_ptr<LineManager> private_lines() override { return lines; }
    void receiveMessage(const Message& m) override {
        if (m.Sender() == ObjectRef(lines->messageType())) {
            if (m.Kind() == LineManager::kLinesChanged)
                changed->AddRange(m.InfoInteger(Message::kFirstArgumentKey),
                                  m.InfoInteger(Message::kSecondArgumentKey));
        } else if (m.Kind() == LineHighlighter::kScreenLinesDone) {
            screenDone = true;
        }
    }
    std::shared_ptr<LineManager> lines;
    std::shared_ptr<ModifiedLineRangeManager> changed = std::make_shared<ModifiedLineRangeManager>();
    bool screenDone = false;
};

struct Setup {
    Setup() {
        EditorGlobals::resetForTests();
        loop.install();
        definition = std::make_shared<HighlightDefinition>();
        definition->LoadFromXml(builtinHighlightDefinition());
        editor->lines = std::make_shared<LineManager>(buffer, 4);
        MessageCenter::registerForMessage(editor, Variant(editor->lines->messageType()));
    }
    // setText as the editor does it: buffer, lines (which report every
    // line as changed), and a highlighter run started.
    void setText(const std::string& text) {
        buffer->setText(text);
        afterBuffer = mallinfo2().uordblks;
        editor->lines->setText(buffer->Length());
        highlighter = std::make_shared<LineHighlighter>(editor, definition, editor->changed, buffer, editor->lines);
        MessageCenter::registerForMessage(editor, Variant(ObjectRef(highlighter)));
        highlighter->Run();
    }
    ManualEventLoop loop;
    std::shared_ptr<GapBuffer> buffer = std::make_shared<GapBuffer>();
    std::shared_ptr<Editor> editor = std::make_shared<Editor>();
    std::shared_ptr<HighlightDefinition> definition;
    std::shared_ptr<LineHighlighter> highlighter;
    size_t afterBuffer = 0;  // heap in use once the text buffer is filled
};

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// From setText to the screen lines done message, in 8 ms slices; then on
// to the end of the run.
void BM_ColourFirstScreenThenAll(benchmark::State& state) {
    const std::string text = script();
    double first = 0, all = 0, slices = 0;
    for (auto _ : state) {
        Setup s;
        const auto start = Clock::now();
        s.setText(text);
        int n = 0;
        while (!s.editor->screenDone && s.highlighter->RunSlice()) ++n;
        first = ms(Clock::now() - start);
        while (s.highlighter->RunSlice()) ++n;
        all = ms(Clock::now() - start);
        slices = n;
    }
    state.counters["first_screen_ms"] = first;
    state.counters["all_ms"] = all;
    state.counters["slices"] = slices;
}
BENCHMARK(BM_ColourFirstScreenThenAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The heap that the coloured lines and their segments take (the text
// buffer's own cells not counted).
void BM_LinesAndSegmentsMemory(benchmark::State& state) {
    const std::string text = script();
    double mb = 0, segments = 0;
    for (auto _ : state) {
        malloc_trim(0);
        Setup s;
        s.setText(text);
        while (s.highlighter->RunSlice(std::chrono::hours(1))) {
        }
        const size_t after = mallinfo2().uordblks;
        mb = static_cast<double>(after - s.afterBuffer) / (1024.0 * 1024.0);
        segments = 0;
        for (int64_t i = 0; i < s.editor->lines->Count(); ++i)
            segments += static_cast<double>(s.editor->lines->getLine(i)->words.size());
    }
    state.counters["MB"] = mb;
    state.counters["segments"] = segments;
}
BENCHMARK(BM_LinesAndSegmentsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// A replace-all that touched every other line: 50,000 single-line adds.
void BM_ReplaceAllAddRanges(benchmark::State& state) {
    for (auto _ : state) {
        ModifiedLineRangeManager list;
        for (int64_t line = 0; line < kLines; line += 2) list.AddRange(line, 1);
        benchmark::DoNotOptimize(list.RangeCount());
    }
}
BENCHMARK(BM_ReplaceAllAddRanges)->Unit(benchmark::kMillisecond);

// Repainting an unchanged screen of coloured lines: no measuring.
void BM_RepaintUnchangedScreen(benchmark::State& state) {
    Setup s;
    s.setText(script());
    while (s.highlighter->RunSlice(std::chrono::hours(1))) {
    }
    RecordingGraphics g(1200, 900);
    g.setTextFont("Monaco");
    auto paint = [&] {
        g.calls.clear();
        for (int64_t i = 0; i < kScreen; ++i)
            s.editor->lines->getLine(i)->Paint(*s.buffer, g, 40, 13.0 * static_cast<double>(i + 1), Color(), false,
                                                0, 0, true, true);
    };
    paint();
    g.measureCount = 0;
    for (auto _ : state) paint();
    state.counters["measured"] = static_cast<double>(g.measureCount);
}
BENCHMARK(BM_RepaintUnchangedScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vornic::editor

BENCHMARK_MAIN();
