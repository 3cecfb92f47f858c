// No exception goes back into Qt: the main thread's catch takes an
// exception of any type, and each callback that the application hands Qt
// (menu items, the document window's timers and scroll bars, the find
// window's buttons) gives what it throws to the last-resort dialog. The
// callbacks are fired straight from the tests, with no event delivery
// around them, so only their own guard stands between the exception and
// the caller.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "../window/WindowTestSupport.h"
#include "app/find/CodeEditorFindTarget.h"
#include "app/find/FindWindow.h"
#include "app/shell/App.h"
#include "editor/control/CodeEditor.h"

namespace vornic::app::testing {
namespace {

// A receiver whose every event fails in the way it was given.
class FailingReceiver final : public QObject {
public:
    explicit FailingReceiver(std::function<void()> fail) : fail_(std::move(fail)) {}
    bool event(QEvent*) override {
        fail_();
        return true;
    }

private:
    std::function<void()> fail_;
};

struct Unrelated {};

TEST(MainThreadCatch, TakesAnExceptionOfAnyType) {
    // A standard exception gives its text, and where it was raised may
    // follow; of any other type nothing can be read: the dialog shows no
    // text and no frames, only its request.
    struct Case {
        const char* what;
        std::function<void()> fail;
        QString message;
        bool framesMayFollow;
    };
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("disk gone"); }, "disk gone", true},
        {"an int", [] { throw 42; }, "", false},
        {"a class of its own", [] { throw Unrelated{}; }, "", false},
    };
    FakeDialogs& dialogs = *fakes().dialogs;
    for (const Case& c : cases) {
        dialogs.reset();
        FailingReceiver receiver(c.fail);
        QEvent event(QEvent::User);
        EXPECT_NO_THROW(QCoreApplication::sendEvent(&receiver, &event)) << c.what;
        EXPECT_EQ(dialogs.lastResortTexts.size(), 1u) << c.what;
        if (dialogs.lastResortTexts.empty()) continue;
        const QString& shown = dialogs.lastResortTexts[0];
        const QString withoutFrames = LastResortExplanation(c.message, {});
        if (c.framesMayFollow)
            EXPECT_TRUE(shown.startsWith(withoutFrames)) << c.what << ": " << shown.toStdString();
        else
            EXPECT_EQ(shown.toStdString(), withoutFrames.toStdString()) << c.what;
    }
    dialogs.reset();
}

// A document window whose timers' actions fail while failure is set. What
// the timers ask of the editor control (a repaint, the focus) cannot fail,
// so the window's own actions fail in its place.
class FailingTimersWindow final : public DemoWindow {
public:
    void Redrawtimer_Action() override {
        failIfAsked();
        DemoWindow::Redrawtimer_Action();
    }
    void keepFocusInTextfieldTimer_Action() override {
        failIfAsked();
        DemoWindow::keepFocusInTextfieldTimer_Action();
    }
    std::string failure;

private:
    void failIfAsked() const {
        if (!failure.empty()) throw std::runtime_error(failure);
    }
};

class WindowCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        w = new FailingTimersWindow();
        spin();
    }
    void TearDown() override {
        closeAllWindows();
        fakes().dialogs->reset();
    }
    FailingTimersWindow* w = nullptr;
};

// The document window's callbacks when what they call fails: a menu
// handler, the timers' actions, and the editor control under the scroll
// bar (through the host's handler of its scrolling).
TEST_F(WindowCallbacks, EachCallbackHandsItsExceptionToTheLastResortDialog) {
    editor::CodeEditor& editor = w->TestField();
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "x\n";
    editor.setText(lines);
    ASSERT_GT(w->verticalSB()->maximum(), 1) << "the control gives the bar its range";
    editor.Events.VerticalScrollValueChanged = [this] {
        if (!w->failure.empty()) throw std::runtime_error(w->failure);
    };
    w->menuHandlers().add("FileNewWIndow", []() -> bool { throw std::runtime_error("failed"); });
    struct Case {
        const char* callback;
        std::function<void()> fire;
    };
    // A timer's timeout, emitted as the timer emits it.
    auto timeout = [](QTimer* timer) { ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout")); };
    const Case cases[] = {
        {"a menu item", [] { MenuBar1::instance().item("FileNewWIndow")->trigger(); }},
        {"the redraw timer", [&] { timeout(w->Redrawtimer()); }},
        {"the focus timer", [&] { timeout(w->keepFocusInTextfieldTimer()); }},
        {"the vertical scroll bar", [&] { w->verticalSB()->setValue(w->verticalSB()->value() + 1); }},
    };
    FakeDialogs& dialogs = *fakes().dialogs;
    for (const Case& c : cases) {
        dialogs.reset();
        w->failure = "failed";
        EXPECT_NO_THROW(c.fire()) << c.callback;
        w->failure.clear();
        EXPECT_EQ(dialogs.lastResortTexts.size(), 1u) << c.callback;
        if (!dialogs.lastResortTexts.empty()) {
            EXPECT_TRUE(dialogs.lastResortTexts[0].startsWith("failed\n\n")) << c.callback;
        }
    }
    EXPECT_EQ(App::instance()->WindowCount(), 1) << "the window stays";
}

// Replace All on the program's editor, whose host fails at the second
// replacement.
class FailingReplaceAll : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        w = new DemoWindow();
        w->show();
        FindWindow::resetForTests();
        FindWindow::setCurrentFocusedField([this]() -> std::shared_ptr<FindTarget> {
            return std::make_shared<CodeEditorFindTarget>(control().shared_from_this());
        });
    }
    void TearDown() override {
        FindWindow::resetForTests();
        FindWindow::setCurrentFocusedField(CodeEditorFindTarget::FocusedField());
        FindWindow::setAlertWithoutEditor([] { App::instance()->alert().beep(); });
        closeAllWindows();
        fakes().dialogs->reset();
    }
    editor::CodeEditor& control() { return w->TestField(); }

    DemoWindow* w = nullptr;
};

TEST_F(FailingReplaceAll, TheDialogTellsAndTheEditorStillRepaints) {
    editor::CodeEditor& e = control();
    e.setText("one one one");
    int inserted = 0;
    e.Events.TextInserted = [&](int64_t, const std::string&) {
        if (++inserted == 2) throw std::runtime_error("refused");
    };
    int redrawRequests = 0;
    e.Events.AskRedraw = [&, ask = e.Events.AskRedraw] {
        ++redrawRequests;
        if (ask) ask();
    };
    FindWindow& find = FindWindow::instance();
    FindWindow::shared().lastSearchTerm = "one";
    FindWindow::shared().lastReplaceTerm = "two";

    EXPECT_NO_THROW(find.btnReplaceAll()->click());
    ASSERT_EQ(fakes().dialogs->lastResortTexts.size(), 1u);
    EXPECT_TRUE(fakes().dialogs->lastResortTexts[0].startsWith("refused\n\n"));
    EXPECT_FALSE(e.IgnoreRepaint());
    const int before = redrawRequests;
    e.Redraw(false);
    EXPECT_GT(redrawRequests, before) << "a repaint is asked for again";

    // The program goes on: the same button, with the host failing no more,
    // replaces the rest.
    e.Events.TextInserted = {};
    find.btnReplaceAll()->click();
    EXPECT_EQ(e.Text(), "two two two");
    EXPECT_FALSE(e.IgnoreRepaint());
    EXPECT_EQ(fakes().dialogs->lastResortTexts.size(), 1u);
}

}  // namespace
}  // namespace vornic::app::testing
