// The application object: New Window titles, the last-resort dialog (with
// where its error was raised) and the main thread's catch, the self test of
// the launch handler, melodies through App.Beep2.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../services/AppTestSupport.h"
#include "../WaitFor.h"
#include "app/services/MenuBar1.h"
#include "app/services/MenuDispatch.h"
#include "app/shell/App.h"
#include "app/window/DemoWindow.h"
#include "editor/qt/QtPicture.h"
#include "editor/support/EditorGlobals.h"
#include "expression/XPEvaluator.h"

namespace vornic::app::testing {
namespace {

// What a raise site tells here (tests/CMakeLists.txt): whether there is one
// at all (the throw hook is built over libstdc++ only), and whether its
// frames name their files and lines.
constexpr bool kRaiseSites = VORNIC_RAISE_SITES;
constexpr bool kLineTables = VORNIC_LINE_TABLES;

TEST(NextUntitledTitle, LowestFreeNumberFromOne) {
    struct Case {
        QStringList titles;
        const char* expected;
    } cases[] = {
        {{}, "Untitled1.vnx"},
        {{"Untitled1.vnx"}, "Untitled2.vnx"},
        {{"Untitled1.vnx", "Untitled2.vnx", "Untitled3.vnx"}, "Untitled4.vnx"},
        {{"Untitled1.vnx", "Untitled3.vnx"}, "Untitled2.vnx"},
        {{"untitled1.vnx"}, "Untitled1.vnx"},  // case-sensitive, as every text
        {{"Untitled1.vnx", "Untitled2.vnx", "Untitled02.vnx"}, "Untitled3.vnx"},
        {{"Untitled1.vnx", "Untitled2", "Find"}, "Untitled2.vnx"},
    };
    for (const Case& c : cases) EXPECT_EQ(NextUntitledTitle(c.titles), c.expected) << c.titles.join(",").toStdString();
}

QStringList titles() {
    QStringList out;
    for (int i = 0; i < App::instance()->WindowCount(); ++i) out << MenuDispatch::titleOf(App::instance()->Window(i));
    return out;
}

TEST(NewWindow, NumbersFromTwoAndReusesClosedNumbers) {
    closeAllWindows();
    App& app = *App::instance();
    app.defaultWindow();
    EXPECT_EQ(titles(), QStringList{"Untitled1.vnx"});
    app._FileNewWIndow_Action();
    app._FileNewWIndow_Action();
    EXPECT_EQ(titles(), (QStringList{"Untitled3.vnx", "Untitled2.vnx", "Untitled1.vnx"}));
    // Closing number 2 frees it.
    app.Window(1)->widget()->close();
    spin();
    app._FileNewWIndow_Action();
    EXPECT_EQ(titles().first(), "Untitled2.vnx");
    // The default window saved under another name: the next is still not
    // 1, since the new window itself bears "Untitled1.vnx" while it searches.
    app.defaultWindow()->setTitle("report.vnx");
    app._FileNewWIndow_Action();
    EXPECT_EQ(titles().first(), "Untitled4.vnx");
    // A document named like the next candidate makes New Window skip it.
    app.defaultWindow()->setTitle("Untitled5.vnx");
    app._FileNewWIndow_Action();
    EXPECT_EQ(titles().first(), "Untitled6.vnx");
    app.defaultWindow()->setTitle("report.vnx");
    // The default window accessor gives the open one again.
    EXPECT_EQ(app.defaultWindow()->Title(), "report.vnx");
    closeAllWindows();
}

TEST(LastResort, ExplanationJoinsMessageSentenceAndStack) {
    EXPECT_EQ(LastResortExplanation("Unit Test evaluation failed", {}),
              "Unit Test evaluation failed\n\nPlease send this information to the developer.\n");
    EXPECT_EQ(LastResortExplanation("", {}), "\n\nPlease send this information to the developer.\n");
    EXPECT_EQ(LastResortExplanation("boom", {"a()", "b()"}),
              "boom\n\nPlease send this information to the developer.\na()\nb()");
}

// An exception that leaves an event handler reaches the dialog; "Continue"
// keeps the program and its windows going.
TEST(LastResort, UncaughtExceptionOfAnEventShowsTheDialogAndContinues) {
    closeAllWindows();
    auto& dialogs = *fakes().dialogs;
    dialogs.reset();
    auto* window = new DemoWindow();
    QTimer::singleShot(0, window, [] { throw std::runtime_error("Something broke"); });
    ASSERT_TRUE(waitFor([&] { return !dialogs.lastResortTexts.empty(); }));
    spin();
    ASSERT_EQ(dialogs.lastResortTexts.size(), 1u);
    // The message and the sentence, then where it was raised: in this file
    // (named by its line tables), in this test (by the symbol table).
    const QString head = "Something broke\n\nPlease send this information to the developer.\n";
    ASSERT_TRUE(dialogs.lastResortTexts[0].startsWith(head)) << dialogs.lastResortTexts[0].toStdString();
    const QString raiser = dialogs.lastResortTexts[0].mid(head.size()).section('\n', 0, 0);
    if (!kRaiseSites) {
        EXPECT_EQ(raiser, "");
    } else {
        const char* where = kLineTables ? "AppTest.cpp:" : "UncaughtExceptionOfAnEventShowsTheDialogAndContinues";
        EXPECT_TRUE(raiser.contains(where)) << dialogs.lastResortTexts[0].toStdString();
    }
    EXPECT_EQ(App::instance()->WindowCount(), 1);
    // An exception of the editor's callbacks takes the same road; made
    // without a throw, it was raised nowhere: no call stack.
    editor::EditorGlobals::handleUncaughtException(std::make_exception_ptr(std::logic_error("editor")));
    ASSERT_EQ(dialogs.lastResortTexts.size(), 2u);
    EXPECT_EQ(dialogs.lastResortTexts[1], "editor\n\nPlease send this information to the developer.\n");
    closeAllWindows();
}

}  // namespace

// Raising functions with names to look for in the dialog; out of line, so
// that each keeps a frame of its own.
[[gnu::noinline, gnu::noclone]] void raiseInTheEvaluator() { XPEvaluator().compile("(1 + 2"); }

[[gnu::noinline, gnu::noclone]] void raiseInTheLibrary() {
    const std::vector<int> none;
    static_cast<void>(none.at(2));
}

[[gnu::noinline, gnu::noclone]] void raiseInTheApplication() { throw std::logic_error("window state lost"); }

namespace {

// The roads by which an error reaches the last-resort dialog, each with an
// error raised in a known function: the dialog shows its message, the
// sentence, then the frames of its raise, that function among them.
TEST(LastResort, TheDialogShowsWhereTheErrorWasRaised) {
    struct Case {
        const char* road;
        std::function<void()> deliver;  // raises and delivers it
        const char* function;
        const char* message;  // empty: any
    } cases[] = {
        {"an event's callback", [] { QTimer::singleShot(0, App::instance(), raiseInTheApplication); },
         "testing::raiseInTheApplication", "window state lost"},
        {"an event's callback, the library's raise",
         [] { QTimer::singleShot(0, App::instance(), raiseInTheLibrary); }, "testing::raiseInTheLibrary", ""},
        {"an editor callback",
         [] {
             try {
                 raiseInTheEvaluator();
             } catch (...) {
                 editor::EditorGlobals::handleUncaughtException(std::current_exception());
             }
         },
         "testing::raiseInTheEvaluator", ""},
        {"a worker thread, as a run's failure",
         [] {
             std::thread worker([] {
                 try {
                     raiseInTheApplication();
                 } catch (...) {
                     App::instance()->handleException(std::current_exception());
                 }
             });
             worker.join();
         },
         "testing::raiseInTheApplication", "window state lost"},
    };
    auto& dialogs = *fakes().dialogs;
    const QString sentence = "\n\nPlease send this information to the developer.\n";
    for (const Case& c : cases) {
        dialogs.reset();
        c.deliver();
        spin();
        ASSERT_EQ(dialogs.lastResortTexts.size(), 1u) << c.road;
        const QString text = dialogs.lastResortTexts[0];
        const qsizetype at = text.indexOf(sentence);
        ASSERT_GT(at, 0) << c.road << ": " << text.toStdString();
        if (*c.message != '\0') {
            EXPECT_EQ(text.left(at), c.message) << c.road;
        }
        if (!kRaiseSites) {
            EXPECT_EQ(text.mid(at + sentence.size()), "") << c.road;
            continue;
        }
        const QStringList frames = text.mid(at + sentence.size()).split('\n');
        const auto named = std::find_if(frames.begin(), frames.end(),
                                        [&](const QString& f) { return f.contains(c.function); });
        ASSERT_NE(named, frames.end()) << c.road << ": " << text.toStdString();
        EXPECT_TRUE(named->contains(kLineTables ? " at " : " in ")) << named->toStdString();
        EXPECT_TRUE(named->contains(kLineTables ? "AppTest.cpp:" : "app_tests")) << named->toStdString();
        // The caller follows the raiser: the frames run outwards.
        EXPECT_NE(named + 1, frames.end()) << c.road;
    }
    dialogs.reset();
}

// "Quit" takes the normal quit road: every window is asked to close, and
// the program ends only once all have closed.
TEST(LastResort, QuitClosesTheWindowsThenEndsTheProgram) {
    closeAllWindows();
    auto& dialogs = *fakes().dialogs;
    dialogs.reset();
    dialogs.quitOnLastResort = true;
    int ended = 0;
    App::instance()->endProgram = [&] { ++ended; };
    new DemoWindow();
    new DemoWindow();
    App::instance()->Event_UnhandledException("x", {});
    spin();
    EXPECT_EQ(App::instance()->WindowCount(), 0);
    EXPECT_EQ(ended, 1);
    App::instance()->endProgram = {};
    dialogs.reset();
}

TEST(LaunchHandler, SelfTestPasses) { EXPECT_NO_THROW(App::instance()->Event_Open()); }

TEST(Beep2, PlaysTheRefusalSignalOnThePlayerThread) {
    fakes().takeNotes();
    const int64_t start = fakes().clock.time();
    App::instance()->Beep2("C");
    App::instance()->melodies().waitIdle();
    auto notes = fakes().takeNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (NoteEvent{start, 60, 50}));
    EXPECT_EQ(notes[1], (NoteEvent{start + 250, 60, 0}));
}

}  // namespace
}  // namespace vornic::app::testing

namespace vornic::app::testing {
namespace {

// The trail picture of folded lines: the left half of its bitmap, clear
// where the right half is white.
TEST(AppStartUp, InstallsTheFoldedTrailPictureWithItsMask) {
    const QPixmap* trail = editor::pixmapOf(editor::EditorGlobals::BlockFoldedTrailImage());
    ASSERT_NE(trail, nullptr);
    const QImage whole(":/markers/blockFoldedTrailMarker.bmp");
    ASSERT_FALSE(whole.isNull());
    EXPECT_EQ(trail->size(), QSize(whole.width() / 2, whole.height()));
    QImage image = trail->toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(0, 4)), 255);  // the frame
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);    // inside, clear
    EXPECT_EQ(qAlpha(image.pixel(4, 4)), 255);  // a dot
}

}  // namespace
}  // namespace vornic::app::testing
