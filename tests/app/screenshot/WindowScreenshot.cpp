// A picture of a document window for a person to look at: the program's
// default window with a script typed in key by key (or a script file
// opened as the program opens the files given to it), run, and its
// result shown, taken from the screen (under
// Xvfb: tests/app/screenshot/window_screenshot.sh).
// Usage: app_window_screenshot OUT.png [SCRIPT.vnx]
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/run/ResultView.h"
#include "app/shell/App.h"
#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"

int main(int argc, char** argv) {
    using namespace vornic::app;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [SCRIPT.vnx]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString script = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    ResultView::prepareProcess();  // as the program does
    App app(argc, argv, Services::real());
    app.startUp();
    DemoWindow* w = app.defaultWindow();
    if (!script.isEmpty()) {
        // The road of a document handed over by the system: a new window
        // in front, bound to the file.
        app.Event_OpenDocument(script);
        w = dynamic_cast<DemoWindow*>(app.Window(0));
        if (!w || w->Title() == "Untitled1.vnx") {
            std::fprintf(stderr, "cannot open %s\n", argv[2]);
            return 2;
        }
    } else {
        // Typed as a person would, through the editor's key handling.
        QTimer::singleShot(200, [w] {
            QTest::keyClicks(w->TestFieldWidget(), "' == Typed into the window ==\r");
            QTest::keyClicks(w->TestFieldWidget(), "relation fruit, price\rinsert \"apple\", 3\r");
            QTest::keyClicks(w->TestFieldWidget(), "insert \"pear\", 5\rprint\r");
        });
    }
    // Run once the window is up; take the picture once the page has been
    // shown for a moment.
    QTimer::singleShot(500, [] { MenuDispatch::instance().choose("ProgramRun", 0); });
    int result = 1;
    QTimer::singleShot(4000, [&] {
        QPixmap picture = w->screen()->grabWindow(w->winId());
        result = picture.save(out) ? 0 : 1;
        std::fprintf(stderr, "%s %dx%d\n", result == 0 ? "saved" : "could not save", picture.width(), picture.height());
        w->TestField().ResetUndo();  // nothing to ask about on the way out
        QApplication::exit(result);
    });
    app.exec();
    return result;
}
