// The thread control of a document window: one worker thread per run, its
// stop flag, and the run's reports (RunReports: the queue of UI updates,
// starttime and lh). The worker never touches a widget; everything it hands
// to the window goes through one queued call to the window's thread, tagged
// with the run's generation, so nothing of a stopped run is ever handled.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include <QObject>

#include "interpreter/RunReports.h"

namespace vornic::app {

class LineHandlerThread1 {
public:
    // The run body; it runs on the worker with the run's stop flag installed.
    // RunStopped ends it silently; any other exception is kept for Join.
    using Body = std::function<void(RunReports&)>;
    // Called on the window's thread with the run's generation.
    using Handler = std::function<void(uint64_t generation)>;

    // onUpdates: updates are waiting in the current run's queue.
    // onFinished: the body has returned (or failed); call Join.
    LineHandlerThread1(Handler onUpdates, Handler onFinished);
    // Stops a run still going and waits for its worker.
    ~LineHandlerThread1();
    LineHandlerThread1(const LineHandlerThread1&) = delete;
    LineHandlerThread1& operator=(const LineHandlerThread1&) = delete;

    // Makes the next run's reports (its wake-up queued to the window's
    // thread); the window fills lh and starttime before Start.
    std::shared_ptr<RunReports> Prepare();
    // Starts body on a new worker with the reports of Prepare.
    void Start(Body body);
    // From Start until the run is joined (Join after onFinished, or Stop).
    bool IsRunning() const { return worker_.joinable(); }
    // The generation of the current run; handlers of another one are stale.
    uint64_t generation() const { return generation_; }
    // The reports of the latest run (also after it ended); null before the
    // first run and after Stop.
    RunReports* reports() const { return reports_.get(); }

    // After onFinished: waits for the worker (it is ending) and gives what
    // escaped the body, if anything.
    std::exception_ptr Join();
    // Sets the stop flag and waits for the worker, which leaves at its next
    // yield. The run's reports are dropped with whatever is queued in them;
    // they are returned so the caller can still read the stopped lh.
    // Returns null when no run was going.
    std::shared_ptr<RunReports> Stop(std::exception_ptr* failure = nullptr);

private:
    QObject context_;  // queued calls die with it
    Handler onUpdates_;
    Handler onFinished_;
    std::shared_ptr<RunReports> reports_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    std::exception_ptr failure_;
    uint64_t generation_ = 0;
};

}  // namespace vornic::app
