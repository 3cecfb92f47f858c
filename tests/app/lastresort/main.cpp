// The test program of the last-resort dialog on a small screen and of the
// road to it from the start: offscreen on one screen of 1024 x 600. Each
// test makes its own App (LastResortTest.cpp).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "LastResortSupport.h"

int main(int argc, char** argv) {
    using vornic::app::testing::kSmallScreen;
    ::testing::InitGoogleTest(&argc, argv);
    // Qt's offscreen platform takes its screens from a file.
    QTemporaryDir dir;
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    const QByteArray screens = "{ \"screens\": [ { \"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": " +
                               QByteArray::number(kSmallScreen.width()) +
                               ", \"height\": " + QByteArray::number(kSmallScreen.height()) +
                               ", \"logicalDpi\": 96 } ] }";
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(screens) != screens.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(config));
        return 2;
    }
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    return RUN_ALL_TESTS();
}
