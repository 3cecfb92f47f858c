// Running scripts in a document window (over the real interpreter and
// result view): a run's end state on the window's own controls, Stop
// through the menu with the state it leaves, and the selection run.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTemporaryDir>
#include <fstream>

#include "../WaitFor.h"
#include "WindowTestSupport.h"
#include "app/run/DocumentRun.h"
#include "app/run/ErrorIcon.h"
#include "app/run/ResultView.h"
#include "editor/widget/InfoBar.h"

namespace vornic::app::testing {
namespace {

// Drives script runs in a shown window from start to end and checks what they leave on its
// controls. SetUp gives each test a fresh window, and the tests fill its editor and start a run by
// menu or by selection. A run goes on while the event loop turns, so the tests wait for
// runIsActive to fall before they read results, icons and menu states.
class RunInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = new DemoWindow();
        window->show();
    }
    // Runs after a failed ASSERT too, so no window is left over for the next test.
    void TearDown() override { closeAllWindows(); }
    // The lines that show an icon in the gutter.
    std::vector<int64_t> iconLines() const {
        std::vector<int64_t> out;
        // Lines count from 0 and are collected in ascending order, so a test can compare the
        // result with a plain list.
        for (int64_t line = 0; line < window->TestField().LineCount(); ++line) {
            if (window->TestField().LineIcon(line)) out.push_back(line);
        }
        return out;
    }

    DemoWindow* window = nullptr;
};

TEST_F(RunInWindow, ARunEndsWithItsPageIconsAndDuration) {
    QTemporaryDir dir;
    std::ofstream(dir.filePath("fruit.csv").toStdString()) << "name,qty\napple,3\npear,5\n";
    // Only the path is set, no main.vnx is written; its folder is the one that holds fruit.csv,
    // which the script names without a path.
    window->file = dir.filePath("main.vnx").toStdString();
    editor::CodeEditor& e = window->TestField();
    e.setText("read \"fruit.csv\"\nprint\nnosuchcommand\nnosuchcommand");
    // An icon from before the run, on a line that will not fail: it must be gone at the end.
    e.setLineIcon(0, rowicondata());
    ASSERT_EQ(iconLines(), std::vector<int64_t>{0});
    EXPECT_TRUE(enabled("ProgramRun"));
    EXPECT_FALSE(enabled("ProgramStop"));
    MenuDispatch::instance().choose("ProgramRun", 0);
    ASSERT_TRUE(waitFor([&] { return !window->runIsActive(); }));
    // Handles events still queued when the run turned inactive, before the window is checked.
    QCoreApplication::processEvents();
    EXPECT_NE(window->htmlsource().find("<td>apple</td>"), std::string::npos) << window->htmlsource();
    EXPECT_EQ(window->wikisource(), *window->LineHandlerThread1().wikisource());
    EXPECT_EQ(window->Notebook()->shownHtml()->find("<td>pear</td>") != std::string::npos, true);
    EXPECT_EQ(window->Notebook()->shownBase(), QUrl::fromLocalFile(dir.filePath("main.vnx")));
    EXPECT_FALSE(window->ProgressBar1()->isVisible());
    EXPECT_FALSE(window->ProgressBar2()->isVisible());
    EXPECT_TRUE(window->TestFieldWidget()->isEnabled());
    EXPECT_EQ(iconLines(), (std::vector<int64_t>{2, 3})) << "the old icon went, the two error lines have one";
    EXPECT_GE(window->fieldInfo()->lastduration, 0);
    EXPECT_TRUE(enabled("ProgramRun"));
}

TEST_F(RunInWindow, StopThroughTheMenuAndRunStopEnabling) {
    // The condition stays true, so the script cannot end by itself and the checks before Stop do
    // not race with its end.
    window->TestField().setText("set i = 0\nwhile 1 = 1\nset i = i + 1\nend while");
    MenuDispatch::instance().choose("ProgramRun", 0);
    ASSERT_TRUE(window->runIsActive());
    ASSERT_TRUE(waitFor([&] { return window->ProgressBar1()->isVisible(); }));
    EXPECT_FALSE(window->TestFieldWidget()->isEnabled()) << "the editor is locked during the run";
    EXPECT_FALSE(enabled("ProgramRun"));
    EXPECT_TRUE(enabled("ProgramStop"));
    MenuDispatch::instance().choose("ProgramRun", 0);
    EXPECT_TRUE(window->runIsActive()) << "a second Run is refused";
    MenuDispatch::instance().choose("ProgramStop", 0);
    // Checked without a wait: the run must be over when the Stop command returns.
    EXPECT_FALSE(window->runIsActive());
    EXPECT_EQ(*window->Notebook()->shownHtml(), "<p class='error'>Stopped by user</p></body></html>");
    EXPECT_FALSE(window->ProgressBar1()->isVisible());
    EXPECT_TRUE(window->TestFieldWidget()->isEnabled());
    EXPECT_TRUE(enabled("ProgramRun"));
    EXPECT_FALSE(enabled("ProgramStop"));
}

TEST_F(RunInWindow, TheSelectionRunShowsItsRawOutput) {
    window->TestField().setText("echo \"whole\"\necho \"part\"\nbad command");
    // Offset 13 is the start of the second line, after the 12 characters of the first and its line
    // break.
    select(*window, 13, 25);  // the last two lines
    ASSERT_TRUE(window->_RunSelectedMenu_Action());
    ASSERT_TRUE(waitFor([&] { return !window->runIsActive(); }));
    QCoreApplication::processEvents();
    EXPECT_NE(window->htmlsource().find("part"), std::string::npos);
    EXPECT_EQ(window->htmlsource().find("whole"), std::string::npos);
    EXPECT_EQ(window->htmlsource().find("<html>"), std::string::npos) << "no page around it";
    EXPECT_EQ(*window->Notebook()->shownHtml(), window->htmlsource());
    EXPECT_EQ(iconLines(), std::vector<int64_t>{2}) << "the selection's own line";
}

}  // namespace
}  // namespace vornic::app::testing
