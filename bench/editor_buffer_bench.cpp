// Speed of the editor's gap buffer and line index on a long document:
// 100,000 lines of about 40 characters (4M characters). Loading the text,
// typing and Return anywhere, a tab put at the start of every line, 50,000
// lines pasted mid-text, and with 10,000 folded blocks the row of every
// line and fold all. A counting receiver takes the index's messages, as
// the editor would.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/Scanner.h"
#include "editor/lines/LineManager.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"
#include "editor/support/MessageCenter.h"

namespace {

using namespace vornic::editor;

constexpr int kLines = 100'000;

std::u32string document(int lines) {
    std::u32string text;
    text.reserve(static_cast<size_t>(lines) * 41);
    for (int i = 0; i < lines; ++i) {
        text += U"select amount, price from orders where id = ";
        for (char c : std::to_string(i)) text += static_cast<char32_t>(c);
        text += U'\n';
    }
    return text;
}

struct Counter : MessageReceiver {
    int64_t received = 0;
    void receiveMessage(const Message&) override { ++received; }
};

// A buffer and its index over the document, with a receiver registered.
struct Editor {
    explicit Editor(const std::u32string& text) {
        EditorGlobals::resetForTests();
        loop.install();
        MessageCenter::registerForMessage(counter, lines->messageType());
        buffer->setText32(text);
        lines->setText(buffer->Length());
    }
    void replace(int64_t offset, int64_t length, std::u32string_view text) {
        buffer->replace32(offset, length, text);
        lines->replace(offset, length, text, true);
    }
    ManualEventLoop loop;
    std::shared_ptr<GapBuffer> buffer = std::make_shared<GapBuffer>();
    std::shared_ptr<LineManager> lines = std::make_shared<LineManager>(buffer, 4);
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
};

void BM_SetText(benchmark::State& state) {
    const std::u32string text = document(kLines);
    Editor editor(U"");
    for (auto _ : state) {
        editor.buffer->setText32(text);
        editor.lines->setText(editor.buffer->Length());
    }
    state.counters["lines"] = static_cast<double>(editor.lines->Count());
}
BENCHMARK(BM_SetText)->Unit(benchmark::kMillisecond);

// One typed character at a random place each time: the gap moves there.
void BM_TypeAnywhere(benchmark::State& state) {
    Editor editor(document(kLines));
    std::mt19937 random(1);
    for (auto _ : state) {
        const int64_t line = std::uniform_int_distribution<int64_t>(0, kLines - 1)(random);
        const TextLinePtr l = editor.lines->getLine(line);
        editor.replace(l->Offset() + 3, 0, U"x");
    }
}
BENCHMARK(BM_TypeAnywhere)->Unit(benchmark::kMicrosecond);

// Typing on at one place in the middle of the text.
void BM_TypeInPlace(benchmark::State& state) {
    Editor editor(document(kLines));
    int64_t offset = editor.lines->getLine(kLines / 2)->Offset() + 5;
    for (auto _ : state) editor.replace(offset++, 0, U"x");
}
BENCHMARK(BM_TypeInPlace)->Unit(benchmark::kMicrosecond);

// Return at a random place: the general path splits the line.
void BM_ReturnAnywhere(benchmark::State& state) {
    Editor editor(document(kLines));
    std::mt19937 random(2);
    for (auto _ : state) {
        const int64_t line = std::uniform_int_distribution<int64_t>(0, editor.lines->Count() - 1)(random);
        const TextLinePtr l = editor.lines->getLine(line);
        editor.replace(l->Offset() + 1, 0, U"\n");
    }
}
BENCHMARK(BM_ReturnAnywhere)->Unit(benchmark::kMicrosecond);

// A tab at the start of every line, top to bottom (an indent of the whole text).
void BM_TabEveryLine(benchmark::State& state) {
    const std::u32string text = document(kLines);
    for (auto _ : state) {
        state.PauseTiming();
        Editor editor(text);
        state.ResumeTiming();
        for (int64_t i = 0; i < kLines; ++i) editor.replace(editor.lines->getLine(i)->Offset(), 0, U"\t");
        benchmark::DoNotOptimize(editor.lines->getLine(kLines - 1)->Offset());
    }
}
BENCHMARK(BM_TabEveryLine)->Unit(benchmark::kMillisecond);

// 50,000 lines pasted into the middle of the text.
void BM_Paste50kLines(benchmark::State& state) {
    const std::u32string text = document(kLines);
    const std::u32string pasted = document(50'000);
    for (auto _ : state) {
        state.PauseTiming();
        Editor editor(text);
        const int64_t offset = editor.lines->getLine(kLines / 2)->Offset() + 7;
        state.ResumeTiming();
        editor.replace(offset, 0, pasted);
        benchmark::DoNotOptimize(editor.lines->getLine(kLines)->Offset());
    }
}
BENCHMARK(BM_Paste50kLines)->Unit(benchmark::kMillisecond);

// 10,000 blocks of ten lines (a start line, eight inner lines, an end line).
void markBlocks(LineManager& lines) {
    const TextLine::Rule identity = std::make_shared<Scanner>();
    for (int64_t i = 0; i + 9 < lines.Count(); i += 10) {
        lines.getLine(i)->setBlockState(1, identity, false, nullptr);
        lines.getLine(i + 9)->setBlockState(0, nullptr, true, identity);
    }
}

void BM_FoldAll(benchmark::State& state) {
    Editor editor(document(kLines));
    markBlocks(*editor.lines);
    for (auto _ : state) {
        editor.lines->foldAll();
        state.PauseTiming();
        editor.lines->unfoldAll();
        state.ResumeTiming();
    }
    state.counters["hidden"] = 90'000;
}
BENCHMARK(BM_FoldAll)->Unit(benchmark::kMillisecond);

// Every row asked once, and every line's row, with 10,000 folded blocks;
// an edit in between makes the maps follow the new lines.
void BM_RowsWithFoldedBlocks(benchmark::State& state) {
    Editor editor(document(kLines));
    markBlocks(*editor.lines);
    editor.lines->foldAll();
    const int64_t rows = editor.lines->Count() - editor.lines->invisibleLines();
    for (auto _ : state) {
        state.PauseTiming();
        editor.replace(0, 0, U"\n");
        editor.replace(0, 1, U"");
        state.ResumeTiming();
        int64_t sum = 0;
        for (int64_t row = 0; row < rows; ++row) sum += editor.lines->getNumberOfLinesNeededToView(row);
        for (int64_t line = 0; line < editor.lines->Count(); ++line) {
            sum += editor.lines->getNumberOfVisibleLinesUpToLine(line);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RowsWithFoldedBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
