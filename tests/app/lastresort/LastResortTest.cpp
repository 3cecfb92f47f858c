// The last-resort dialog on a small screen: however long its call stack or
// message, it fits the screen's available area with both its buttons, and
// keeps every line of what it tells; beside a larger primary screen, it
// fits the screen it shows on. And the road to it from the start: an
// exception handed over while the App is being made reaches it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "../WaitFor.h"
#include "../services/AppTestSupport.h"
#include "LastResortSupport.h"
#include "app/services/Services.h"
#include "app/shell/App.h"

// A rectangle in a failed expectation shows as its size and place.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace vornic::app::testing {

std::atomic<App*> gAppSeenByTheMelodyThread{nullptr};

// Out of line, so that the raise site names it.
[[gnu::noinline, gnu::noclone]] std::unique_ptr<NotePlayer> failToStartTheNotePlayer() {
    gAppSeenByTheMelodyThread.store(App::instance());
    throw std::runtime_error("The sound font could not be loaded.");
}

namespace {

// An App with recording fakes, whose note player fails as the App starts:
// made on the melody thread while the App is being made, its failure is
// handed to the last-resort handler then.
struct StartedApp {
    StartedApp() {
        Services services;
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        services.dialogs = std::move(fake);
        services.documentDialogs = std::make_unique<FakeDocumentDialogs>();
        services.alert = std::make_unique<FakeAlert>();
        services.urlOpener = std::make_unique<FakeUrlOpener>();
        services.notePlayer = failToStartTheNotePlayer;
        app = std::make_unique<App>(argc, argv, std::move(services));
        app->setQuitOnLastWindowClosed(false);
    }

    int argc = 1;
    char name[21] = "app_lastresort_tests";
    char* argv[2] = {name, nullptr};
    FakeDialogs* dialogs = nullptr;
    std::unique_ptr<App> app;
};

// Frames as the raise sites name them, each some 90 characters wide.
QStringList frames(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out << QString("vornic::app::DemoWindow::someStepOfTheRun%1(int, QString const&) at app/window/DemoWindow.cpp:%2")
                   .arg(i)
                   .arg(100 + i);
    }
    return out;
}

QString lines(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << QString("line %1 of a long message").arg(i);
    return out.join('\n');
}

// Every text the dialog shows, wherever it shows it.
QString shownText(QWidget* dialog) {
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    for (const QPlainTextEdit* edit : dialog->findChildren<QPlainTextEdit*>()) texts << edit->toPlainText();
    for (const QTextEdit* edit : dialog->findChildren<QTextEdit*>()) texts << edit->toPlainText();
    return texts.join('\n');
}

QAbstractButton* buttonNamed(QWidget* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// Shows the real dialog for message and callStack, hands it to inspect
// while it is up, then presses "Continue".
void inspectTheDialog(const QString& what, const QString& message, const QStringList& callStack,
                      const std::function<void(QWidget&)>& inspect) {
    Services real = Services::real();
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr) << what.toStdString();
        inspected = true;
        inspect(*dialog);
        buttonNamed(dialog, "Continue")->click();
    });
    EXPECT_FALSE(real.dialogs->lastResort(message, callStack)) << what.toStdString();
    EXPECT_TRUE(inspected) << what.toStdString();
}

// The dialog and both its buttons lie within the available area of the
// screen that holds screenArea.
void expectWithinScreen(QWidget& dialog, const QRect& screenArea, const QString& what) {
    const QRect available = QGuiApplication::screenAt(screenArea.center())->availableGeometry();
    const QRect frame = dialog.frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << what.toStdString() << ": " << ::testing::PrintToString(frame);
    for (const char* name : {"Quit", "Continue"}) {
        QAbstractButton* button = buttonNamed(&dialog, name);
        ASSERT_NE(button, nullptr) << what.toStdString() << ": " << name;
        EXPECT_TRUE(button->isVisible()) << what.toStdString() << ": " << name;
        EXPECT_TRUE(available.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
            << what.toStdString() << ": " << name;
    }
}

// No window active, the cursor on the screen that holds screenArea.
void cursorOn(const QRect& screenArea) {
    QCursor::setPos(screenArea.center());
    ASSERT_TRUE(waitFor([] { return QApplication::activeWindow() == nullptr; }));
}

TEST(LastResortDialogFit, FitsASmallScreenWithBothButtonsAndKeepsEveryLine) {
    struct Case {
        const char* what;
        QString message;
        QStringList callStack;
    } cases[] = {
        {"sixty frames", "Something broke", frames(60)},
        {"no frames", "Unit Test evaluation failed", {}},
        {"a frame wider than the screen", "Something broke",
         QStringList{QString(600, u'w') + "() at a.cpp:1"} + frames(3)},
        {"a message of two hundred lines, then sixty frames", lines(200), frames(60)},
        {"a message of one long line", QString(5000, u'm'), frames(2)},
    };
    const StartedApp started;
    cursorOn(kSmallScreen);
    for (const Case& c : cases) {
        inspectTheDialog(c.what, c.message, c.callStack, [&](QWidget& dialog) {
            ASSERT_EQ(dialog.screen()->availableGeometry(), kSmallScreen) << c.what;
            expectWithinScreen(dialog, kSmallScreen, c.what);
            // Nothing is left out: the whole message, the request, every frame.
            const QString shown = shownText(&dialog);
            EXPECT_TRUE(shown.contains(c.message)) << c.what;
            EXPECT_TRUE(shown.contains("Please send this information to the developer.")) << c.what;
            for (const QString& frame : c.callStack) EXPECT_TRUE(shown.contains(frame)) << c.what << ": " << frame.toStdString();
            // Its two areas tell what the fakes record.
            const QList<QTextEdit*> explanation = dialog.findChildren<QTextEdit*>();
            const QList<QPlainTextEdit*> callStack = dialog.findChildren<QPlainTextEdit*>();
            ASSERT_EQ(explanation.size(), 1) << c.what;
            ASSERT_EQ(callStack.size(), 1) << c.what;
            EXPECT_EQ(explanation[0]->toPlainText() + '\n' + callStack[0]->toPlainText(),
                      LastResortExplanation(c.message, c.callStack))
                << c.what;
        });
    }
}

// Two screens, a large primary one and a small one beside it: the dialog
// shows on the active window's screen, else on the one under the cursor,
// and fits that one, whichever it is.
TEST(LastResortDialogFit, FitsTheScreenItShowsOn) {
    struct Case {
        const char* what;
        std::optional<QRect> window;  // the active window's screen, if any
        QRect cursor;
        QRect shownOn;
    } cases[] = {
        {"the window and the cursor on the small screen", kSmallScreen, kSmallScreen, kSmallScreen},
        {"the window on the small screen, the cursor on the large one", kSmallScreen, kLargeScreen, kSmallScreen},
        {"the window on the large screen, the cursor on the small one", kLargeScreen, kSmallScreen, kLargeScreen},
        {"no window, the cursor on the small screen", std::nullopt, kSmallScreen, kSmallScreen},
        {"no window, the cursor on the large screen", std::nullopt, kLargeScreen, kLargeScreen},
    };
    const StartedApp started;
    for (const Case& c : cases) {
        cursorOn(c.cursor);
        std::unique_ptr<QWidget> window;
        if (c.window) {
            window = std::make_unique<QWidget>();
            window->setGeometry(QRect(c.window->topLeft() + QPoint(100, 100), QSize(600, 400)));
            window->show();
            window->activateWindow();
            ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window.get(); })) << c.what;
            ASSERT_EQ(window->screen()->geometry(), *c.window) << c.what;
        }
        inspectTheDialog(c.what, "Something broke", frames(60), [&](QWidget& dialog) {
            EXPECT_EQ(dialog.screen()->geometry(), c.shownOn) << c.what;
            expectWithinScreen(dialog, c.shownOn, c.what);
        });
    }
}

// The note player is made on the melody thread as the App starts; its
// failure is handed to the last-resort handler while the App is still
// being made, and must reach the dialog, named where it was raised. The
// hand-over races with the rest of the start, so the App starts a few
// times; every start must show it.
TEST(StartUp, AFailureHandedOverWhileTheAppIsMadeReachesTheDialog) {
    for (int start = 0; start < 10; ++start) {
        gAppSeenByTheMelodyThread.store(nullptr);
        const StartedApp started;
        // The melody thread makes its player before its first melody: once
        // a melody has played, the failure has been handed over.
        started.app->melodies().enqueue("");
        started.app->melodies().waitIdle();
        EXPECT_EQ(gAppSeenByTheMelodyThread.load(), started.app.get()) << "start " << start;
        deliverPosted();
        ASSERT_EQ(started.dialogs->lastResortTexts.size(), 1u) << "start " << start;
        const QString text = started.dialogs->lastResortTexts[0];
        const QString head = "The sound font could not be loaded.\n\nPlease send this information to the developer.\n";
        ASSERT_TRUE(text.startsWith(head)) << text.toStdString();
        // Where the throw hook is (tests/CMakeLists.txt), the raise site
        // names the raising function first.
        if (VORNIC_RAISE_SITES) {
            EXPECT_TRUE(text.mid(head.size()).section('\n', 0, 0).contains("failToStartTheNotePlayer"))
                << text.toStdString();
        }
    }
}

}  // namespace
}  // namespace vornic::app::testing
