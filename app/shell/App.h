// App: the application object, alive for the whole process. It owns the
// seams (dialogs, alert, note player), the melody player, the one catch of
// the main thread (notify: an exception that no code caught goes to the
// last-resort dialog "Oops??"), the launch handler with the evaluator's
// self test, the application's menu handlers (New Window; Open File comes
// with script documents) and the window list (through MenuDispatch). It is
// the one part of the program that knows every kind of window; the windows
// reach it only as AppServices. The accessor instance() stays for main()
// and the application's own tests: one QApplication per process is Qt's.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/AppServices.h"
#include "app/services/MelodyPlayer.h"
#include "app/services/Services.h"
#include "app/services/WindowHold.h"

namespace vornic::app {

class CommandWindow;
class DemoWindow;
class DocumentHandOff;

class App final : public QApplication, public AppServices {
public:
    // Start-up steps 1 to 6: Qt's own set-up, the version data, the menu
    // bar, the editor's main-thread hooks and the two menu handlers.
    App(int& argc, char** argv, Services services);
    ~App() override;

    // The accessor `App`: the application object, or nullptr before it exists.
    static App* instance();

    // Start-up step 7 and the launch handler: the default document window,
    // then (at the event loop's first turn) the evaluator's self test.
    void startUp();

    // The one catch of the main thread.
    bool notify(QObject* receiver, QEvent* event) override;

    // The last-resort dialog for an exception with message and call stack;
    // returns true (handled). "Quit" takes the normal quit road.
    bool Event_UnhandledException(const QString& message, const QStringList& callStack);
    // The same for a caught exception, with the frames of where it was
    // raised as its call stack; callable from any thread (a worker's
    // exception is handed to the main thread).
    void handleException(std::exception_ptr error) override;
    // The launch handler: the expression evaluator's self test. Raises
    // XPError 41 or 42 when a case fails.
    void Event_Open();
    // File > New Window.
    bool _FileNewWIndow_Action();
    // File > Open File: the open dialog, then the document in a new window
    // (which takes the place of an untouched untitled front window). A
    // path where nothing opens is told as a launch tells it ("File not
    // opened PATH (why)"); a file that cannot be read, as "File not read".
    bool _FileOpenFile_Action();
    // A document handed over by the system (a path on the command line or
    // from a later launch): opened in a new window beside the others, as
    // a launch of that one path.
    void Event_OpenDocument(const QString& path);
    // The documents of one launch (the command line, or what a later launch
    // handed over), each as Event_OpenDocument; one that fails leaves the
    // others. The paths where nothing opens (no file there, a folder, a
    // file that cannot be read) are told in one message, each with why.
    void Event_OpenDocuments(const QStringList& paths);
    // Later launches hand their documents over through handOff: each hand-
    // over is one launch's documents. The program does not end while one
    // is being opened (its message up), and stops listening on handOff
    // once it has decided to end, so that no launch is answered that it
    // would not open.
    void openHandedOver(DocumentHandOff& handOff);

    // Plays a melody on the player thread, after those queued before it;
    // owner (a window) can drop its pending melodies.
    void Beep2(const std::string& melody, const void* owner = nullptr) override;
    void dropMelodies(const void* owner) override;
    MelodyPlayer& melodies() override { return *melodies_; }

    // The open windows, front first.
    int WindowCount() const;
    CommandWindow* Window(int index) const;

    Services& services() { return services_; }
    // The dialogs as the windows reach them: one shown on a window holds
    // that window until it returns (WindowHold).
    Dialogs& dialogs() override { return holdingDialogs_; }
    DocumentDialogs& documentDialogs() override { return *services_.documentDialogs; }
    AlertSound& alert() override { return *services_.alert; }
    UrlOpener& urlOpener() override { return *services_.urlOpener; }

    // The normal quit road: every window open when the quit begins is asked
    // to close, back first (edited ones ask to save); the program ends with
    // status 0 once all windows have closed and every page print under way
    // (running, waiting, or a closed window's) has ended, with no window
    // shown meanwhile: a print is never cut short, and the web engine is
    // never torn down under its print thread. A quit asked for again
    // meanwhile waits with the first; a window opened meanwhile keeps the
    // program going, and so does a window whose document a launch asks
    // for while the quit asks about the windows: it is not closed.
    void quitNormally();
    // Ends the event loop with status 0 (tests put a recorder here).
    std::function<void()> endProgram;
    // The event loop, as exec(). The last window closed ends it as the quit
    // does, once every page print under way has ended, unless a window has
    // opened meanwhile (Qt's own end at the last window is off). Once it
    // has ended by another road (the system's quit at a session's end),
    // the program stops listening for later launches and the event loop
    // turns on until every page print under way has ended.
    int run();

    // The default document window: the open one made at start-up, or a
    // new one.
    DemoWindow* defaultWindow();

private:
    // Both open roads after their first step; replaceUntouched: the menu's.
    // A file that a window already holds (by any path to it) brings that
    // window to the front with the refusal "C" instead. False, having said
    // nothing, when there is no plain file at path; a file that cannot be
    // read raises std::runtime_error "File not read NAME (why)", having
    // said nothing either (the caller tells it).
    bool openDocument(const QString& path, bool replaceUntouched);
    // The end of the quit road, once every page print has ended and no
    // hand-over is being opened.
    void endOncePrintsEnded();

    Services services_;
    HoldingDialogs holdingDialogs_{[this]() -> Dialogs& { return *services_.dialogs; }};
    std::unique_ptr<MelodyPlayer> melodies_;
    class DemoWindow* default_ = nullptr;
    // A quit waits for the page prints under way.
    bool endingAfterPrints_ = false;
    // Where later launches hand over, and how many of their hand-overs are
    // being opened (a message about one runs a loop); the end waits for them.
    QPointer<DocumentHandOff> handOff_;
    int handOversOpening_ = 0;
    bool endingAfterHandOvers_ = false;
    // The quit closes its windows: the last one's close is not a road of its own.
    bool quitting_ = false;
    // The windows whose documents a launch asked for while the quit walked
    // the windows: they stay open, and keep the program going.
    std::vector<QPointer<QWidget>> askedForInQuit_;
};

// The title "UntitledN.vnx" with the lowest N from 1 that no title in
// titles bears (compared exactly, byte for byte).
QString NextUntitledTitle(const QStringList& titles);

}  // namespace vornic::app
