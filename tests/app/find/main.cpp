// The find tests' main: a QApplication on the offscreen platform; the
// shared menu bar and its dispatch, which the find window joins, go before
// the application.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/services/MenuBar1.h"
#include "app/services/MenuDispatch.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    vornic::app::MenuDispatch::resetForTests();
    vornic::app::MenuBar1::resetForTests();
    return result;
}
