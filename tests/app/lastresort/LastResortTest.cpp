// The last-resort dialog on a small screen: however long its call stack or
// message, it fits the screen's available area with both its buttons, and
// keeps every line of what it tells. And the road to it from the start: an
// exception handed over while the App is being made reaches it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <atomic>
#include <memory>
#include <stdexcept>

#include "../WaitFor.h"
#include "../services/AppTestSupport.h"
#include "LastResortSupport.h"
#include "app/services/Services.h"
#include "app/shell/App.h"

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

TEST(LastResortDialog, FitsASmallScreenWithBothButtonsAndKeepsEveryLine) {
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
    Services real = Services::real();
    for (const Case& c : cases) {
        bool inspected = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr) << c.what;
            inspected = true;
            const QRect available = dialog->screen()->availableGeometry();
            ASSERT_EQ(available.size(), kSmallScreen);
            EXPECT_TRUE(available.contains(dialog->frameGeometry()))
                << c.what << ": " << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height()
                << " at " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
            for (const char* name : {"Quit", "Continue"}) {
                QAbstractButton* button = buttonNamed(dialog, name);
                ASSERT_NE(button, nullptr) << c.what << ": " << name;
                EXPECT_TRUE(button->isVisible()) << c.what << ": " << name;
                EXPECT_TRUE(available.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                    << c.what << ": " << name;
            }
            // Nothing is left out: the whole message, the request, every frame.
            const QString shown = shownText(dialog);
            EXPECT_TRUE(shown.contains(c.message)) << c.what;
            EXPECT_TRUE(shown.contains("Please send this information to the developer.")) << c.what;
            for (const QString& frame : c.callStack) EXPECT_TRUE(shown.contains(frame)) << c.what << ": " << frame.toStdString();
            // Its two areas tell what the fakes record.
            const QList<QTextEdit*> explanation = dialog->findChildren<QTextEdit*>();
            const QList<QPlainTextEdit*> callStack = dialog->findChildren<QPlainTextEdit*>();
            ASSERT_EQ(explanation.size(), 1) << c.what;
            ASSERT_EQ(callStack.size(), 1) << c.what;
            EXPECT_EQ(explanation[0]->toPlainText() + '\n' + callStack[0]->toPlainText(),
                      LastResortExplanation(c.message, c.callStack))
                << c.what;
            buttonNamed(dialog, "Continue")->click();
        });
        EXPECT_FALSE(real.dialogs->lastResort(c.message, c.callStack)) << c.what;
        EXPECT_TRUE(inspected) << c.what;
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
        EXPECT_TRUE(text.mid(head.size()).section('\n', 0, 0).contains("failToStartTheNotePlayer"))
            << text.toStdString();
    }
}

}  // namespace
}  // namespace vornic::app::testing
