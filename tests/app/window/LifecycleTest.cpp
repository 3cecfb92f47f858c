// The window's lifecycle and simplest commands: what a new window shows,
// the enabling of Undo, Redo, Run and Stop, Undo and Redo with the edited
// flag, and closing with and without the Save Changes sheet.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <atomic>

#include "../WaitFor.h"
#include "WindowTestSupport.h"
#include "app/run/ResultView.h"
#include "base/RunControl.h"

namespace vornic::app::testing {
namespace {

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        fakes().takeNotes();
        w = new DemoWindow();
        w->show();
        spin();
    }
    void TearDown() override { closeAllWindows(); }
    DemoWindow* w = nullptr;
};

TEST_F(Lifecycle, ANewWindowIsUntitledCleanAndPrepared) {
    editor::CodeEditor& e = w->TestField();
    EXPECT_EQ(w->Title(), "Untitled1.vnx");
    EXPECT_EQ(w->windowTitle(), "Untitled1.vnx[*]");
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_FALSE(e.CanUndo());
    EXPECT_FALSE(w->file.has_value());
    EXPECT_FALSE(enabled("EditUndo"));
    EXPECT_FALSE(enabled("EditRedo"));
    EXPECT_FALSE(enabled("ProgramRun"));  // an empty editor
    EXPECT_FALSE(enabled("ProgramStop"));
    // A new window's text is still empty when the window opens. Over a
    // text, Open re-indents it (visual indentation keeps the leading blanks
    // out of the text), then starts a clean history.
    e.setText("program p\n  print\nend program");
    w->Event_Open();
    EXPECT_EQ(e.Text(), "program p\nprint\nend program");
    EXPECT_FALSE(e.CanUndo());
    EXPECT_FALSE(w->isWindowModified());
}

TEST_F(Lifecycle, UndoRedoAndTheEditedFlagFollowTheEditor) {
    editor::CodeEditor& e = w->TestField();
    type(*w, "stack");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(enabled("EditUndo"));
    EXPECT_FALSE(enabled("EditRedo"));
    EXPECT_TRUE(enabled("ProgramRun"));
    MenuDispatch::instance().choose("EditUndo", 0);
    EXPECT_EQ(e.Text(), "");
    EXPECT_FALSE(w->isWindowModified());  // back at the saved state
    EXPECT_FALSE(enabled("EditUndo"));
    EXPECT_TRUE(enabled("EditRedo"));
    MenuDispatch::instance().choose("EditRedo", 0);
    EXPECT_EQ(e.Text(), "stack");
    EXPECT_TRUE(w->isWindowModified());
}

TEST_F(Lifecycle, ClosingAsksOnlyForAnEditedText) {
    struct Case {
        const char* typed;
        QString answer;
        bool staysOpen;
        int sheets;
        int sheetClosed;
    } cases[] = {
        {"", "", false, 0, 0},           // nothing to lose: no question
        {"x", "NoSave", false, 1, 1},    // "Don't Save": closes, the sheet is closed
        {"x", "Cancel", true, 1, 0},     // stays open, the sheet only hidden
        {"x", "Other", false, 1, 1},     // anything else closes
    };
    for (const Case& c : cases) {
        closeAllWindows();
        fakes().dialogs->reset();
        auto* win = new DemoWindow();
        win->show();
        if (*c.typed) type(*win, c.typed);
        fakes().dialogs->sheetAnswer = c.answer;
        MenuDispatch::instance().choose("FileClose", 0);
        spin();
        EXPECT_EQ(MenuDispatch::instance().windowCount() == 1, c.staysOpen) << c.answer.toStdString();
        EXPECT_EQ(fakes().dialogs->sheetShown, c.sheets) << c.answer.toStdString();
        EXPECT_EQ(fakes().dialogs->sheetClosed, c.sheetClosed) << c.answer.toStdString();
    }
}

TEST_F(Lifecycle, SaveOnTheSheetWithACancelledDialogKeepsTheWindow) {
    type(*w, "x");
    fakes().dialogs->sheetAnswer = "Save";
    EXPECT_FALSE(w->close());
    spin();
    EXPECT_EQ(MenuDispatch::instance().windowCount(), 1);
    ASSERT_EQ(fakes().dialogs->saveDialogs.size(), 1u);
    EXPECT_EQ(fakes().dialogs->saveDialogs[0], "Text/vnx|vnx|Untitled1.vnx");
    EXPECT_TRUE(w->isWindowModified());
}

}  // namespace
}  // namespace vornic::app::testing

namespace vornic::app::testing {
namespace {

// A window whose runs go on until they are stopped.
class EndlessRuns : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        saved_ = DemoWindow::scriptRunner();
        DemoWindow::scriptRunner() = [this](LineHandler&, const std::string&) -> std::string {
            ++started;
            for (;;) yieldPoint();
        };
        w = new DemoWindow();
        w->show();
        type(*w, "while 1");
    }
    void TearDown() override {
        closeAllWindows();
        DemoWindow::scriptRunner() = saved_;
    }
    DocumentRun::ScriptRunner saved_;
    std::atomic<int> started{0};
    DemoWindow* w = nullptr;
};

TEST_F(EndlessRuns, RunIsOffAndStopOnForTheWholeRun) {
    EXPECT_TRUE(enabled("ProgramRun"));
    MenuDispatch::instance().choose("ProgramRun", 0);
    EXPECT_TRUE(w->runIsActive());
    EXPECT_FALSE(enabled("ProgramRun"));
    EXPECT_TRUE(enabled("ProgramStop"));
    // Well inside the run: its body going, its first updates shown.
    ASSERT_TRUE(waitFor([&] { return started == 1 && w->ProgressBar1()->isVisible(); }));
    EXPECT_FALSE(enabled("ProgramRun"));
    EXPECT_TRUE(enabled("ProgramStop"));
    MenuDispatch::instance().choose("ProgramStop", 0);
    EXPECT_FALSE(w->runIsActive());
    EXPECT_TRUE(enabled("ProgramRun"));
    EXPECT_FALSE(enabled("ProgramStop"));
    ASSERT_TRUE(w->Notebook()->shownHtml());
    EXPECT_NE(w->Notebook()->shownHtml()->find("Stopped by user"), std::string::npos);
}

TEST_F(EndlessRuns, ClosingTheWindowStopsTheRunAndWaitsForIt) {
    MenuDispatch::instance().choose("ProgramRun", 0);
    ASSERT_TRUE(waitFor([&] { return started != 0; }));
    ASSERT_EQ(started, 1);
    fakes().dialogs->sheetAnswer = "NoSave";
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->runIsActive());  // the worker has ended and was joined
    spin();
    EXPECT_EQ(MenuDispatch::instance().windowCount(), 0);
}

}  // namespace
}  // namespace vornic::app::testing
