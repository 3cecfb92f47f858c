// A running program in a process of its own, for the hand-off tests that
// stop it: the document test program started again with
// "--hand-off-program NAME" listens under NAME and writes a line for each
// event ("listening", "arrived" for each list, "opened" and the paths for
// each hand-over), and ends when its input closes.
#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "app/documents/DocumentHandOff.h"

namespace vornic::app::testing {

inline constexpr char kHandOffProgramFlag[] = "--hand-off-program";

inline int runHandOffProgram(const QString& name) {
    DocumentHandOff running(name);
    if (!running.Listen()) return 2;
    const auto say = [](const QString& line) {
        std::puts(qPrintable(line));
        std::fflush(stdout);
    };
    QObject::connect(&running, &DocumentHandOff::HandOverArrived, [&] { say("arrived"); });
    QObject::connect(&running, &DocumentHandOff::DocumentsHandedOver,
                     [&](const QStringList& paths) { say("opened " + paths.join(' ')); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) <= 0) QCoreApplication::quit();
    });
    say("listening");
    return QCoreApplication::exec();
}

}  // namespace vornic::app::testing
