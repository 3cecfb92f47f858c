// A picture of the last-resort dialog for a person to look at: an error
// with a call stack of sixty frames, the whole screen taken (under Xvfb:
// tests/app/screenshot/lastresort_screenshot.sh), so that where the dialog
// lies on the screen shows too.
// Usage: app_lastresort_screenshot OUT.png [FRAMES]
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/services/LastResortDialog.h"

int main(int argc, char** argv) {
    using namespace vornic::app;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [FRAMES]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 60;
    QStringList frames;
    for (int i = 0; i < count; ++i) {
        frames << QString("vornic::app::DemoWindow::someStepOfTheRun%1(int, QString const&) at app/window/DemoWindow.cpp:%2")
                      .arg(i)
                      .arg(100 + i);
    }
    LastResortDialog dialog("The printer could not be started.", frames);
    int result = 1;
    QTimer::singleShot(500, [&] {
        QScreen* screen = dialog.screen();
        const QPixmap picture = screen->grabWindow(0);
        result = picture.save(out) ? 0 : 1;
        const QRect at = dialog.frameGeometry();
        std::fprintf(stderr, "%s %dx%d; the dialog %dx%d at %d,%d on %dx%d available\n",
                     result == 0 ? "saved" : "could not save", picture.width(), picture.height(), at.width(),
                     at.height(), at.x(), at.y(), screen->availableGeometry().width(),
                     screen->availableGeometry().height());
        dialog.reject();
    });
    dialog.exec();
    return result;
}
