// Benchmarks of the editor control's paint pass through QtGraphics into a
// QImage, and of its hit testing on a long line:
//   - a 1200 x 900 view of a coloured 100,000-line script (target: < 8 ms),
//     and the same with 100,000 stored highlighted ranges (< 12 ms);
//   - a view onto the middle of a 1,000,000-character one-segment line
//     (< 10 ms);
//   - CharPosAtXY and XYAtCharPos at the end of a 100,000-character
//     one-segment line (< 20 ms each).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "bench/ColouredScript.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/lines/LineManager.h"
#include "editor/qt/QtGraphics.h"
#include "editor/qt/QtPicture.h"
#include "editor/support/CharSelectionManager.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"

namespace vornic::editor {
namespace {

constexpr int kWidth = 1200, kHeight = 900;

class BenchEditor : public CodeEditor {
public:
    BenchEditor() : CodeEditor(nullptr) {}
    using CodeEditor::Highlight;
    using CodeEditor::HighlightedRanges;
    using CodeEditor::lines;
    using CodeEditor::mSelLength;
    using CodeEditor::mSelStart;
    using CodeEditor::TextStorage;
    using CodeEditor::XYAtCharPos;
    void load(const std::string& text) {
        TextStorage()->setText(text);
        lines()->setText(TextStorage()->Length());
    }
};

// A control as the document window sets it up, with its timers on a
// hand-cranked loop so the highlighter runs only when asked.
struct Setup {
    Setup() {
        EditorGlobals::resetForTests();
        loop.install();
        installQtPictures();
        ed = std::make_shared<BenchEditor>();
        ed->setIgnoreRepaint(false);
        ed->setSize(kWidth, kHeight);
        ed->setBackColor(Color(0xFFFFFF));
        ed->setDisplayLineNumbers(true);
        ed->setDisplayDirtyLines(true);
        ed->setDisplayRightMarginMarker(true);
        ed->setGutterBackgroundColor(Color(0xEEEEEE));
        ed->setGutterSeparationLineColor(Color(0x888888));
        ed->setLeftMarginOffset(4);
        ed->setLineNumbersColor(Color(0x888888));
        ed->setLineNumbersTextFont("Monaco");
        ed->setLineNumbersTextSize(10);
        ed->setTextFont("Monaco");
        ed->setTextSize(13);
        ed->setTextSelectionColor(Color(0x3399FF));
    }
    // The whole text coloured by the built-in definition.
    void colour() {
        auto definition = std::make_shared<HighlightDefinition>();
        definition->LoadFromXml(builtinHighlightDefinition());
        ed->setSyntaxDefinition(definition);
        ed->lines()->MarkAllLinesAsChanged();
        ed->Highlight();
        loop.runUntilIdle(10000000);
    }
    double paint() {
        QPainter painter(&image);
        QtGraphics g(painter, kWidth, kHeight);
        ed->Event_Paint(g, {});
        return 0;
    }
    ManualEventLoop loop;
    std::shared_ptr<BenchEditor> ed;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
};

Setup& colouredScript(bool ranges) {
    static Setup* plain = nullptr;
    static Setup* withRanges = nullptr;
    Setup*& s = ranges ? withRanges : plain;
    if (!s) {
        s = new Setup;
        s->ed->load(bench::colouredScript(100000));
        s->colour();
        if (ranges) {
            // One range on every line: 100,000 stored ranges.
            for (int64_t i = 0; i < s->ed->lines()->Count(); ++i) {
                const TextLinePtr line = s->ed->lines()->getLine(i);
                if (line->Length() < 3) continue;
                s->ed->HighlightedRanges()->AddSelection(
                    std::make_shared<CharSelection>(line->Offset() + 1, 2, i, i, Color(0xFFEE88)));
            }
        }
        s->ed->setScrollPosition(50000);
        s->ed->mSelStart = s->ed->lines()->getLine(50010)->Offset();
        s->ed->mSelLength = 300;
    }
    return *s;
}

void BM_PaintColouredScript(benchmark::State& state) {
    Setup& s = colouredScript(false);
    s.paint();  // the first paint measures the segments in view
    for (auto _ : state) s.paint();
}
BENCHMARK(BM_PaintColouredScript)->Unit(benchmark::kMillisecond);

void BM_PaintWith100kRanges(benchmark::State& state) {
    Setup& s = colouredScript(true);
    state.counters["ranges"] = static_cast<double>(s.ed->HighlightedRanges()->SelectionCount());
    s.paint();
    for (auto _ : state) s.paint();
}
BENCHMARK(BM_PaintWith100kRanges)->Unit(benchmark::kMillisecond);

void BM_PaintMillionCharacterLine(benchmark::State& state) {
    static Setup* s = nullptr;
    if (!s) {
        s = new Setup;
        s->ed->load(std::string(1000000, 'x'));
        s->ed->setScrollPositionX(3000000);
    }
    state.counters["scroll_x"] = static_cast<double>(s->ed->ScrollPositionX());
    for (auto _ : state) s->paint();
}
BENCHMARK(BM_PaintMillionCharacterLine)->Unit(benchmark::kMillisecond);

Setup& longLine() {
    static Setup* s = nullptr;
    if (!s) {
        s = new Setup;
        s->ed->load(std::string(100000, 'y'));
        s->ed->setScrollPositionX(10000000);
        s->paint();
    }
    return *s;
}

void BM_CharPosAtXYEndOfLongLine(benchmark::State& state) {
    Setup& s = longLine();
    int64_t offset = 0;
    for (auto _ : state) benchmark::DoNotOptimize(offset = s.ed->CharPosAtXY(kWidth - 160, 5));
    state.counters["offset"] = static_cast<double>(offset);
}
BENCHMARK(BM_CharPosAtXYEndOfLongLine)->Unit(benchmark::kMillisecond);

// The same on a line measured for the first time: its prefix widths are
// built by the question itself.
void BM_CharPosAtXYEndOfLongLineCold(benchmark::State& state) {
    Setup& s = longLine();
    int64_t offset = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.ed->load(std::string(100000, 'z'));
        state.ResumeTiming();
        benchmark::DoNotOptimize(offset = s.ed->CharPosAtXY(kWidth - 160, 5));
    }
    state.counters["offset"] = static_cast<double>(offset);
}
BENCHMARK(BM_CharPosAtXYEndOfLongLineCold)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_XYAtCharPosEndOfLongLine(benchmark::State& state) {
    Setup& s = longLine();
    double x = 0, y = 0;
    for (auto _ : state) s.ed->XYAtCharPos(100000, 0, x, y);
    state.counters["x"] = x;
}
BENCHMARK(BM_XYAtCharPosEndOfLongLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vornic::editor

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
