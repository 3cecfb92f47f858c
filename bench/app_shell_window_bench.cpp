// The document window's Save of a large script: 100,000 lines (about 5 MB)
// written through the window's Savedocument, the editor's Save with its
// atomic write, the title, the edited flag and the undo reset. Google
// Benchmark, offscreen: ./build/bench/app_shell_window_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>

#include "app/shell/App.h"
#include "app/window/DemoWindow.h"

namespace {

using namespace vornic::app;

std::string bigScript() {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "extend amount_" + std::to_string(i) + " = qty * price + " + std::to_string(i) + "  // line\n";
    }
    return text;
}

void BM_SaveOf100kLines(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vornic-save-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto* w = new DemoWindow();
    const std::string text = bigScript();
    w->TestField().setText(text);
    w->file = dir / "big.vnx";
    for (auto _ : state) {
        state.PauseTiming();
        w->TestField().setSelStart(0);
        w->TestField().setSelLength(0);
        w->TestField().setSelText(" ");  // something to save
        state.ResumeTiming();
        const bool nothingSaved = w->Savedocument(w->Title(), false);
        benchmark::DoNotOptimize(nothingSaved);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    w->TestField().ResetUndo();
    delete w;
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveOf100kLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Services services = Services::real();
    App app(argc, argv, std::move(services));
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
