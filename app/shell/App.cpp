// The application object: start-up, the main thread's catch, the
// last-resort dialog, the quit road, New Window and the melodies.
#include "app/shell/App.h"

#include <QEventLoop>
#include <QPointer>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "app/documents/DocumentHandOff.h"
#include "app/find/CodeEditorFindTarget.h"
#include "app/find/FindWindow.h"
#include "app/run/ResultView.h"
#include "app/services/CommandWindow.h"
#include "app/services/MenuBar1.h"
#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"
#include "base/RaiseSite.h"
#include "editor/qt/QtPicture.h"
#include "editor/qt/QtTimer.h"
#include "editor/support/CallbackGuard.h"
#include "editor/support/EditorGlobals.h"
#include "editor/widget/QtInputSeams.h"
#include "expression/XPEvaluator.h"

namespace vornic::app {
namespace {

// Set first thing in the constructor, before the last-resort handler that
// reads it is installed and the melody thread that may call that handler
// starts; read on any thread that hands an exception over.
std::atomic<App*> gApp{nullptr};

}  // namespace

QString NextUntitledTitle(const QStringList& titles) {
    for (int n = 1;; ++n) {
        QString candidate = QString("Untitled%1.vnx").arg(n);
        if (!titles.contains(candidate, Qt::CaseSensitive)) return candidate;
    }
}

App::App(int& argc, char** argv, Services services) : QApplication(argc, argv), services_(std::move(services)) {
    // Version data, set once; nothing reads it back.
    setApplicationName("Vornic");
    setApplicationVersion("1.0.0b8");
    setApplicationDisplayName("Vornic");
    setOrganizationName("Vornic");
    // Before anything can hand an exception over: one from the melody
    // thread while the rest is set up is shown, not dropped.
    gApp.store(this);
    // The editor's hooks need the QApplication: its main thread, Qt timers,
    // and the last-resort dialog for exceptions its callbacks catch.
    editor::EditorGlobals::setMainThreadToCurrent();
    editor::installQtTimers();
    editor::EditorGlobals::setLastResortHandler([](std::exception_ptr error) {
        if (App* app = gApp.load()) app->handleException(error);
    });
    // The last-resort dialog shows where its error was raised.
    RecordRaiseSites(true);
    // Qt pictures, with the masked picture after a folded line's text.
    editor::installQtPictures();
    melodies_ = std::make_unique<MelodyPlayer>(services_.notePlayer, services_.melodySleeper);
    MenuBar1::instance();
    // The editor's contextual menu and enabling find the Edit items here.
    editor::QtEditMenuItems::setLookup([](const QString& name) { return MenuBar1::instance().item(name); });
    setCurrent(this);
    MenuDispatch& dispatch = MenuDispatch::instance();
    dispatch.applicationHandlers().add("FileNewWIndow", [this] { return _FileNewWIndow_Action(); });
    dispatch.applicationHandlers().add("FileOpenFile", [this] { return _FileOpenFile_Action(); });
    dispatch.quitCommand = [this] { quitNormally(); };
    // The find operations act on the editor that last had the focus; their
    // own alert, when no editor has had it, is the application's.
    FindWindow::setCurrentFocusedField(CodeEditorFindTarget::FocusedField());
    FindWindow::setAlertWithoutEditor([this] { alert().beep(); });
    // A focus change may change what the Edit items act on.
    connect(this, &QApplication::focusChanged, this,
            editor::guarded([] { MenuDispatch::instance().requestRefresh(); }));
    // The last window closed ends the program by the quit's own end, not by
    // Qt's, which would end the event loop at once: the program waits for
    // the page prints under way with its loop running, so a window opened
    // meanwhile (a later launch's document) keeps it going. Looked at a
    // turn later: a window that gives way to a document closes before the
    // document's window opens. The quit ends the program itself.
    setQuitOnLastWindowClosed(false);
    connect(this, &QGuiApplication::lastWindowClosed, this, editor::guarded([this] {
                if (quitting_) return;
                QTimer::singleShot(0, this, editor::guarded([this] {
                                       if (WindowCount() == 0) endOncePrintsEnded();
                                   }));
            }));
}

App::~App() {
    // Windows go first: they stop their runs and drop their melodies.
    auto& dispatch = MenuDispatch::instance();
    while (dispatch.windowCount() > 0) {
        CommandWindow* w = dispatch.window(0);
        dispatch.removeWindow(w);
        delete w->widget();
    }
    melodies_.reset();
    editor::EditorGlobals::setLastResortHandler({});
    RecordRaiseSites(false);
    editor::QtEditMenuItems::setLookup({});
    MenuDispatch::resetForTests();
    MenuBar1::resetForTests();
    // What the editor keeps for every control (its pictures, the message
    // queue's timer) goes with the application, while the toolkit stands:
    // nothing of the toolkit's is left for the process's end to destroy.
    editor::EditorGlobals::resetForTests();
    setCurrent(nullptr);
    gApp.store(nullptr);
}

App* App::instance() { return gApp.load(); }

void App::startUp() {
    defaultWindow();
    // The launch handler runs at the event loop's first turn; a failing
    // self test reaches "Oops??".
    QTimer::singleShot(0, this, editor::guarded([this] { Event_Open(); }));
}

DemoWindow* App::defaultWindow() {
    if (default_) return default_;
    auto* window = new DemoWindow();
    default_ = window;
    connect(window, &QObject::destroyed, this, editor::guarded([this, window] {
                if (default_ == window) default_ = nullptr;
            }));
    window->show();
    return window;
}

void App::Event_Open() {
    XPEvaluator evaluator;
    evaluator.UnitTest();
}

bool App::notify(QObject* receiver, QEvent* event) {
    // Whatever the exception's type: one that left here would unwind
    // through the event loop.
    try {
        if (event->type() == QEvent::WindowActivate && receiver->isWidgetType()) {
            MenuDispatch::instance().bringToFront(static_cast<QWidget*>(receiver));
        }
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(std::current_exception());
    }
    return false;
}

void App::handleException(std::exception_ptr error) {
    if (!error) return;
    if (QThread::currentThread() != thread()) {
        // A worker's exception: shown by the main thread.
        QMetaObject::invokeMethod(this, [this, error] { handleException(error); }, Qt::QueuedConnection);
        return;
    }
    QString message;
    QStringList callStack;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
        // Where it was raised, innermost first; empty for an exception made
        // without a throw.
        for (const std::string& frame : RaiseSiteOf(e)) callStack << QString::fromStdString(frame);
    } catch (...) {
        // Not one of ours nor the standard library's: nothing to read.
    }
    Event_UnhandledException(message, callStack);
}

bool App::Event_UnhandledException(const QString& message, const QStringList& callStack) {
    if (services_.dialogs->lastResort(message, callStack)) quitNormally();
    return true;
}

void App::quitNormally() {
    // The windows open when the quit begins, back first. A sheet's loop
    // runs while a window asks, and windows open and close in it: one that
    // closed meanwhile is passed over, and one that opened meanwhile is not
    // asked (and keeps the program going). So does one whose document a
    // launch asked for meanwhile: the launch was told it is open.
    std::vector<QPointer<QWidget>> windows;
    for (int i = WindowCount() - 1; i >= 0; --i) windows.emplace_back(Window(i)->widget());
    {
        // The last window closed here is the quit's to end, below. A quit
        // asked for again meanwhile keeps the first one's list.
        if (!quitting_) askedForInQuit_.clear();
        const QScopedValueRollback<bool> closing(quitting_, true);
        const auto askedFor = [this](const QWidget* w) {
            return std::find(askedForInQuit_.begin(), askedForInQuit_.end(), w) != askedForInQuit_.end();
        };
        for (const QPointer<QWidget>& w : windows) {
            if (!w || askedFor(w) || w->close()) continue;
            // A window asked for while its own sheet was up gave way to its
            // document; any other refused (its sheet answered "Cancel").
            const auto* document = dynamic_cast<const DemoWindow*>(w.data());
            if (!document || !document->closeGaveWayToDocument()) return;
        }
    }
    if (WindowCount() > 0) return;
    endOncePrintsEnded();
}

void App::endOncePrintsEnded() {
    if (ResultView::printsUnderWay()) {
        if (endingAfterPrints_) return;  // a second quit waits with the first
        endingAfterPrints_ = true;
        ResultView::whenPrintsEnded(this, [this] {
            endingAfterPrints_ = false;
            // A window opened meanwhile (a later launch's document) keeps
            // the program going, as one opened while the quit asked does.
            if (WindowCount() == 0) endOncePrintsEnded();
        });
        return;
    }
    if (handOversOpening_ > 0) {
        // A later launch's message is up: the end comes once it is answered.
        endingAfterHandOvers_ = true;
        return;
    }
    // Decided: launches from here on are refused, and go to the next
    // program or become it, rather than being answered and dropped.
    if (handOff_) handOff_->StopListening();
    if (handOff_ && handOff_->HandOversDue() > 0) {
        // A launch told just before the stop that its documents open here:
        // they do, and the end comes after them, as after any hand-over.
        endingAfterHandOvers_ = true;
        return;
    }
    if (endProgram) {
        endProgram();
    } else {
        exit(0);
    }
}

int App::run() {
    const int status = exec();
    if (handOff_) handOff_->StopListening();
    // Again after a quit that ends this loop too early (the system asking
    // once more): the loop that was waited for is gone, and its call with it.
    while (ResultView::printsUnderWay()) {
        QEventLoop loop;
        ResultView::whenPrintsEnded(&loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    return status;
}

bool App::_FileNewWIndow_Action() {
    auto* window = new DemoWindow();
    window->show();
    // The count is taken once, with the new window (titled "Untitled1.vnx"
    // by its Open) among the windows compared.
    QStringList titles;
    const int count = WindowCount();
    for (int i = 0; i < count; ++i) titles << MenuDispatch::titleOf(Window(i));
    window->setTitle(NextUntitledTitle(titles));
    return true;
}

void App::Beep2(const std::string& melody, const void* owner) { melodies_->enqueue(melody, owner); }

void App::dropMelodies(const void* owner) { melodies_->dropPending(owner); }

int App::WindowCount() const { return MenuDispatch::instance().windowCount(); }

CommandWindow* App::Window(int index) const { return MenuDispatch::instance().window(index); }

}  // namespace vornic::app
