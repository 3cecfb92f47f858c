// Waiting in tests for what a worker thread or the web engine does: the
// event loop turns (queued calls, timers, the engine's replies) until the
// condition holds. The time limit only ends a wait that would never end;
// no test depends on how long a wait takes.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <functional>

namespace vornic::app::testing {

// True once done() holds; false when ms milliseconds pass first.
inline bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace vornic::app::testing
