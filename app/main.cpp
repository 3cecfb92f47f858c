// The program: the application object with the real dialogs, beep and
// note player, its start-up (menu bar, default window, self test), and
// the event loop.
#include "app/shell/App.h"

int main(int argc, char** argv) {
    // The result view's engine shares its OpenGL contexts; asked before
    // the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    vornic::app::App app(argc, argv, vornic::app::Services::real());
    app.startUp();
    return app.exec();
}
