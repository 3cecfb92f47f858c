// Running a command-line tool from a test (the PDF tools that read back
// what was printed) and reading what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "../base/HangCeiling.h"

namespace vornic::app::testing {

// The standard output of tool (a name on the PATH or a path) run with
// args; empty when there is no such tool. A run that does not finish
// fails the test (past the hang ceiling).
inline QString toolOutput(const QString& tool, const QStringList& args) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return {};
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(testsupport::kHangCeilingMs)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace vornic::app::testing
