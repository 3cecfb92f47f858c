// The real Save Changes sheet and the real message box in their own loops,
// answered by the test from inside those loops as a user would: a second
// close or quit while a sheet is up, and a window closed while its message
// is up. Every edited window gets its own answer, and none goes unasked.
// A later launch of a file whose window a close or a quit is asking about
// leaves that window open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <deque>
#include <fstream>
#include <functional>
#include <future>

#include "../window/WindowTestSupport.h"
#include "app/documents/DocumentHandOff.h"
#include "app/services/SaveChanges.h"
#include "app/shell/App.h"

namespace vornic::app::testing {
namespace {

// The real sheet and message box; the save dialog answers from a queue.
class RealSheetAndMessages final : public Dialogs {
public:
    bool lastResort(const QString& message, const QStringList& callStack) override {
        return real_->lastResort(message, callStack);
    }
    QString saveChanges(QWidget* window) override { return real_->saveChanges(window); }
    void closeSaveChanges() override { real_->closeSaveChanges(); }
    std::optional<QString> saveFile(QWidget*, const QString&, const QString&, const QString&) override {
        if (saveAnswers.empty()) return std::nullopt;
        const QString answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    bool replaceFile(QWidget* window, const QString& path) override { return real_->replaceFile(window, path); }
    void failure(QWidget* window, const QString& text) override { real_->failure(window, text); }

    std::deque<QString> saveAnswers;

private:
    std::unique_ptr<Dialogs> real_ = Services::real().dialogs;
};

// Steps run in order from whatever event loop runs (the dialogs' own loops
// included), each once its condition holds. A step that opens a dialog
// waits in it while the next steps go on.
class Steps {
public:
    void add(std::function<bool()> ready, std::function<void()> act) {
        steps_.push_back({std::move(ready), std::move(act)});
        if (steps_.size() == 1) poll();
    }
    bool done() const { return steps_.empty(); }

private:
    void poll() {
        // The pace of the polling; nothing waits for this time to pass.
        QTimer::singleShot(1, qApp, [this] {
            if (steps_.empty()) return;
            if (!steps_.front().first()) return poll();
            const std::function<void()> act = std::move(steps_.front().second);
            steps_.pop_front();
            if (!steps_.empty()) poll();
            act();
        });
    }
    std::deque<std::pair<std::function<bool()>, std::function<void()>>> steps_;
};

// The visible real sheet, and the window it is shown on.
SaveChanges* shownSheet() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* sheet = dynamic_cast<SaveChanges*>(w); sheet && sheet->isVisible()) return sheet;
    return nullptr;
}
QWidget* sheetWindow() { return shownSheet() ? shownSheet()->parentWidget() : nullptr; }
QMessageBox* shownMessage() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// The window manager's close button: the close event the window system
// hands to the window's native window.
void closeByManager(QWidget* window) {
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

class RealDialogLoops : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        std::swap(App::instance()->services().dialogs, installed);
        App::instance()->endProgram = [this] { ++ended; };
    }
    void TearDown() override {
        closeAllWindows();
        SaveChanges::closeInstance();
        std::swap(App::instance()->services().dialogs, installed);
        App::instance()->endProgram = {};
    }
    RealSheetAndMessages& dialogs() {
        return dynamic_cast<RealSheetAndMessages&>(*App::instance()->services().dialogs);
    }
    static DemoWindow* newWindow(const std::string& text) {
        auto* w = new DemoWindow();
        w->show();
        type(*w, text);
        return w;
    }
    // The user's command in window w (it comes to the front first).
    static void command(QWidget* w, const char* name) {
        MenuDispatch::instance().bringToFront(w);
        MenuDispatch::instance().choose(name, 0);
    }
    // Presses the button of the sheet shown on w (none when no sheet is).
    static void press(QWidget* w, const char* button) {
        if (sheetWindow() != w) return;
        shownSheet()->findChild<QPushButton*>(button)->click();
    }

    std::unique_ptr<Dialogs> installed = std::make_unique<RealSheetAndMessages>();
    Steps steps;
    int ended = 0;
};

// Two edited windows; the sheet shows on one of them, and then the user
// closes again: the other window or the same one (Ctrl+W, or the window
// manager's close button), or quits again. The sheet stays up on its
// window, which still shows (Qt takes the window manager's second close
// for an accepted one and would destroy the native window), and nothing
// closes or goes unasked; the first window is then answered "Don't Save"
// and closes alone. Quitting asks each window in turn: the second is
// answered "Cancel" and stays.
TEST_F(RealDialogLoops, ASecondCloseWhileASheetIsUpClosesNothingUnasked) {
    struct Road {
        const char* name;
        bool quitFirst;  // the first close is a quit (else Ctrl+W in the first window)
        std::function<void(QWidget* asked, QWidget* other)> second;
    };
    const Road roads[] = {
        {"Ctrl+W in the other window", false, [](QWidget*, QWidget* other) { command(other, "FileClose"); }},
        {"the window manager closes the other window", false,
         [](QWidget*, QWidget* other) { closeByManager(other); }},
        {"Ctrl+W again in the same window", false, [](QWidget* asked, QWidget*) { command(asked, "FileClose"); }},
        {"the window manager closes the same window", false, [](QWidget* asked, QWidget*) { closeByManager(asked); }},
        {"Ctrl+Q twice", true, [](QWidget*, QWidget* other) { command(other, "FileQuit"); }},
    };
    for (const Road& road : roads) {
        closeAllWindows();
        ended = 0;
        QPointer<DemoWindow> a(newWindow("first "));
        QPointer<DemoWindow> b(newWindow("second "));
        QPointer<QWidget> asked;
        QPointer<QWidget> other;
        bool sheetStayed = false;
        bool askedShows = false;
        steps.add([] { return shownSheet() != nullptr; },
                  [&] {
                      asked = sheetWindow();
                      other = asked == a ? static_cast<QWidget*>(b) : static_cast<QWidget*>(a);
                      road.second(asked, other);
                  });
        steps.add([] { return true; },
                  [&] {
                      sheetStayed = sheetWindow() == asked && asked;
                      askedShows = asked && asked->isVisible() && asked->windowHandle()->handle();
                      press(asked, "NoSave");
                  });
        if (road.quitFirst) {
            // The quit goes on to the other window, which keeps its text.
            steps.add([&] { return sheetWindow() == other && other; }, [&] { press(other, "Cancel"); });
            command(a, "FileQuit");
        } else {
            command(a, "FileClose");
        }
        ASSERT_TRUE(waitFor([&] { return steps.done() && !shownSheet(); })) << road.name;
        spin();
        EXPECT_TRUE(sheetStayed) << road.name << ": the sheet stays up on the window it asks for";
        EXPECT_TRUE(askedShows) << road.name << ": the window asked about still shows";
        EXPECT_TRUE(asked.isNull()) << road.name << ": answered \"Don't Save\", it closed";
        ASSERT_FALSE(other.isNull()) << road.name << ": never answered, it stays";
        auto* kept = static_cast<DemoWindow*>(other.data());
        EXPECT_TRUE(kept->isWindowModified()) << road.name;
        EXPECT_TRUE(kept->TestField().Text() == "first " || kept->TestField().Text() == "second ") << road.name;
        EXPECT_EQ(App::instance()->WindowCount(), 1) << road.name;
        EXPECT_EQ(ended, 0) << road.name;

        // The window left gets its own question.
        steps.add([&] { return sheetWindow() == kept; }, [&] { press(kept, "Cancel"); });
        command(kept, "FileClose");
        ASSERT_TRUE(waitFor([&] { return steps.done(); })) << road.name;
        EXPECT_EQ(App::instance()->WindowCount(), 1) << road.name;
    }
}

// Save As onto the file of an edited window shows the real message on the
// saving window. While it is up the user brings that edited window to the
// front and quits: the saving window closes, the edited one asks, and the
// user cancels. The saving window, its message still up, must not go
// before the message is answered; the edited window keeps its text.
TEST_F(RealDialogLoops, AWindowClosedWhileItsMessageIsUpGoesAfterTheMessage) {
    QTemporaryDir dir;
    const QString held = dir.filePath("f.vnx");
    std::ofstream(held.toStdString()) << "insert 1\n";
    App::instance()->Event_OpenDocuments({held});
    auto* f = dynamic_cast<DemoWindow*>(App::instance()->Window(0));
    ASSERT_NE(f, nullptr);
    type(*f, "edited ");
    auto* untitled = new DemoWindow();
    untitled->show();
    QPointer<DemoWindow> saving(untitled);
    dialogs().saveAnswers = {held};
    QString told;
    steps.add([] { return shownMessage() != nullptr; },
              [&] {
                  told = shownMessage()->text();
                  command(f, "FileQuit");
              });
    steps.add([&] { return sheetWindow() == f; }, [&] { press(f, "Cancel"); });
    steps.add([] { return shownMessage() != nullptr; }, [&] { shownMessage()->accept(); });
    command(untitled, "FileSaveAs");
    ASSERT_TRUE(waitFor([&] { return steps.done(); }));
    spin();
    EXPECT_TRUE(told.startsWith("File not saved f.vnx (it is open in the window")) << told.toStdString();
    EXPECT_TRUE(saving.isNull()) << "closed by the quit, once its message was answered";
    ASSERT_EQ(App::instance()->WindowCount(), 1);
    EXPECT_EQ(App::instance()->Window(0), f);
    EXPECT_TRUE(f->isWindowModified());
    EXPECT_EQ(ended, 0);
}

// An edited file beside an edited untitled window, in the program's own
// event loop with its own end at the last window. The user quits (the
// file's window asked first, or the untitled one and the file's not yet),
// or closes the file's window, and while a sheet is up a later launch of
// the file hands it over: the launch is told the file is open. The user
// answers every sheet "Don't Save". What the launch was told holds: the
// file's window is still open with what was typed, and the program goes
// on. Closed by the user later, the window asks again and goes, and the
// last window's close ends the program.
TEST_F(RealDialogLoops, AFileLaunchedWhileItsWindowIsAskedAboutStaysOpen) {
    struct Road {
        const char* name;
        const char* command;
        bool inFile;  // the command is given in the file's window (else in the untitled one)
    };
    const Road roads[] = {
        {"quit, the file's window asked first", "FileQuit", false},
        {"quit, the untitled window asked first", "FileQuit", true},
        {"the file's window closed", "FileClose", true},
    };
    // What held once the quit or the close had returned.
    struct Afterwards {
        bool fileOpen = false;
        bool fileShows = false;
        std::string fileText;
        bool fileEdited = false;
        bool untitledOpen = false;
        int ended = -1;
    };
    // Open: in the window list (a closed window leaves it at once, and is
    // deleted later).
    const auto open = [](const QWidget* w) {
        for (int i = 0; w && i < App::instance()->WindowCount(); ++i)
            if (App::instance()->Window(i)->widget() == w) return true;
        return false;
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("f.vnx");
    std::ofstream(path.toStdString()) << "insert 1\n";
    int round = 0;
    for (const Road& road : roads) {
        closeAllWindows();
        ended = 0;
        App::instance()->endProgram = [this] {
            ++ended;
            QCoreApplication::exit(0);
        };
        // The end stops listening: each road has a program of its own to hand over to.
        const QString server = QString("vornic-test-%1-asked-%2").arg(::getpid()).arg(++round);
        DocumentHandOff running(server);
        ASSERT_EQ(running.HandOffOrListen({}), DocumentHandOff::Launch::Running) << road.name;
        App::instance()->openHandedOver(running);
        int handOvers = 0;
        QObject::connect(&running, &DocumentHandOff::DocumentsHandedOver, [&] { ++handOvers; });

        App::instance()->Event_OpenDocuments({path});
        QPointer<DemoWindow> file(dynamic_cast<DemoWindow*>(App::instance()->Window(0)));
        ASSERT_FALSE(file.isNull()) << road.name;
        type(*file, "typed ");
        const std::string typed = file->TestField().Text();
        QPointer<DemoWindow> untitled(newWindow("untitled "));

        // The user: at the first sheet the file is launched again; each sheet
        // is answered "Don't Save" once the launch has handed it over.
        std::future<DocumentHandOff::Launch> launch;
        QElapsedTimer waited;
        waited.start();
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* asked = sheetWindow();
            if (!asked) return;
            if (!launch.valid()) {
                launch =
                    std::async(std::launch::async, [&] { return DocumentHandOff(server).HandOffOrListen({path}); });
                return;
            }
            // The ceiling only ends a hand-over that would never come.
            if (handOvers == 0 && waited.elapsed() < kHangCeilingMs) return;
            press(asked, "NoSave");
        });
        user.start(1);  // the pace of the polling
        Afterwards after;
        bool closedLater = false;
        QTimer::singleShot(0, App::instance(), [&] {
            command(road.inFile ? static_cast<QWidget*>(file) : static_cast<QWidget*>(untitled), road.command);
            after.fileOpen = open(file);
            if (after.fileOpen) {
                after.fileShows = file->isVisible();
                after.fileText = file->TestField().Text();
                after.fileEdited = file->isWindowModified();
            }
            after.untitledOpen = open(untitled);
            after.ended = ended;
            // Then the user closes what is left, the file's window first.
            if (open(file)) {
                command(file, "FileClose");
                closedLater = !open(file);
            }
            if (open(untitled)) command(untitled, "FileClose");
        });
        // The ceiling only ends a program that would never end.
        QTimer ceiling;
        ceiling.setSingleShot(true);
        QObject::connect(&ceiling, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        ceiling.start(kHangCeilingMs);
        const int status = App::instance()->run();
        ceiling.stop();
        user.stop();

        ASSERT_TRUE(launch.valid()) << road.name << ": no sheet was shown";
        EXPECT_EQ(launch.get(), DocumentHandOff::Launch::HandedOver) << road.name;
        EXPECT_EQ(handOvers, 1) << road.name;
        EXPECT_EQ(after.ended, 0) << road.name << ": the program ended without the file's window";
        EXPECT_TRUE(after.fileOpen) << road.name << ": the file launched is open nowhere";
        EXPECT_TRUE(after.fileShows) << road.name;
        EXPECT_EQ(after.fileText, typed) << road.name << ": what was typed is kept";
        EXPECT_TRUE(after.fileEdited) << road.name << ": and not saved";
        const bool quit = std::string(road.command) == "FileQuit";
        EXPECT_NE(after.untitledOpen, quit) << road.name << ": the quit asked the untitled window and it closed";
        EXPECT_TRUE(closedLater) << road.name << ": closed later, \"Don't Save\" closes the file's window";
        EXPECT_EQ(status, 0) << road.name;
        EXPECT_EQ(ended, 1) << road.name << ": the last window's close ends the program";
        EXPECT_EQ(App::instance()->WindowCount(), 0) << road.name;
    }
}

}  // namespace
}  // namespace vornic::app::testing
