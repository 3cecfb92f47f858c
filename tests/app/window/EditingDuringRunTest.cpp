// What may change the script while a run holds the window's editor: no
// command that changes its text, from the menus or the find window, until
// the run ends or is stopped; then every one of them works again. The
// commands that only read the text or move the selection stay as they are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <functional>

#include "../WaitFor.h"
#include "WindowTestSupport.h"
#include "app/find/CodeEditorFindTarget.h"
#include "app/find/FindWindow.h"
#include "base/RunControl.h"
#include "editor/control/CodeEditor.h"

namespace vornic::app::testing {
namespace {

// The items whose commands change the editor's text.
const char* const kTextCommands[] = {
    "EditUndo", "EditRedo", "EditCut", "EditPaste", "EditClear", "FindReplace", "FindReplaceFindNext",
    "ProgramComment", "ProgramUncomment",
};

// The find window's buttons that change the text, and the operations
// behind them.
struct FindButton {
    const char* name;
    QPushButton* (FindWindow::*button)() const;
    void (*operation)();
};
const FindButton kReplaceButtons[] = {
    {"Replace", &FindWindow::btnReplace, &FindWindow::replace},
    {"Replace & Find", &FindWindow::btnReplaceAndFind, &FindWindow::replaceAndFind},
    {"Replace All", &FindWindow::btnReplaceAll, &FindWindow::replaceAll},
};

constexpr const char* kScript = "// note\nselect a\nselect b\n";

class EditingDuringRun : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        FindWindow::resetForTests();
        FindWindow::setCurrentFocusedField(CodeEditorFindTarget::FocusedField());
        FindWindow::setAlertWithoutEditor([] { AppServices::current()->alert().beep(); });
        saved_ = DemoWindow::scriptRunner();
        // A run that goes on until the test lets it end (or stops it).
        DemoWindow::scriptRunner() = [this](LineHandler&, const std::string&) -> std::string {
            ++started;
            while (!release) yieldPoint();
            return std::string();
        };
        w = openWindow();
    }
    void TearDown() override {
        closeAllWindows();
        FindWindow::resetForTests();
        FindWindow::setCurrentFocusedField(CodeEditorFindTarget::FocusedField());
        DemoWindow::scriptRunner() = saved_;
    }

    static DemoWindow* openWindow() {
        auto* window = new DemoWindow();
        window->show();
        // The window gives its editor the focus half a second after it was
        // built; until then a focus the test moves (to the menu bar before a
        // run) can be taken back from under it.
        EXPECT_TRUE(focusTimerDone(*window));
        focusEditor(*window);
        return window;
    }

    // The window active and in front for the menus.
    static void activate(DemoWindow& window) {
        window.activateWindow();
        MenuDispatch::instance().bringToFront(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangCeilingMs));
    }

    // The window active, its editor focused: the editor the find operations
    // act on.
    static void focusEditor(DemoWindow& window) {
        activate(window);
        window.TestFieldWidget()->setFocus();
        ASSERT_TRUE(waitFor([&] {
            return window.TestFieldWidget()->hasFocus() &&
                   editor::CodeEditor::CurrentFocusedField().get() == &window.TestField();
        }));
    }

    // The script with something for every text command to do: an edit to
    // undo and one to redo, a commented line, text on the clipboard, a
    // term to find and replace.
    void prepare(DemoWindow& window) {
        editor::CodeEditor& e = window.TestField();
        e.setText(kScript);
        e.ResetUndo();
        e.setSelStart(e.TextLength());
        type(window, "x");
        type(window, "y");
        e.Undo();
        ASSERT_TRUE(e.CanUndo());
        ASSERT_TRUE(e.CanRedo());
        QGuiApplication::clipboard()->setText("pasted");
        FindWindow::shared().lastSearchTerm = "select";
        FindWindow::shared().lastReplaceTerm = "Q";
    }

    // Starts the run with the keyboard in the menu bar, as when a menu is
    // opened from the keyboard: the editor stays the control the Edit items
    // act on, so its own Cut, Paste and Delete are reachable too.
    void startRun() {
        w->menuBar()->setFocus();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == w->menuBar(); }));
        MenuDispatch::instance().choose("ProgramRun", 0);
        ASSERT_TRUE(waitFor([&] { return started == 1 && !w->TestFieldWidget()->isEnabled(); }));
        ASSERT_TRUE(w->runIsActive());
        ASSERT_EQ(QApplication::focusWidget(), w->menuBar());
        spin();
    }

    // Every text command, from the menus and from the find window, is off
    // and, chosen anyway, leaves the running window's text as it is; each
    // from the state the run shows, its line selected. What only reads the
    // text stays on.
    void expectTextCommandsRefused() {
        editor::CodeEditor& e = w->TestField();
        const std::string text = e.Text();
        const int64_t selStart = e.SelStart();
        const int64_t selLength = e.SelLength();
        ASSERT_GT(selLength, 0) << "the run selected the line it shows";
        for (const char* name : kTextCommands) {
            select(*w, selStart, selLength);
            const std::string before = e.Text();
            EXPECT_FALSE(enabled(name)) << name;
            MenuDispatch::instance().choose(name, 0);
            EXPECT_EQ(e.Text(), before) << name;
        }
        select(*w, selStart, selLength);
        for (const char* name : {"EditCopy", "EditSelectAll", "FindFind", "FindFindNext", "FileSave", "ProgramStop"})
            EXPECT_TRUE(enabled(name)) << name;

        FindWindow& find = FindWindow::instance();
        MenuDispatch::instance().bringToFront(&find);
        MenuDispatch::instance().refreshNow();
        for (const FindButton& b : kReplaceButtons) {
            select(*w, selStart, selLength);
            const std::string before = e.Text();
            EXPECT_FALSE((find.*b.button)()->isEnabled()) << b.name;
            (find.*b.button)()->click();
            b.operation();  // as a click that came before the button went off
            EXPECT_EQ(e.Text(), before) << b.name;
            EXPECT_EQ(e.SelStart(), selStart) << b.name;
        }
        EXPECT_TRUE(find.btnNext()->isEnabled());
        EXPECT_EQ(e.Text(), text) << "the run's text is the script it ran";
        activate(*w);
    }

    // Every text command is on and changes the text, each from a prepared
    // script with its first two lines selected.
    void expectTextCommandsWork(const char* when) {
        editor::CodeEditor& e = w->TestField();
        for (const char* name : kTextCommands) {
            prepare(*w);
            focusEditor(*w);
            select(*w, 0, 16);  // "// note\nselect a"
            const std::string before = e.Text();
            EXPECT_TRUE(enabled(name)) << when << ": " << name;
            MenuDispatch::instance().choose(name, 0);
            EXPECT_NE(e.Text(), before) << when << ": " << name;
        }
        for (const FindButton& b : kReplaceButtons) {
            prepare(*w);
            focusEditor(*w);
            const std::string before = e.Text();
            FindWindow& find = FindWindow::instance();
            MenuDispatch::instance().bringToFront(&find);
            MenuDispatch::instance().refreshNow();
            EXPECT_TRUE((find.*b.button)()->isEnabled()) << when << ": " << b.name;
            (find.*b.button)()->click();
            EXPECT_NE(e.Text(), before) << when << ": " << b.name;
        }
    }

    DocumentRun::ScriptRunner saved_;
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    DemoWindow* w = nullptr;
};

// The run ends by itself, or is stopped: until then no text command
// changes the script; then every one of them works again.
TEST_F(EditingDuringRun, TextCommandsAreRefusedUntilTheRunEndsOrStops) {
    struct Ending {
        const char* name;
        std::function<void()> end;
    } endings[] = {
        {"ends", [this] { release = true; }},
        {"stopped", [] { MenuDispatch::instance().choose("ProgramStop", 0); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        closeAllWindows();
        started = 0;
        release = false;
        w = openWindow();
        prepare(*w);
        const std::string script = w->TestField().Text();
        startRun();
        expectTextCommandsRefused();
        ASSERT_TRUE(w->runIsActive());
        ending.end();
        ASSERT_TRUE(waitFor([&] { return !w->runIsActive(); }));
        spin();
        EXPECT_EQ(w->TestField().Text(), script);
        expectTextCommandsWork(ending.name);
    }
}

// The lock is the running window's own: another window's editor takes
// the commands meanwhile, from the menus and from the find window, which
// follows the editor it acts on.
TEST_F(EditingDuringRun, OnlyTheRunningWindowsEditorIsHeld) {
    prepare(*w);
    startRun();
    const std::string running = w->TestField().Text();
    DemoWindow* other = openWindow();
    prepare(*other);
    focusEditor(*other);
    select(*other, 0, 7);
    EXPECT_TRUE(enabled("ProgramComment"));
    MenuDispatch::instance().choose("ProgramComment", 0);
    EXPECT_EQ(other->TestField().Text().substr(0, 10), "// // note");
    FindWindow& find = FindWindow::instance();
    MenuDispatch::instance().bringToFront(&find);
    MenuDispatch::instance().refreshNow();
    EXPECT_TRUE(find.btnReplaceAll()->isEnabled());
    find.btnReplaceAll()->click();
    EXPECT_EQ(other->TestField().Text().find("select"), std::string::npos);

    // Back in the running window: off again.
    activate(*w);
    EXPECT_FALSE(enabled("ProgramComment"));
    EXPECT_EQ(w->TestField().Text(), running);
    EXPECT_TRUE(w->runIsActive());
}

}  // namespace
}  // namespace vornic::app::testing
