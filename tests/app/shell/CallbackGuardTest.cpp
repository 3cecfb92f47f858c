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
#include "app/window/HostedCodeEditor.h"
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
    struct Case {
        const char* what;
        std::function<void()> fail;
        const char* shownFirst;  // how the dialog's text begins
    };
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("disk gone"); }, "disk gone\n\n"},
        {"an int", [] { throw 42; }, ""},
        {"a class of its own", [] { throw Unrelated{}; }, ""},
    };
    FakeDialogs& dialogs = *fakes().dialogs;
    for (const Case& c : cases) {
        dialogs.reset();
        FailingReceiver receiver(c.fail);
        QEvent event(QEvent::User);
        EXPECT_NO_THROW(QCoreApplication::sendEvent(&receiver, &event)) << c.what;
        EXPECT_EQ(dialogs.lastResortTexts.size(), 1u) << c.what;
        if (!dialogs.lastResortTexts.empty())
            EXPECT_TRUE(dialogs.lastResortTexts[0].startsWith(c.shownFirst)) << c.what;
    }
    dialogs.reset();
}

// The document window's callbacks over an editor that fails whatever the
// window asks of it.
TEST_F(WindowOverDouble, EachCallbackHandsItsExceptionToTheLastResortDialog) {
    EditorDouble& editor = editorOf(*w);
    w->verticalSB()->setRange(0, 100);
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
        editor.failure = "failed";
        EXPECT_NO_THROW(c.fire()) << c.callback;
        editor.failure.clear();
        EXPECT_EQ(dialogs.lastResortTexts.size(), 1u) << c.callback;
        if (!dialogs.lastResortTexts.empty())
            EXPECT_TRUE(dialogs.lastResortTexts[0].startsWith("failed\n\n")) << c.callback;
    }
    EXPECT_EQ(App::instance()->WindowCount(), 1) << "the window stays";
    dialogs.reset();
}

// Replace All on the program's editor, whose host fails at the second
// replacement.
class FailingReplaceAll : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        saved_ = DemoWindow::editorFactory();
        DemoWindow::editorFactory() = [](QWidget* parent) { return std::make_unique<HostedCodeEditor>(parent); };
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
        DemoWindow::editorFactory() = saved_;
        fakes().dialogs->reset();
    }
    editor::CodeEditor& control() { return dynamic_cast<HostedCodeEditor&>(w->TestField()).control(); }

    HostedEditorFactory saved_;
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
