// vornic-stop-probe: how long a run takes to end once its stop is requested.
//
// vornic-stop-probe SCRIPT.vnx
//   Runs a script twice to learn its length T (the shorter run), then runs it
//   again on a worker thread for each of 5%, 15%, ... 95% of T, sets the stop
//   flag then (inside the reading, the operators, the freeing and the
//   writing) and times from the request to the moment the run has returned.
//   On a shared machine a run's length varies: a run that ended before its
//   stop is tried again (twice at most) at the same fraction of the length
//   that run took. Prints one line per stop with the script line that ran,
//   and the longest.
//
// vornic-stop-probe --lines [MIN_MS [POINTS]] SCRIPT.vnx
//   Places the stops by statement instead: a statement with a small share of
//   the run gets no point among ten spread over the whole of it. A first run
//   notes when each line starts (the run reports its line as it goes), then
//   every line that takes longer than MIN_MS (20 unless given) is stopped
//   at 10%, 50% and 90% of its span, and the last such line at 99% too, each in a
//   fresh run, timed from the moment that line is reported. Here a stop has
//   ended once the run has returned AND its handler and read cache are gone
//   (a stop near the end meets the freeing of everything the run built). A
//   stop requested after the run had ended is shown as such and tried again
//   (twice at most) at the same fraction of the shortest span seen; it
//   never counts as a pass. Prints per line its longest stop. POINTS other than 3
//   spreads that many points evenly over each line instead (to hunt a slow
//   stretch).
//
// Every stop shows how much of its time the run's thread was working: on a
// loaded machine the rest is time spent waiting for a processor. By line it
// also shows that time itself (from the scheduler's statistics) and what is
// left, time the thread was blocked (on a disk, in the kernel, on a lock).
// Part of the end-to-end benchmark (bench/e2e/run.sh); exits 1 when a stop
// took longer than 100 ms (or, by line, when a line got no stop inside it).
#include <pthread.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/RunControl.h"
#include "interpreter/LineHandler.h"
#include "relation/RowFreer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLimitMs = 100.0;

// The script line the run reported last (-1 before the first), and when
// (microseconds since the run's start).
std::atomic<int64_t> gLine{-1};
std::atomic<int64_t> gLineAtUs{0};
Clock::time_point gRunStart;

// Every report of the current run, in order: (line, ms since the start).
std::mutex gReportsMutex;
std::vector<std::pair<int64_t, double>> gReports;

class QuietHost : public vornic::LineHandlerThread {
public:
    void Progress(int64_t line) override {
        const auto sinceStart = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - gRunStart).count();
        {
            const std::lock_guard<std::mutex> lock(gReportsMutex);
            gReports.emplace_back(line, static_cast<double>(sinceStart) / 1000.0);
        }
        gLineAtUs.store(sinceStart);
        gLine.store(line);
    }
    void RelationProgress(int64_t) override {}
    void Beep(const std::string&) override {}
    void Sleep(int64_t) override {}
};

double threadCpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Nanoseconds the thread has waited on a run queue (ready, no processor
// free), from the scheduler's statistics; -1 where there are none.
double queuedMs(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double run = 0, queued = -1e6;
    if (!(in >> run >> queued)) return -1;
    return queued / 1e6;
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// When to request the stop: never, at a time from the start, or a time
// after a line was first reported (line -1: after the start).
struct StopPlan {
    enum Kind { kNever, kFromStart, kIntoLine } kind = kNever;
    double ms = 0;
    int64_t line = -1;
};

struct Outcome {
    bool stopped = false;
    int64_t line = -1;      // the line running when the stop was requested
    double requestedMs = 0; // when the stop was requested, since the start
    double runMs = 0;       // from the start to the return of the run
    double latencyMs = 0;   // from the stop request to the return
    // CPU time the run's thread used in that span: far below the latency,
    // the thread was waiting for a processor (a loaded machine), not
    // working on without a yield.
    double latencyCpuMs = 0;
    // From the stop request (or, unstopped, the start) until the handler
    // and the read cache were destroyed, and the thread's CPU time in it.
    double teardownMs = 0;
    double teardownCpuMs = 0;
    // Of that, time the thread waited for a processor; the rest, neither
    // working nor queued, it was blocked (in the kernel, on a disk, a lock).
    double teardownQueuedMs = -1;
    std::vector<std::pair<int64_t, double>> reports;  // the run's reports
};

Outcome runOnce(const std::string& code, const std::string& folder, const StopPlan& plan) {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    gLine.store(-1);
    gLineAtUs.store(0);
    {
        const std::lock_guard<std::mutex> lock(gReportsMutex);
        gReports.clear();
    }
    Outcome out;
    Clock::time_point requested{};
    double requestedCpuMs = 0;
    gRunStart = Clock::now();
    const Clock::time_point start = gRunStart;
    Clock::time_point finished{};
    Clock::time_point tornDown{};
    double finishedCpuMs = 0;
    double tornDownCpuMs = 0;
    std::atomic<long> tid{0};
    double requestedQueuedMs = -1;
    double tornDownQueuedMs = -1;
    std::thread worker([&] {
        tid.store(static_cast<long>(::gettid()));
        QuietHost host;
        auto cache = std::make_shared<vornic::ReadCache>();
        auto lh = std::make_unique<vornic::LineHandler>("HTML");
        lh->currentpath = folder;
        lh->readcache = cache;
        lh->mythread = &host;
        {
            vornic::StopFlagScope scope(stop);
            try {
                lh->Run(code);
            } catch (const vornic::RunStopped&) {
                out.stopped = true;
            }
            finished = Clock::now();
            finishedCpuMs = threadCpuMs(CLOCK_THREAD_CPUTIME_ID);
            done.store(true);
            // Everything the run held goes now, as when a finished or
            // stopped run's handler is let go and its cache cleared.
            lh.reset();
            cache.reset();
        }
        tornDown = Clock::now();
        tornDownCpuMs = threadCpuMs(CLOCK_THREAD_CPUTIME_ID);
        tornDownQueuedMs = queuedMs(tid.load());
    });
    if (plan.kind != StopPlan::kNever) {
        const auto waitUntil = [&](Clock::time_point at) {
            while (!done.load() && Clock::now() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
        };
        if (plan.kind == StopPlan::kFromStart || plan.line < 0) {
            waitUntil(start + std::chrono::microseconds(static_cast<int64_t>(plan.ms * 1000)));
        } else {
            // Wait for the line to be reported (a later one: it was passed).
            while (!done.load() && gLine.load() < plan.line) std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (gLine.load() == plan.line) {
                waitUntil(start + std::chrono::microseconds(gLineAtUs.load() + static_cast<int64_t>(plan.ms * 1000)));
            }
        }
        requested = Clock::now();
        clockid_t workerClock;
        if (pthread_getcpuclockid(worker.native_handle(), &workerClock) == 0) {
            requestedCpuMs = threadCpuMs(workerClock);
        }
        if (tid.load() != 0) requestedQueuedMs = queuedMs(tid.load());
        out.line = gLine.load();
        out.requestedMs = msBetween(start, requested);
        stop.store(true);
    }
    worker.join();
    out.runMs = msBetween(start, finished);
    if (out.stopped) {
        out.latencyMs = msBetween(requested, finished);
        out.latencyCpuMs = finishedCpuMs - requestedCpuMs;
        out.teardownMs = msBetween(requested, tornDown);
        out.teardownCpuMs = tornDownCpuMs - requestedCpuMs;
        if (requestedQueuedMs >= 0 && tornDownQueuedMs >= 0) out.teardownQueuedMs = tornDownQueuedMs - requestedQueuedMs;
    } else {
        out.teardownMs = msBetween(finished, tornDown);
        out.teardownCpuMs = tornDownCpuMs - finishedCpuMs;
    }
    {
        const std::lock_guard<std::mutex> lock(gReportsMutex);
        out.reports = gReports;
    }
    // Rows handed to the freeing thread go before the next run starts, so
    // that run is not timed against them.
    vornic::RowFreer::Drain();
    return out;
}

// The spans of a run by the lines it reported: the first span runs from
// the start to the first report (line -1 here), the last to the return.
struct Span {
    int64_t line = -1;
    double from = 0;
    double to = 0;
    double length() const { return to - from; }
};

double blockedMs(const Outcome& o) {
    return o.teardownQueuedMs < 0 ? -1 : std::max(0.0, o.teardownMs - o.teardownCpuMs - o.teardownQueuedMs);
}

std::vector<Span> spansOf(const Outcome& o) {
    std::vector<Span> spans;
    double from = 0;
    int64_t line = -1;
    for (const auto& [reported, at] : o.reports) {
        if (reported == line) continue;  // a line may report itself again
        spans.push_back({line, from, at});
        line = reported;
        from = at;
    }
    spans.push_back({line, from, o.runMs});
    return spans;
}

const Span* spanOf(const std::vector<Span>& spans, int64_t line) {
    for (const Span& s : spans) {
        if (s.line == line) return &s;
    }
    return nullptr;
}

struct Script {
    std::string code;
    std::string folder;
    std::vector<std::string> lines;

    // The line's text; the span before the first report covers the lines
    // before it, named by the last of them that is a statement.
    std::string describe(int64_t line, int64_t firstReported) const {
        if (line >= 0 && static_cast<size_t>(line) < lines.size()) {
            return std::to_string(line + 1) + " " + lines[static_cast<size_t>(line)];
        }
        for (int64_t i = std::min<int64_t>(firstReported, static_cast<int64_t>(lines.size())) - 1; i >= 0; --i) {
            const std::string& text = lines[static_cast<size_t>(i)];
            const size_t first = text.find_first_not_of(" \t\r");
            if (first != std::string::npos && text.compare(first, 2, "//") != 0) {
                return std::to_string(i + 1) + " " + text + " (up to the first report)";
            }
        }
        return "(start)";
    }
};

int probeByTenths(const Script& s) {
    const auto lineText = [&s](int64_t line) {
        return line >= 0 && static_cast<size_t>(line) < s.lines.size() ? s.lines[static_cast<size_t>(line)]
                                                                        : std::string("(start)");
    };
    const double length = std::min(runOnce(s.code, s.folder, {}).runMs, runOnce(s.code, s.folder, {}).runMs);
    std::printf("stop probe: whole run %.0f ms\n", length);
    double worst = 0;
    int inside = 0;
    for (int tenth = 0; tenth < 10; ++tenth) {
        const double fraction = (tenth + 0.5) / 10.0;
        double at = length * fraction;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Outcome o = runOnce(s.code, s.folder, {StopPlan::kFromStart, at, -1});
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
    return worst <= kLimitMs ? 0 : 1;
}

int probeByLines(const Script& s, double minMs, int points) {
    const Outcome first = runOnce(s.code, s.folder, {});
    const Outcome second = runOnce(s.code, s.folder, {});
    const Outcome& shorter = first.runMs <= second.runMs ? first : second;
    const std::vector<Span> spans = spansOf(shorter);
    const int64_t firstReported = shorter.reports.empty() ? static_cast<int64_t>(s.lines.size()) : shorter.reports.front().first;
    std::printf("stop probe by line: whole run %.0f ms (teardown after it %.1f ms, %.1f ms working)\n", shorter.runMs,
                shorter.teardownMs, shorter.teardownCpuMs);
    for (const Span& span : spans) {
        std::printf("  line %-60s %7.0f ms .. %7.0f ms (%6.0f ms)%s\n", s.describe(span.line, firstReported).c_str(), span.from,
                    span.to, span.length(), span.length() > minMs ? "" : "  too short, no stop");
    }
    std::fflush(stdout);

    struct LineResult {
        int landed = 0;
        int missed = 0;          // requested after the run had ended
        double worstMs = 0;      // the longest stop, until torn down
        double worstCpuMs = 0;   // its working time
        double worstQueuedMs = 0;// its time waiting for a processor
        double worstReturnMs = 0;// the longest until the run returned
    };
    std::map<int64_t, LineResult> results;
    double worst = 0;
    bool allLanded = true;
    // The last line long enough gets a point at its very end too: the stop
    // then meets the freeing of what the run built.
    int64_t lastLine = -2;
    for (const Span& span : spans) {
        if (span.length() > minMs) lastLine = span.line;
    }
    for (const Span& span : spans) {
        if (span.length() <= minMs) continue;
        std::vector<double> fractions = {0.1, 0.5, 0.9};
        if (points != 3) {
            fractions.clear();
            for (int p = 0; p < points; ++p) fractions.push_back((p + 0.5) / points);
        }
        if (span.line == lastLine) fractions.push_back(0.99);
        LineResult& result = results[span.line];
        for (const double fraction : fractions) {
            double shortest = span.length();
            double into = shortest * fraction;
            for (int attempt = 0; attempt < 3; ++attempt) {
                const Outcome o = runOnce(s.code, s.folder, {StopPlan::kIntoLine, into, span.line});
                const char* retry = attempt < 2 ? ", again" : "";
                if (!o.stopped) {
                    std::printf("    line %lld at %2.0f%% (+%6.1f ms): requested after the run had ended (run %.0f ms)%s\n",
                                static_cast<long long>(span.line + 1), fraction * 100, into, o.runMs, retry);
                    ++result.missed;
                } else {
                    // A stop that landed in another line is still a stop:
                    // it counts there.
                    LineResult& where = results[o.line];
                    ++where.landed;
                    if (o.teardownMs > where.worstMs) {
                        where.worstMs = o.teardownMs;
                        where.worstCpuMs = o.teardownCpuMs;
                        where.worstQueuedMs = o.teardownQueuedMs;
                    }
                    where.worstReturnMs = std::max(where.worstReturnMs, o.latencyMs);
                    worst = std::max(worst, o.teardownMs);
                    std::printf("    line %lld at %2.0f%% (+%6.1f ms, %6.0f ms from the start): returned %6.1f ms later (%6.1f working), "
                                "torn down %6.1f ms later (%6.1f working, %6.1f waiting for a processor, %6.1f blocked)%s%s\n",
                                static_cast<long long>(span.line + 1), fraction * 100, into, o.requestedMs, o.latencyMs, o.latencyCpuMs,
                                o.teardownMs, o.teardownCpuMs, o.teardownQueuedMs, blockedMs(o), o.teardownMs > kLimitMs ? "  OVER" : "",
                                o.line == span.line ? "" : ("  (landed in line " + std::to_string(o.line + 1) + ")").c_str());
                    if (o.line == span.line) break;
                }
                std::fflush(stdout);
                // Aim again by the shortest span of the line seen so far
                // (a point near the end misses again in a run as long).
                const std::vector<Span> seen = spansOf(o);
                if (const Span* again = spanOf(seen, span.line)) shortest = std::min(shortest, again->length());
                into = shortest * fraction;
            }
        }
    }
    std::printf("stop probe by line: longest stop per line (request to torn down; limit %.0f ms)\n", kLimitMs);
    for (const Span& span : spans) {
        if (span.length() <= minMs) continue;
        const LineResult& r = results[span.line];
        if (r.landed == 0) allLanded = false;
        std::printf("  line %-60s %2d in, %d after the end: longest %6.1f ms (%6.1f working, %6.1f waiting for a processor; "
                    "returned within %6.1f ms)%s\n",
                    s.describe(span.line, firstReported).c_str(), r.landed, r.missed, r.worstMs, r.worstCpuMs, r.worstQueuedMs,
                    r.worstReturnMs,
                    r.landed == 0 ? "  NO STOP INSIDE" : (r.worstMs > kLimitMs ? "  OVER" : ""));
    }
    std::printf("stop probe by line: longest %.1f ms (limit %.0f ms)\n", worst, kLimitMs);
    return worst <= kLimitMs && allLanded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool byLines = false;
    double minMs = 20;
    int points = 3;
    std::string path;
    if (argc == 2) {
        path = argv[1];
    } else if (argc >= 3 && argc <= 5 && std::string(argv[1]) == "--lines") {
        byLines = true;
        if (argc >= 4) minMs = std::atof(argv[2]);
        if (argc == 5) points = std::max(1, std::atoi(argv[3]));
        path = argv[argc - 1];
    } else {
        std::fprintf(stderr, "usage: vornic-stop-probe [--lines [MIN_MS [POINTS]]] SCRIPT.vnx\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path script = fs::canonical(path);
    std::ifstream in(script, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Script s;
    s.code = std::move(text).str();
    s.folder = script.parent_path().string() + "/";

    // The lines of the script, to show which one a stop landed in.
    for (size_t start = 0; start <= s.code.size();) {
        const size_t end = std::min(s.code.find('\n', start), s.code.size());
        s.lines.push_back(s.code.substr(start, end - start));
        start = end + 1;
    }
    return byLines ? probeByLines(s, minMs, points) : probeByTenths(s);
}
