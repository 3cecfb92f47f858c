// The program: the document file types, the application object with the
// real dialogs, beep and note player, the hand-over of the documents on the
// command line to a program already running, its start-up (menu bar,
// default window, self test), the documents given, and the event loop
// (which ends only once the page prints under way have ended).
#include <QStringList>
#include <cstdio>
#include <optional>

#include "ProgramEnd.h"
#include "app/documents/DocumentHandOff.h"
#include "app/documents/FileTypes1.h"
#include "app/run/ResultView.h"
#include "app/shell/App.h"
#include "base/FileSizeLimit.h"

int main(int argc, char** argv) {
    using namespace vornic::app;
    // Past a file-size limit a save, an export or a print fails and says
    // so, instead of the program ending with every window.
    vornic::IgnoreFileSizeSignal();
    // The result view's engine settles its process before the application exists.
    ResultView::prepareProcess();
    FileTypes1::_Initialize();
    // The toolkit's runtime folder in a folder the user named, never one it
    // would make at the root.
    QString noRuntime;
    const QString runtime = DocumentHandOff::GiveToolkitARuntimeFolder(noRuntime);
    if (!runtime.isEmpty())
        std::fprintf(stderr,
                     "vornic: no runtime folder of the user's alone and no temporary folder: runtime files go to %s\n",
                     qPrintable(runtime));
    if (!noRuntime.isEmpty()) std::fprintf(stderr, "vornic: %s\n", qPrintable(noRuntime));
    // A display that cannot be reached is said in one line; one that goes
    // at any moment from here on ends the program at once with status 1,
    // saying so in one line (ProgramEnd.cpp).
    WatchDisplay();
    std::optional<DisplayStart> displayStart(std::in_place);
    App app(argc, argv, Services::real());
    displayStart.reset();
    // Qt has taken its own options out: what is left are documents.
    const QStringList paths = app.arguments().mid(1);
    DocumentHandOff handOff;
    switch (handOff.HandOffOrListen(paths)) {
        case DocumentHandOff::Launch::HandedOver:
            return 0;  // the running program opens them
        case DocumentHandOff::Launch::NotAnswered:
            // A program holds the place and does not answer: a second one
            // would share the socket with it, so this launch only says so.
            std::fprintf(stderr, "vornic: the running program did not answer; nothing opened\n");
            return 1;
        case DocumentHandOff::Launch::Running:
            // Another user could reach the socket's place, or it cannot be
            // made: later launches cannot find this program, and run too,
            // until the program finds its place usable again and listens.
            if (!handOff.AloneBecause().isEmpty())
                std::fprintf(stderr,
                             "vornic: %s; until that changes, later launches do not hand their documents to this "
                             "program\n",
                             qPrintable(handOff.AloneBecause()));
            break;
    }
    // Each launch's documents on their own, the command line's too (no
    // event loop runs yet to catch for them): one that fails to open leaves
    // the others, and those that open nothing are told once.
    app.openHandedOver(handOff);
    app.startUp();
    app.Event_OpenDocuments(paths);
    return app.run();
}
