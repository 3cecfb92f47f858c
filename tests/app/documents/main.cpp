// The document tests' main: a QApplication on the offscreen platform (also when
// the test list is gathered, where CTest's environment is not set yet). With
// the hand-off program's flag it is that program instead (HandOffProgram.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include "HandOffProgram.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], vornic::app::testing::kHandOffProgramFlag) == 0)
        return vornic::app::testing::runHandOffProgram(QString::fromLocal8Bit(argv[2]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
