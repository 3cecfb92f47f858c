// What the run benchmarks share: the settings made before their application
// starts, as the run tests do (the offscreen platform unless one is chosen,
// a private runtime folder for the web engine when none is set, and the
// process settings the program makes before its application), and a wait
// that keeps the event loop turning.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <functional>

#include "app/run/ResultView.h"

namespace vornic::app {

inline void prepareBenchProcess() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/vornic-runtime-" + QByteArray::number(geteuid());
        QDir().mkpath(QString::fromLocal8Bit(dir));
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    ResultView::prepareProcess();
}

// True once done() holds; false when ms milliseconds pass first.
inline bool waitFor(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

}  // namespace vornic::app
