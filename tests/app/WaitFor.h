// Waiting in tests for what a worker thread or the web engine does: the
// event loop turns (queued calls, timers, the engine's replies) until the
// condition holds. The ceiling only ends a wait that would never end (see
// tests/base/HangCeiling.h); no test depends on how long a wait takes.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <functional>

#include "../base/HangCeiling.h"

namespace vornic::app::testing {

using testsupport::kHangCeilingMs;

// True once done() holds; false when ms milliseconds pass first.
inline bool waitFor(const std::function<bool()>& done, int ms = kHangCeilingMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Delivers every event posted so far to this thread (queued calls of
// workers that have been joined, deferred deletions): what they do has
// happened when this returns, with no waiting.
inline void deliverPosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace vornic::app::testing
