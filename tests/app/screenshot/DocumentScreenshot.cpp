// A picture of the program for a person to look at: started as the desktop
// starts it, with a script document's path, the document opened in its
// window, run, and the window taken from the screen once the result shows
// (under Xvfb: tests/app/screenshot/document_screenshot.sh).
// Usage: app_document_screenshot OUT.png SCRIPT.vnx
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/documents/FileTypes1.h"
#include "app/run/ResultView.h"
#include "app/shell/App.h"
#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"

int main(int argc, char** argv) {
    using namespace vornic::app;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.png SCRIPT.vnx\n", argv[0]);
        return 2;
    }
    ResultView::prepareProcess();  // as the program does
    FileTypes1::_Initialize();
    App app(argc, argv, Services::real());
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString script = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[2]));
    // The program's own start-up road: the default window, then the
    // document named on the command line in a window of its own.
    app.startUp();
    app.Event_OpenDocument(script);
    auto* w = dynamic_cast<DemoWindow*>(app.Window(0));
    if (w == nullptr || w->Title() != QFileInfo(script).fileName()) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    w->resize(1180, 640);
    QTimer::singleShot(800, [] { MenuDispatch::instance().choose("ProgramRun", 0); });
    int result = 1;
    QTimer::singleShot(5000, [&] {
        QPixmap picture = w->screen()->grabWindow(w->winId());
        result = picture.save(out) ? 0 : 1;
        std::fprintf(stderr, "%s %dx%d\n", result == 0 ? "saved" : "could not save", picture.width(), picture.height());
        QApplication::exit(result);
    });
    app.exec();
    return result;
}
