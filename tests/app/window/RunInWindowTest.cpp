// Running scripts in a document window (over the editor stand-in and the
// real interpreter and result view): a run's end state on the window's own
// controls, Stop through the menu with the state it leaves, and the
// selection run.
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

class RunInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = new DemoWindow();
        window->show();
    }
    void TearDown() override { closeAllWindows(); }

    WithEditorDouble double_;
    DemoWindow* window = nullptr;
};

TEST_F(RunInWindow, ARunEndsWithItsPageIconsAndDuration) {
    QTemporaryDir dir;
    std::ofstream(dir.filePath("fruit.csv").toStdString()) << "name,qty\napple,3\npear,5\n";
    window->file = dir.filePath("main.vnx").toStdString();
    EditorDouble& editor = editorOf(*window);
    editor.setText("read \"fruit.csv\"\nprint\nnosuchcommand\nnosuchcommand");
    editor.icons[0] = rowicondata();
    EXPECT_TRUE(enabled("ProgramRun"));
    EXPECT_FALSE(enabled("ProgramStop"));
    MenuDispatch::instance().choose("ProgramRun", 0);
    ASSERT_TRUE(waitFor([&] { return !window->runIsActive(); }));
    QCoreApplication::processEvents();
    EXPECT_NE(window->htmlsource().find("<td>apple</td>"), std::string::npos) << window->htmlsource();
    EXPECT_EQ(window->wikisource(), *window->LineHandlerThread1().wikisource());
    EXPECT_EQ(window->Notebook()->shownHtml()->find("<td>pear</td>") != std::string::npos, true);
    EXPECT_EQ(window->Notebook()->shownBase(), QUrl::fromLocalFile(dir.filePath("main.vnx")));
    EXPECT_FALSE(window->ProgressBar1()->isVisible());
    EXPECT_FALSE(window->ProgressBar2()->isVisible());
    EXPECT_TRUE(editor.widget()->isEnabled());
    ASSERT_EQ(editor.icons.size(), 2u) << "the old icon went, the two error lines have one";
    EXPECT_EQ(editor.icons.count(2), 1u);
    EXPECT_EQ(editor.icons.count(3), 1u);
    EXPECT_GE(static_cast<editor::EditorInfoBar*>(editor.infoWidget())->lastduration, 0);
    EXPECT_TRUE(enabled("ProgramRun"));
}

TEST_F(RunInWindow, StopThroughTheMenuAndRunStopEnabling) {
    EditorDouble& editor = editorOf(*window);
    editor.setText("set i = 0\nwhile 1 = 1\nset i = i + 1\nend while");
    MenuDispatch::instance().choose("ProgramRun", 0);
    ASSERT_TRUE(window->runIsActive());
    ASSERT_TRUE(waitFor([&] { return window->ProgressBar1()->isVisible(); }));
    EXPECT_FALSE(editor.widget()->isEnabled()) << "the editor is locked during the run";
    EXPECT_FALSE(enabled("ProgramRun"));
    EXPECT_TRUE(enabled("ProgramStop"));
    MenuDispatch::instance().choose("ProgramRun", 0);
    EXPECT_TRUE(window->runIsActive()) << "a second Run is refused";
    MenuDispatch::instance().choose("ProgramStop", 0);
    EXPECT_FALSE(window->runIsActive());
    EXPECT_EQ(*window->Notebook()->shownHtml(), "<p class='error'>Stopped by user</p></body></html>");
    EXPECT_FALSE(window->ProgressBar1()->isVisible());
    EXPECT_TRUE(editor.widget()->isEnabled());
    EXPECT_TRUE(enabled("ProgramRun"));
    EXPECT_FALSE(enabled("ProgramStop"));
}

TEST_F(RunInWindow, TheSelectionRunShowsItsRawOutput) {
    EditorDouble& editor = editorOf(*window);
    editor.setText("echo \"whole\"\necho \"part\"\nbad command");
    editor.setSelection(13, 25);  // the last two lines
    ASSERT_TRUE(window->_RunSelectedMenu_Action());
    ASSERT_TRUE(waitFor([&] { return !window->runIsActive(); }));
    QCoreApplication::processEvents();
    EXPECT_NE(window->htmlsource().find("part"), std::string::npos);
    EXPECT_EQ(window->htmlsource().find("whole"), std::string::npos);
    EXPECT_EQ(window->htmlsource().find("<html>"), std::string::npos) << "no page around it";
    EXPECT_EQ(*window->Notebook()->shownHtml(), window->htmlsource());
    EXPECT_EQ(editor.icons.size(), 1u);
    EXPECT_EQ(editor.icons.count(2), 1u) << "the selection's own line";
}

}  // namespace
}  // namespace vornic::app::testing
