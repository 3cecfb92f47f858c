// A dialog runs an event loop of its own, and the program goes on in it:
// a later launch hands over a path, windows close and open, a quit walks
// the windows. Here every dialog runs such a loop until the test answers
// it (the fakes' modal mode), and what the program does inside is checked:
// no dialog runs inside the hand-over socket's callback, no window is
// destroyed while a dialog or a command of its own runs, and a quit asks
// the windows that were open when it began.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <functional>
#include <future>

#include "../WaitFor.h"
#include "../window/WindowTestSupport.h"
#include "app/documents/DocumentHandOff.h"
#include "app/run/ResultView.h"
#include "app/shell/App.h"

namespace vornic::app::testing {
namespace {

using Question = FakeDialogs::Question;

class DialogLoops : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        fakes().documentDialogs->reset();
        fakes().dialogs->modal = true;
        App::instance()->endProgram = [this] { ++ended; };
    }
    void TearDown() override {
        closeAllWindows();
        App::instance()->endProgram = {};
        fakes().dialogs->reset();
        fakes().documentDialogs->reset();
    }

    static DemoWindow* newWindow(const std::string& text = {}) {
        auto* w = new DemoWindow();
        w->show();
        if (!text.empty()) type(*w, text);
        return w;
    }
    QString write(const QString& name, const std::string& bytes) {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }
    // The user's Ctrl+Q, from inside whatever loop runs, with the deferred
    // deletes that loop would do at its next turn done at once.
    static void quit() {
        MenuDispatch::instance().choose("FileQuit", 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    int ended = 0;
};

// Answers question once ready() holds, polling from inside its loop.
void answerWhen(Question& question, std::function<bool()> ready, const QString& answer) {
    auto* poll = new QTimer(question.loop);
    QObject::connect(poll, &QTimer::timeout, [&question, ready = std::move(ready), answer, poll] {
        if (!ready()) return;
        poll->stop();
        fakes().dialogs->answer(question, answer);
    });
    poll->start(1);  // the pace of the polling
}

// The running program's end of the hand-over, telling which object's
// signal activated the slot of it that runs (QObject::sender).
class ProbedHandOff : public DocumentHandOff {
public:
    using DocumentHandOff::DocumentHandOff;
    QObject* activatingSender() const { return sender(); }
};

// A later launch hands over a path that opens nothing. The message is up
// while that launch reads its answer and disconnects, and the socket goes:
// the message must not run inside the socket's callback, which would
// return into the freed socket once the message is answered. The paths
// are handed on from no socket's signal.
TEST_F(DialogLoops, AHandedOverPathIsToldAfterTheSocketsCallbackHasReturned) {
    const QString name = QString("vornic-test-%1-loops").arg(::getpid());
    ProbedHandOff running(name);
    ASSERT_TRUE(running.Listen());
    // Connected before the application: it runs first, while whatever
    // handed the paths on is still on the stack.
    std::vector<QObject*> handedOnFrom;
    QObject probe;
    QObject::connect(&running, &DocumentHandOff::DocumentsHandedOver, &probe,
                     [&] { handedOnFrom.push_back(running.activatingSender()); });
    App::instance()->openHandedOver(running);
    const QString missing = dir.filePath("nothere.vnx");
    auto launch = [&] {
        return std::async(std::launch::async, [name, missing] {
            return DocumentHandOff(name).HandToRunningProgram({missing});
        });
    };
    std::future<bool> later = launch();
    FakeDialogs& dialogs = *fakes().dialogs;
    dialogs.whenAsked = [&](Question& q) {
        // Answered once the launch has its answer and its socket is gone.
        answerWhen(q, [&] {
            return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                   running.findChildren<QLocalSocket*>().isEmpty();
        }, "OK");
    };
    ASSERT_TRUE(waitFor([&] { return dialogs.failures.size() == 1 && dialogs.open.empty(); }));
    EXPECT_TRUE(later.get());
    EXPECT_EQ(dialogs.failures[0], "File not opened " + missing + " (no such file)");
    EXPECT_EQ(handedOnFrom, std::vector<QObject*>{nullptr}) << "handed on inside the socket's callback";
    spin();

    // The program goes on taking hand-overs.
    later = launch();
    ASSERT_TRUE(waitFor([&] { return dialogs.failures.size() == 2 && dialogs.open.empty(); }));
    EXPECT_TRUE(later.get());
}

// A later launch hands over a path that opens nothing, and while the
// message about it is up the user closes the last window. The program ends
// once the message is answered, not from inside its loop (the launch
// answered, its message cut short); it stops listening as it ends. In the
// program's own event loop: Qt tells of the last window's close only there.
TEST_F(DialogLoops, TheLastWindowClosedWhileAHandedOverPathIsToldEndsAfterTheMessage) {
    const QString name = QString("vornic-test-%1-told").arg(::getpid());
    DocumentHandOff running(name);
    ASSERT_TRUE(running.Listen());
    App::instance()->openHandedOver(running);
    QPointer<DemoWindow> window = newWindow();
    FakeDialogs& dialogs = *fakes().dialogs;
    bool messageUpAtTheEnd = true;
    App::instance()->endProgram = [&] {
        ++ended;
        messageUpAtTheEnd = !dialogs.open.empty();
        QCoreApplication::exit(0);
    };
    // Posted behind the end's own look at the last window's close.
    bool endLookedAt = false;
    QObject probe;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &probe,
                     [&] { QTimer::singleShot(0, &probe, [&] { endLookedAt = true; }); });
    const QString missing = dir.filePath("nothere.vnx");
    std::future<bool> later;
    QTimer::singleShot(0, &probe, [&] {
        later = std::async(std::launch::async, [name, missing] {
            return DocumentHandOff(name).HandToRunningProgram({missing}, kHangCeilingMs);
        });
    });
    dialogs.whenAsked = [&](Question& q) {
        window->close();
        answerWhen(
            q, [&] { return endLookedAt; }, "OK");
    };
    // Only a program that would never end ends here: the test fails.
    QTimer::singleShot(kHangCeilingMs, &probe, [] {
        ADD_FAILURE() << "the program never ended";
        QCoreApplication::exit(1);
    });

    EXPECT_EQ(App::instance()->run(), 0);
    EXPECT_EQ(dialogs.failures, std::vector<QString>{"File not opened " + missing + " (no such file)"});
    EXPECT_TRUE(endLookedAt);
    EXPECT_FALSE(messageUpAtTheEnd) << "the program ended while the message was up";
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(running.IsListening());
    ASSERT_TRUE(later.valid());
    EXPECT_TRUE(later.get());
}

// Each road by which a window shows a message (and the save dialog and the
// sheet themselves): while it is up, the user quits, which closes the
// window (it has nothing to lose). The window is destroyed only once its
// dialog has returned; a quit that every window took ends the program.
TEST_F(DialogLoops, AWindowClosedWhileItsOwnDialogIsUpGoesOnlyAfterTheDialog) {
    struct Road {
        const char* name;
        QString kind;  // of the window's own question that the quit comes in
        std::function<void(DemoWindow&)> start;
    };
    const QString missingFolder = dir.filePath("missing/out");
    // Chosen in the save dialog, where the quit comes in a later question.
    const QString existing = write("there.vnx", "kept\n");
    const Road roads[] = {
        {"Save As, the save dialog", "saveFile", [](DemoWindow&) { MenuDispatch::instance().choose("FileSaveAs", 0); }},
        {"Save As, the question whether to replace", "replaceFile",
         [](DemoWindow&) { MenuDispatch::instance().choose("FileSaveAs", 0); }},
        {"Save, a write that fails", "failure", [](DemoWindow&) { MenuDispatch::instance().choose("FileSave", 0); }},
        {"Save Wikitext, a write that fails", "failure",
         [](DemoWindow&) { MenuDispatch::instance().choose("FileSaveWikitext", 0); }},
        {"Save HTML, a write that fails", "failure",
         [](DemoWindow&) { MenuDispatch::instance().choose("FileSaveHTMLMenu", 0); }},
        {"Print, a printer that does not start", "failure",
         [&](DemoWindow&) {
             fakes().documentDialogs->printAnswer = missingFolder + ".pdf";
             MenuDispatch::instance().choose("FilePrint", 0);
         }},
        {"Print HTML, told when the print has finished", "failure",
         [&](DemoWindow& w) {
             QSignalSpy loaded(w.Notebook(), &QWebEngineView::loadFinished);
             MenuDispatch::instance().choose("MenuWikitext", 0);
             ASSERT_TRUE(loaded.wait(kHangCeilingMs));
             fakes().documentDialogs->printAnswer = missingFolder + ".pdf";
             MenuDispatch::instance().choose("FilePrintHTML", 0);
         }},
    };
    for (const Road& road : roads) {
        closeAllWindows();
        FakeDialogs& dialogs = *fakes().dialogs;
        dialogs.reset();
        dialogs.modal = true;
        ended = 0;
        QPointer<DemoWindow> w(newWindow());
        int quitIn = 0;
        int saveDialogs = 0;
        dialogs.whenAsked = [&](Question& q) {
            // The first save dialog chooses the file, a later one (after No
            // to replacing) is cancelled.
            if (q.kind == "saveFile" && road.kind != "saveFile") {
                const QString chosen = road.kind == "replaceFile" ? existing : missingFolder + ".vnx";
                return dialogs.answer(q, saveDialogs++ == 0 ? chosen : "");
            }
            EXPECT_EQ(q.kind, road.kind) << road.name;
            EXPECT_EQ(q.window, w.data()) << road.name;
            ++quitIn;
            quit();
            EXPECT_FALSE(w.isNull()) << road.name << ": the window is destroyed under its dialog";
            dialogs.answer(q, "");
        };
        road.start(*w);
        ASSERT_TRUE(waitFor([&] { return quitIn == 1 && dialogs.open.empty(); })) << road.name;
        EXPECT_EQ(dialogs.windowGoneWhileAsked, 0) << road.name;
        spin();
        EXPECT_TRUE(w.isNull()) << road.name << ": the window closed by the quit goes once its dialog is done";
        // A print's end is told only once the thread it was drawn on has
        // ended, which comes when it comes: the quit ends the program then.
        EXPECT_TRUE(waitFor([&] { return ended > 0; })) << road.name;
        EXPECT_EQ(ended, 1) << road.name;
    }
}

// Save As onto the file an edited window holds is refused with a message.
// While it is up, the user quits: the first window closes, the edited one
// asks, and the user cancels. The message's window lives until the message
// is answered, the edited window keeps its text, and the program goes on.
TEST_F(DialogLoops, SaveAsOntoAHeldFileThenAQuitThatIsCancelled) {
    const QString held = write("f.vnx", "insert 1\n");
    App::instance()->Event_OpenDocuments({held});
    auto* f = dynamic_cast<DemoWindow*>(App::instance()->Window(0));
    ASSERT_NE(f, nullptr);
    type(*f, "edited ");
    QPointer<DemoWindow> untitled(newWindow());
    FakeDialogs& dialogs = *fakes().dialogs;
    std::vector<QString> asked;
    // The user activates f.vnx before quitting: the quit asks the back
    // window, Untitled1, first.
    dialogs.whenAsked = [&](Question& q) {
        asked.push_back(q.kind);
        if (q.kind == "saveFile") return dialogs.answer(q, held);
        if (q.kind == "saveChanges") {
            EXPECT_EQ(q.window, f);
            return dialogs.answer(q, "Cancel");
        }
        EXPECT_EQ(q.window, untitled.data());
        MenuDispatch::instance().bringToFront(f);
        quit();
        EXPECT_FALSE(untitled.isNull()) << "the window is destroyed under its message";
        dialogs.answer(q, "");
    };
    MenuDispatch::instance().choose("FileSaveAs", 0);
    EXPECT_EQ(asked, (std::vector<QString>{"saveFile", "failure", "saveChanges"}));
    EXPECT_EQ(dialogs.windowGoneWhileAsked, 0);
    spin();
    EXPECT_TRUE(untitled.isNull()) << "closed by the quit";
    ASSERT_EQ(App::instance()->WindowCount(), 1);
    EXPECT_EQ(App::instance()->Window(0), f);
    EXPECT_EQ(f->TestField().Text(), "edited insert 1\n");
    EXPECT_TRUE(f->isWindowModified());
    EXPECT_EQ(ended, 0);
}

// "Save" on the sheet shows the save dialog; while it is up, the user
// quits. The window that is closing already is not asked again: the quit
// stops there, and the first close goes on with the file chosen.
TEST_F(DialogLoops, AQuitWhileTheSheetsSaveDialogIsUpAsksNothingTwice) {
    QPointer<DemoWindow> w(newWindow("text"));
    const QString path = dir.filePath("saved.vnx");
    FakeDialogs& dialogs = *fakes().dialogs;
    dialogs.whenAsked = [&](Question& q) {
        if (q.kind == "saveChanges") return dialogs.answer(q, "Save");
        ASSERT_EQ(q.kind, "saveFile");
        quit();
        dialogs.answer(q, path);
    };
    MenuDispatch::instance().choose("FileClose", 0);
    spin();
    EXPECT_EQ(dialogs.sheetShown, 1);
    EXPECT_EQ(dialogs.saveDialogs.size(), 1u);
    EXPECT_TRUE(w.isNull()) << "saved, and closed";
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(App::instance()->WindowCount(), 0);
    EXPECT_EQ(ended, 0) << "the quit stopped at the window that was closing";
}

// The print and page setup dialogs belong to no window, but the command
// that shows them does: a quit while one is up closes the window, which
// goes only once its command has returned.
TEST_F(DialogLoops, AWindowClosedWhileItsCommandsDialogIsUpGoesOnlyAfterTheCommand) {
    for (const char* command : {"FilePrint", "FilePageSetup"}) {
        closeAllWindows();
        FakeDocumentDialogs& documentDialogs = *fakes().documentDialogs;
        documentDialogs.reset();
        ended = 0;
        QPointer<DemoWindow> w(newWindow());
        bool aliveInDialog = false;
        documentDialogs.whileUp = [&] {
            quit();
            aliveInDialog = !w.isNull();
        };
        MenuDispatch::instance().choose(command, 0);
        EXPECT_TRUE(aliveInDialog) << command << ": the window is destroyed under its command";
        spin();
        EXPECT_TRUE(w.isNull()) << command;
        EXPECT_EQ(ended, 1) << command;
    }
}

// The quit asks the windows open when it began, each once. A window that
// a later launch opens while a sheet is up is not closed in place of one
// that was asked about, and it keeps the program going.
TEST_F(DialogLoops, AQuitWalksTheWindowsOpenWhenItBegan) {
    const QString handed = write("handed.vnx", "insert 2\n");
    DemoWindow* edited = newWindow("text");
    QPointer<DemoWindow> clean(newWindow());
    QPointer<DemoWindow> editedStill(edited);
    ASSERT_EQ(App::instance()->Window(1), edited) << "the quit asks the back window first";
    FakeDialogs& dialogs = *fakes().dialogs;
    dialogs.whenAsked = [&](Question& q) {
        EXPECT_EQ(q.window, edited);
        App::instance()->Event_OpenDocuments({handed});
        dialogs.answer(q, "NoSave");
    };
    App::instance()->quitNormally();
    spin();
    EXPECT_EQ(dialogs.sheetShown, 1);
    EXPECT_TRUE(editedStill.isNull());
    EXPECT_TRUE(clean.isNull()) << "asked when the quit began, and closed";
    ASSERT_EQ(App::instance()->WindowCount(), 1);
    EXPECT_EQ(MenuDispatch::titleOf(App::instance()->Window(0)).toStdString(), "handed.vnx");
    EXPECT_EQ(ended, 0) << "a window is open";
}

}  // namespace
}  // namespace vornic::app::testing
