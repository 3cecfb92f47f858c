// What the run benchmarks settle before their application starts, as the
// run tests do: the offscreen platform unless one is chosen, a private
// runtime folder for the web engine when none is set, and the process
// settings the program makes before its application.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QString>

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

}  // namespace vornic::app
