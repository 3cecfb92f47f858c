// Speed of the file commands end to end: a script that reads a CSV file of
// a million lines, and one that writes such a relation back, each run
// through LineHandler set up as the harness sets it up (script folder, read
// cache, host). The write figure is measured with the read served from a
// warm cache, so it is the write alone. A last pair runs the harness
// program itself on the two scripts, process start included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "interpreter/LineHandler.h"

namespace {

namespace fs = std::filesystem;

class QuietHost : public vornic::LineHandlerThread {
public:
    void Progress(int64_t) override {}
    void RelationProgress(int64_t) override {}
    void Beep(const std::string&) override {}
    void Sleep(int64_t) override {}
};

// A folder holding big.csv: a header and lines of five columns, of which
// two are quoted texts, as a typical export.
// Removes the benchmark's folder when the program ends.
struct FolderCleanup {
    fs::path path;
    ~FolderCleanup() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

const fs::path& folder(int64_t lines) {
    static FolderCleanup cleanup;
    static fs::path path;
    static int64_t made = 0;
    if (made == lines) return path;
    path = fs::temp_directory_path() / ("vornic-files-bench-" + std::to_string(::getpid()));
    fs::create_directories(path);
    cleanup.path = path;
    std::string csv = "id,name,qty,price,city\n";
    csv.reserve(static_cast<size_t>(lines) * 40);
    static const char* const cities[] = {"Basel", "Lyon", "Porto", "Graz", "Turku"};
    for (int64_t i = 1; i <= lines; ++i) {
        csv += std::to_string(i);
        csv += ",\"item ";
        csv += std::to_string(i % 977);
        csv += "\",";
        csv += std::to_string(i % 50);
        csv += ",";
        csv += std::to_string(i % 1000) + "." + std::to_string(i % 100);
        csv += ",\"";
        csv += cities[i % 5];
        csv += "\"\n";
    }
    std::ofstream(path / "big.csv", std::ios::binary) << csv;
    std::ofstream(path / "read.vnx") << "read \"big.csv\"\n";
    std::ofstream(path / "write.vnx") << "read \"big.csv\"\nwrite \"out.csv\"\n";
    made = lines;
    return path;
}

void setUp(vornic::LineHandler& lh, QuietHost& host, const fs::path& dir) {
    lh.currentpath = dir.string() + "/";
    lh.mythread = &host;
}

void BM_ReadCsv(benchmark::State& state) {
    const fs::path& dir = folder(state.range(0));
    QuietHost host;
    for (auto _ : state) {
        vornic::LineHandler lh("HTML");
        setUp(lh, host, dir);
        lh.readcache = std::make_shared<vornic::ReadCache>();  // a cold cache every time
        lh.Run("read \"big.csv\"");
        if (lh.stack.size() != 1 || lh.stack.back().Cardinality() != state.range(0)) {
            state.SkipWithError(lh.Result.c_str());
            break;
        }
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadCsv)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteCsv(benchmark::State& state) {
    const fs::path& dir = folder(state.range(0));
    QuietHost host;
    auto cache = std::make_shared<vornic::ReadCache>();
    {
        vornic::LineHandler warm("HTML");
        setUp(warm, host, dir);
        warm.readcache = cache;
        warm.Run("read \"big.csv\"");
    }
    for (auto _ : state) {
        vornic::LineHandler lh("HTML");
        setUp(lh, host, dir);
        lh.readcache = cache;
        lh.Run("read \"big.csv\"\nwrite \"out.csv\"");
        if (!lh.Result.empty()) {
            state.SkipWithError(lh.Result.c_str());
            break;
        }
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteCsv)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VORNIC_RUN_PATH
// The harness program on a script: process start, script read, run, output.
void runHarness(benchmark::State& state, const char* script) {
    const fs::path& dir = folder(state.range(0));
    const std::string command = std::string(VORNIC_RUN_PATH) + " '" + (dir / script).string() + "' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the harness failed");
            break;
        }
    }
}
void BM_HarnessRead(benchmark::State& state) { runHarness(state, "read.vnx"); }
void BM_HarnessReadAndWrite(benchmark::State& state) { runHarness(state, "write.vnx"); }
BENCHMARK(BM_HarnessRead)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HarnessReadAndWrite)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
