// vornic-stop-probe: how long a run takes to end once its stop is requested.
// Runs a script once to learn its length T, then runs it again several times
// on a worker thread and sets the stop flag at 5%, 15%, ... 95% of T (inside
// the reading, the operators and the writing), timing from the request to
// the moment the run has returned. Prints one line per stop and the longest.
// Part of the end-to-end benchmark (bench/e2e/run.sh); exits 1 when a stop took longer than 100 ms.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/RunControl.h"
#include "interpreter/LineHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

class QuietHost : public vornic::LineHandlerThread {
public:
    void Progress(int64_t) override {}
    void RelationProgress(int64_t) override {}
    void Beep(const std::string&) override {}
    void Sleep(int64_t) override {}
};

struct Outcome {
    bool stopped = false;
    double runMs = 0;       // from the start to the return of the run
    double latencyMs = 0;   // from the stop request to the return
};

// Runs code from folder on a thread; requests a stop after stopAfterMs
// (never when negative).
Outcome runOnce(const std::string& code, const std::string& folder, double stopAfterMs) {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    Outcome out;
    Clock::time_point requested{};
    const Clock::time_point start = Clock::now();
    Clock::time_point finished{};
    std::thread worker([&] {
        QuietHost host;
        vornic::LineHandler lh("HTML");
        lh.currentpath = folder;
        lh.readcache = std::make_shared<vornic::ReadCache>();
        lh.mythread = &host;
        vornic::StopFlagScope scope(stop);
        try {
            lh.Run(code);
        } catch (const vornic::RunStopped&) {
            out.stopped = true;
        }
        finished = Clock::now();
        done.store(true);
        // The relations are freed here, after the time is taken: a stopped
        // run has ended once control is back, the memory goes afterwards.
    });
    if (stopAfterMs >= 0) {
        const Clock::time_point at = start + std::chrono::microseconds(static_cast<int64_t>(stopAfterMs * 1000));
        while (!done.load() && Clock::now() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
        requested = Clock::now();
        stop.store(true);
    }
    worker.join();
    out.runMs = std::chrono::duration<double, std::milli>(finished - start).count();
    if (out.stopped) out.latencyMs = std::chrono::duration<double, std::milli>(finished - requested).count();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vornic-stop-probe SCRIPT.vnx\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path script = fs::canonical(argv[1]);
    std::ifstream in(script, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string code = std::move(text).str();
    const std::string folder = script.parent_path().string() + "/";

    const Outcome full = runOnce(code, folder, -1);
    std::printf("stop probe: whole run %.0f ms\n", full.runMs);
    double worst = 0;
    for (int tenth = 0; tenth < 10; ++tenth) {
        const double at = full.runMs * (tenth + 0.5) / 10.0;
        const Outcome o = runOnce(code, folder, at);
        if (o.stopped) {
            std::printf("  stop at %6.0f ms: ended %.1f ms later\n", at, o.latencyMs);
            if (o.latencyMs > worst) worst = o.latencyMs;
        } else {
            std::printf("  stop at %6.0f ms: the run had finished (%.0f ms)\n", at, o.runMs);
        }
    }
    std::printf("stop probe: longest %.1f ms (limit 100 ms)\n", worst);
    return worst <= 100.0 ? 0 : 1;
}
