// The editor control's editing core at scale, over a 100,000-line script
// (about 3 MB) with the built-in definition: from assigning Text to
// HighlightingComplete on the hand-cranked event loop (with the time to the
// first screen coloured and the longest slice), 10,000 Find calls stepping
// down the text, 10,000 Replace calls down the text in one undo group and
// their one Undo, typing 1,000 characters at the top and at the end, and a
// bracket partner 1 MB away. Run by hand:
// ./build/bench/editor_control_edit_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "editor/control/CodeEditor.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/RecordingPicture.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"

namespace {

using namespace vornic::editor;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The control with the members a benchmark drives in reach.
class BenchEditor : public CodeEditor {
public:
    BenchEditor() : CodeEditor(nullptr) {}
    using CodeEditor::lines;
    using CodeEditor::NextBlockChar;
    using CodeEditor::PreviousBlockChar;
    using CodeEditor::CurrentEventID;
};

std::string script() {
    const std::string shapes[] = {
        "program report_%\n",
        "\trelation sales%\n",
        "\tselect amount > 100.5 and region = \"north east\" // the big ones %\n",
        "\textend total% = qty * price + 0.25\n",
        "\tif count > 42 then\n",
        "\t\techo \"Rows: \" & count & \" found in %\"\n",
        "' a line of output text for run %\n",
        "\tjoin natural customers% // match on id\n",
        "\tend if\n",
        "\tproject id, name, amount%, &hFF, 3.5e-2\n",
        "end program\n",
    };
    std::string text;
    for (int i = 0; i < 100'000; ++i) {
        std::string line = shapes[static_cast<size_t>(i) % std::size(shapes)];
        const size_t mark = line.find('%');
        if (mark != std::string::npos) line.replace(mark, 1, std::to_string(i));
        text += line;
    }
    return text;
}

const std::string& theScript() {
    static const std::string text = script();
    return text;
}

struct Setup {
    Setup() {
        EditorGlobals::resetForTests();
        loop.install();
        EditorGlobals::setPictureFactory(std::make_shared<RecordingPictureFactory>());
        definition = std::make_shared<HighlightDefinition>();
        definition->LoadFromXml(builtinHighlightDefinition());
    }
    ~Setup() { EditorGlobals::resetForTests(); }
    std::shared_ptr<BenchEditor> editor() {
        auto e = std::make_shared<BenchEditor>();
        e->setSize(800, 600);
        e->setIgnoreRepaint(false);
        e->setSyntaxDefinition(definition);
        return e;
    }
    ManualEventLoop loop;
    std::shared_ptr<HighlightDefinition> definition;
};

// The first run of a program also compiles the definition's patterns; it
// is reported apart ("cold"), the later runs as "warm" (their worst). A
// slice is timed on the wall clock and on the thread's CPU clock: on a busy
// machine the difference is time the thread waited for a processor.
void BM_TextToHighlightingComplete(benchmark::State& state) {
    Setup setup;
    double coldScreen = 0, coldSlice = 0, coldCpu = 0, warmScreen = 0, warmSlice = 0, warmCpu = 0, turns = 0;
    bool cold = true;
    for (auto _ : state) {
        auto e = setup.editor();
        bool complete = false;
        e->Events.HighlightingComplete = [&] { complete = true; };
        double firstScreen = 0, longestTurn = 0;
        const std::string& text = theScript();
        const auto start = Clock::now();
        e->setText(text);
        const int64_t screen = e->MaxVisibleLines();
        bool screenDone = false;

        double longestCpu = 0;
        while (!complete) {
            const auto turn = Clock::now();
            timespec c0{}, c1{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
            setup.loop.turn();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
            const double cpu = (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6;
            longestTurn = std::max(longestTurn, msSince(turn));
            longestCpu = std::max(longestCpu, cpu);
            ++turns;
            if (!screenDone && e->lines()->getLine(screen - 1)->coloured) {
                bool all = true;
                for (int64_t i = 0; i < screen && all; ++i) all = e->lines()->getLine(i)->coloured;
                if (all) {
                    screenDone = true;
                    firstScreen = msSince(start);
                }
            }
        }
        if (cold) {
            coldScreen = firstScreen;
            coldSlice = longestTurn;
            coldCpu = longestCpu;
            cold = false;
        } else {
            warmScreen = std::max(warmScreen, firstScreen);
            warmSlice = std::max(warmSlice, longestTurn);
            warmCpu = std::max(warmCpu, longestCpu);
        }
        e->Event_Close();
    }
    state.counters["cold_first_screen_ms"] = coldScreen;
    state.counters["cold_longest_slice_ms"] = coldSlice;
    state.counters["cold_longest_slice_cpu_ms"] = coldCpu;
    state.counters["first_screen_ms"] = warmScreen;
    state.counters["longest_slice_ms"] = warmSlice;
    state.counters["longest_slice_cpu_ms"] = warmCpu;
    state.counters["slices"] = benchmark::Counter(turns, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TextToHighlightingComplete)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_Find10000(benchmark::State& state) {
    Setup setup;
    auto e = setup.editor();
    e->setText(theScript());
    setup.loop.runUntilIdle();
    int64_t found = 0;
    for (auto _ : state) {
        e->setSelStart(0);
        for (int i = 0; i < 10'000; ++i) found += e->Find("AMOUNT", true, true, false, -1) >= 0;
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
    e->Event_Close();
}
BENCHMARK(BM_Find10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindNothing(benchmark::State& state) {
    Setup setup;
    auto e = setup.editor();
    e->setText(theScript());
    setup.loop.runUntilIdle();
    for (auto _ : state) benchmark::DoNotOptimize(e->Find("no such text", false, false, false, 0));
    e->Event_Close();
}
BENCHMARK(BM_FindNothing)->Unit(benchmark::kMillisecond)->UseRealTime();

// Replace All as the find window makes it: find, replace, on from the end
// of the replacement, all in one undo group; then the group's one Undo.
void BM_Replace10000AndUndo(benchmark::State& state) {
    Setup setup;
    double replaceMs = 0, undoMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto e = setup.editor();
        e->setText(theScript());
        setup.loop.runUntilIdle();
        state.ResumeTiming();
        const auto start = Clock::now();
        const int64_t group = EditorGlobals::NewUndoEventID();
        int64_t at = 0;
        for (int i = 0; i < 10'000; ++i) {
            at = e->Find("amount", false, false, false, at);
            if (at < 0) break;
            e->private_replace(at, 6, std::string_view("total_amount"), true, group, false, false);
            at += 12;
        }
        replaceMs += msSince(start);
        const auto undo = Clock::now();
        e->Undo();
        undoMs += msSince(undo);
        state.PauseTiming();
        if (e->TextLength() != static_cast<int64_t>(theScript().size())) state.SkipWithError("undo did not restore");
        e->Event_Close();
        setup.loop.runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["replace_ms"] = benchmark::Counter(replaceMs, benchmark::Counter::kAvgIterations);
    state.counters["undo_ms"] = benchmark::Counter(undoMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Replace10000AndUndo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Typing: 1,000 characters one at a time, as the key handler inserts them,
// at the top of the text (every line behind moves) and at its end.
void BM_Typing1000(benchmark::State& state) {
    Setup setup;
    auto e = setup.editor();
    e->setText(theScript());
    setup.loop.runUntilIdle();
    const bool atTop = state.range(0) == 0;
    for (auto _ : state) {
        int64_t at = atTop ? 0 : e->TextLength();
        e->CurrentEventID = EditorGlobals::NewUndoEventID();
        for (int i = 0; i < 1000; ++i) {
            e->Insert(at, std::string_view(i % 40 == 39 ? "\n" : "x"));
            ++at;
            if (i % 50 == 0) setup.loop.turn();  // a highlighter slice now and then
        }
        state.PauseTiming();
        e->Undo();
        setup.loop.runUntilIdle();
        state.ResumeTiming();
    }
    e->Event_Close();
}
BENCHMARK(BM_Typing1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BracketPartnerOneMegabyteAway(benchmark::State& state) {
    Setup setup;
    auto e = setup.editor();
    e->setText("(" + std::string(1 << 20, 'x') + "[]{}" + ")");
    setup.loop.runUntilIdle();
    e->Insert(1 << 19, "y");  // the gap now lies in the middle
    const int64_t close = e->TextLength() - 1;
    std::string partner;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e->NextBlockChar("(", 0, partner));
        benchmark::DoNotOptimize(e->PreviousBlockChar(")", close, partner));
    }
    if (e->NextBlockChar("(", 0, partner) != close) state.SkipWithError("wrong partner");
    e->Event_Close();
}
BENCHMARK(BM_BracketPartnerOneMegabyteAway)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
