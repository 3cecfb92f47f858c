// The document window's Edit > Find commands: Find... shows the one find
// window (a second Find... brings the same one forward), and Find Next,
// Replace and Replace & Find Next act on the focused editor whether the
// find window is open or not.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "../WaitFor.h"
#include "../find/StandInEditor.h"
#include "WindowTestSupport.h"
#include "app/find/CodeEditorFindTarget.h"
#include "app/find/FindWindow.h"
#include "editor/control/CodeEditor.h"

namespace vornic::app::testing {
namespace {

// Back to the application's wiring of the find operations.
void rewireFind() {
    FindWindow::resetForTests();
    FindWindow::setCurrentFocusedField(CodeEditorFindTarget::FocusedField());
    FindWindow::setAlertWithoutEditor([] { AppServices::current()->alert().beep(); });
}

class FindCommands : public ::testing::Test {
protected:
    void SetUp() override {
        FindWindow::resetForTests();
        window = new DemoWindow();
        window->show();
        FindWindow::setCurrentFocusedField([this] { return std::shared_ptr<FindTarget>(editor); });
        FindWindow::setAlertWithoutEditor([this] { ++alerts; });
    }
    void TearDown() override {
        rewireFind();
        closeAllWindows();
    }
    DemoWindow* window = nullptr;
    int alerts = 0;
    std::shared_ptr<test::StandInEditor> editor = std::make_shared<test::StandInEditor>(U"one two one", &alerts);
};

TEST_F(FindCommands, FindShowsTheOneWindowAndTheOthersWorkWithItClosed) {
    FindWindow::shared().lastSearchTerm = "one";
    FindWindow::shared().lastReplaceTerm = "1";
    MenuDispatch::instance().choose("FindFindNext", 0);
    EXPECT_EQ(editor->selStart, 0);
    EXPECT_EQ(editor->selLength, 3);
    MenuDispatch::instance().choose("FindReplaceFindNext", 0);
    EXPECT_EQ(editor->utf8(), "1 two one");
    EXPECT_EQ(editor->selStart, 6) << "the next occurrence is selected";
    MenuDispatch::instance().choose("FindReplace", 0);
    EXPECT_EQ(editor->utf8(), "1 two 1");
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(FindWindow::shared().CurrentFindWindow, nullptr) << "all of it without the find window";

    MenuDispatch::instance().choose("FindFind", 0);
    FindWindow* shown = FindWindow::shared().CurrentFindWindow;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->txtToFind()->currentText(), "one");
    EXPECT_EQ(shown->txtToFind()->count(), 1) << "the term Find Next recorded";
    window->activateWindow();
    MenuDispatch::instance().bringToFront(window);
    MenuDispatch::instance().choose("FindFind", 0);
    EXPECT_EQ(FindWindow::shared().CurrentFindWindow, shown) << "no second find window";
    EXPECT_EQ(MenuDispatch::instance().window(0), shown) << "it came to the front";
}

}  // namespace
}  // namespace vornic::app::testing

namespace vornic::app::testing {
namespace {

// The program's own road: a window with the editor control, the control
// focused, then the find commands and Replace All act on it.
TEST(FindOnTheWindowsEditor, TheFocusedControlIsTheTarget) {
    rewireFind();
    auto* window = new DemoWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, kHangCeilingMs));
    window->TestField().setText("select a\nselect b\n");
    window->TestFieldWidget()->setFocus();
    // The control took the focus: it is the field the find commands act on.
    ASSERT_TRUE(waitFor([&] {
        return window->TestFieldWidget()->hasFocus() && editor::CodeEditor::CurrentFocusedField() != nullptr;
    }));
    FindWindow::shared().lastSearchTerm = "select";
    FindWindow::shared().lastReplaceTerm = "where";
    FindWindow::shared().lastIgnoreCaseValue = false;
    MenuDispatch::instance().choose("FindFindNext", 0);
    EXPECT_EQ(window->TestField().SelStart(), 0);
    EXPECT_EQ(window->TestField().SelLength(), 6);
    FindWindow::replaceAll();
    EXPECT_EQ(window->TestField().Text(), "where a\nwhere b\n");
    EXPECT_TRUE(window->isWindowModified()) << "the window follows its editor's edits";
    MenuDispatch::instance().choose("EditUndo", 0);
    EXPECT_EQ(window->TestField().Text(), "select a\nselect b\n") << "one Undo";
    rewireFind();
    closeAllWindows();
}

}  // namespace
}  // namespace vornic::app::testing
