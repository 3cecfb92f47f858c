// The worker thread of a run (see LineHandlerThread1.h). The one catch-all
// of a run lives here: an exception escaping a std::thread would end the
// program, so whatever the body lets out is carried to the window's thread.
#include "LineHandlerThread1.h"

#include <utility>

#include "base/RunControl.h"
#include "editor/support/CallbackGuard.h"

namespace vornic::app {

LineHandlerThread1::LineHandlerThread1(Handler onUpdates, Handler onFinished)
    : onUpdates_(std::move(onUpdates)), onFinished_(std::move(onFinished)) {}

LineHandlerThread1::~LineHandlerThread1() { Stop(); }

std::shared_ptr<RunReports> LineHandlerThread1::Prepare() {
    const uint64_t generation = ++generation_;
    reports_ = std::make_shared<RunReports>([this, generation] {
        QMetaObject::invokeMethod(&context_, editor::guarded([this, generation] { onUpdates_(generation); }),
                                  Qt::QueuedConnection);
    });
    return reports_;
}

void LineHandlerThread1::Start(Body body) {
    Q_ASSERT(!IsRunning() && reports_);
    stop_.store(false);
    failure_ = nullptr;
    const uint64_t generation = generation_;
    std::shared_ptr<RunReports> reports = reports_;
    worker_ = std::thread([this, generation, reports, body = std::move(body)] {
        {
            const StopFlagScope scope(stop_);
            try {
                body(*reports);
            } catch (const RunStopped&) {
                // Stopped: the window has moved on, nothing more is said.
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        if (!stop_.load())
            QMetaObject::invokeMethod(&context_, editor::guarded([this, generation] { onFinished_(generation); }),
                                      Qt::QueuedConnection);
    });
}

std::exception_ptr LineHandlerThread1::Join() {
    if (worker_.joinable()) worker_.join();
    return std::exchange(failure_, nullptr);
}

std::shared_ptr<RunReports> LineHandlerThread1::Stop(std::exception_ptr* failure) {
    if (!worker_.joinable()) return nullptr;
    stop_.store(true);
    worker_.join();
    if (failure != nullptr) *failure = std::exchange(failure_, nullptr);
    ++generation_;  // whatever the stopped run queued is stale now
    return std::exchange(reports_, nullptr);
}

}  // namespace vornic::app
