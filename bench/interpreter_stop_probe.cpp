// vornic-stop-probe: how long a run takes to end once its stop is requested.
// Runs a script twice to learn its length T (the shorter run), then runs it
// again on a worker thread for each of 5%, 15%, ... 95% of T, sets the stop
// flag then (inside the reading, the operators, the freeing and the
// writing) and times from the request to the moment the run has returned.
// On a shared machine a run's length varies: a run that ended before its
// stop is tried again (twice at most) at the same fraction of the length
// that run took. Prints one line per stop with the script line that ran,
// and the longest.
// Part of the end-to-end benchmark (bench/e2e/run.sh); exits 1 when a stop took longer than 100 ms.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/RunControl.h"
#include "interpreter/LineHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

// The script line the run reported last (-1 before the first).
std::atomic<int64_t> gLine{-1};

class QuietHost : public vornic::LineHandlerThread {
public:
    void Progress(int64_t line) override { gLine.store(line); }
    void RelationProgress(int64_t) override {}
    void Beep(const std::string&) override {}
    void Sleep(int64_t) override {}
};

double threadCpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Outcome {
    bool stopped = false;
    int64_t line = -1;      // the line running when the stop was requested
    double runMs = 0;       // from the start to the return of the run
    double latencyMs = 0;   // from the stop request to the return
    // CPU time the run's thread used in that span: far below the latency,
    // the thread was waiting for a processor (a loaded machine), not
    // working on without a yield.
    double latencyCpuMs = 0;
};

// Runs code from folder on a thread; requests a stop after stopAfterMs
// (never when negative).
Outcome runOnce(const std::string& code, const std::string& folder, double stopAfterMs) {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    gLine.store(-1);
    Outcome out;
    Clock::time_point requested{};
    double requestedCpuMs = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point finished{};
    double finishedCpuMs = 0;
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
        finishedCpuMs = threadCpuMs(CLOCK_THREAD_CPUTIME_ID);
        done.store(true);
        // The relations are freed here, after the time is taken: a stopped
        // run has ended once control is back, the memory goes afterwards.
    });
    if (stopAfterMs >= 0) {
        const Clock::time_point at = start + std::chrono::microseconds(static_cast<int64_t>(stopAfterMs * 1000));
        while (!done.load() && Clock::now() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
        requested = Clock::now();
        clockid_t workerClock;
        if (pthread_getcpuclockid(worker.native_handle(), &workerClock) == 0) {
            requestedCpuMs = threadCpuMs(workerClock);
        }
        out.line = gLine.load();
        stop.store(true);
    }
    worker.join();
    out.runMs = std::chrono::duration<double, std::milli>(finished - start).count();
    if (out.stopped) {
        out.latencyMs = std::chrono::duration<double, std::milli>(finished - requested).count();
        out.latencyCpuMs = finishedCpuMs - requestedCpuMs;
    }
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

    // The lines of the script, to show which one a stop landed in.
    std::vector<std::string> lines;
    for (size_t start = 0; start <= code.size();) {
        const size_t end = std::min(code.find('\n', start), code.size());
        lines.push_back(code.substr(start, end - start));
        start = end + 1;
    }
    const auto lineText = [&lines](int64_t line) {
        return line >= 0 && static_cast<size_t>(line) < lines.size() ? lines[static_cast<size_t>(line)]
                                                                      : std::string("(start)");
    };

    const double length = std::min(runOnce(code, folder, -1).runMs, runOnce(code, folder, -1).runMs);
    std::printf("stop probe: whole run %.0f ms\n", length);
    double worst = 0;
    int inside = 0;
    for (int tenth = 0; tenth < 10; ++tenth) {
        const double fraction = (tenth + 0.5) / 10.0;
        double at = length * fraction;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Outcome o = runOnce(code, folder, at);
            if (o.stopped) {
                std::printf("  stop at %3.0f%% (%6.0f ms): ended %6.1f ms later, %6.1f ms of it working (line last reported: %lld %s)\n",
                            fraction * 100, at, o.latencyMs, o.latencyCpuMs, static_cast<long long>(o.line + 1), lineText(o.line).c_str());
                if (o.latencyMs > worst) worst = o.latencyMs;
                ++inside;
                break;
            }
            std::printf("  stop at %3.0f%% (%6.0f ms): the run had finished (%.0f ms)%s\n", fraction * 100, at,
                        o.runMs, attempt < 2 ? ", again" : "");
            at = o.runMs * fraction;
        }
        std::fflush(stdout);
    }
    std::printf("stop probe: %d of 10 stops landed inside the run\n", inside);
    std::printf("stop probe: longest %.1f ms (limit 100 ms)\n", worst);
    return worst <= 100.0 ? 0 : 1;
}
