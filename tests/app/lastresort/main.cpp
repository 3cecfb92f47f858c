// The test program of the last-resort dialog on a small screen and of the
// road to it from the start: offscreen on two screens, a large primary one
// and one of 1024 x 600 beside it. Each test makes its own App
// (LastResortTest.cpp).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <cstdio>

#include "LastResortSupport.h"

namespace {

QByteArray screenEntry(const char* name, const QRect& area) {
    return QByteArray("{ \"name\": \"") + name + "\", \"x\": " + QByteArray::number(area.x()) +
           ", \"y\": " + QByteArray::number(area.y()) + ", \"width\": " + QByteArray::number(area.width()) +
           ", \"height\": " + QByteArray::number(area.height()) + ", \"logicalDpi\": 96 }";
}

}  // namespace

int main(int argc, char** argv) {
    using vornic::app::testing::kLargeScreen;
    using vornic::app::testing::kSmallScreen;
    ::testing::InitGoogleTest(&argc, argv);
    // Qt's offscreen platform takes its screens from a file; the first is
    // the primary one.
    QTemporaryDir dir;
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    const QByteArray screens = "{ \"screens\": [ " + screenEntry("large", kLargeScreen) + ", " +
                               screenEntry("small", kSmallScreen) + " ] }";
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(screens) != screens.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(config));
        return 2;
    }
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    return RUN_ALL_TESTS();
}
