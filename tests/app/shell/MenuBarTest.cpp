// The menu tree (names, captions as shown, shortcuts, separators), the one
// shared menu bar, the dispatch chain and the Window menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QSignalSpy>

#include "../services/AppTestSupport.h"
#include "../window/WindowTestSupport.h"
#include "app/services/MenuBar1.h"
#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"

namespace vornic::app::testing {
namespace {

// Each menu as the user reads it: item name, shown text (access marks
// dropped), shortcut in Qt's portable text; "-" for separators.
struct Row {
    const char* name;
    const char* shown;
    const char* keys;
};

struct Shown {
    std::string name, shown, keys;
};

std::vector<Shown> rowsOf(QMenu* menu) {
    std::vector<Shown> rows;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            // The style draws a separator's text beside its line.
            EXPECT_TRUE(a->text().isEmpty()) << menu->objectName().toStdString();
            rows.push_back({"-", "-", ""});
            continue;
        }
        QString shown = a->text();
        shown.replace("&&", "\x01").remove('&').replace("\x01", "&");
        rows.push_back({a->objectName().toStdString(), shown.toStdString(),
                        a->shortcut().toString(QKeySequence::PortableText).toStdString()});
    }
    return rows;
}

void expectRows(QMenu* menu, const std::vector<Row>& expected) {
    ASSERT_NE(menu, nullptr);
    auto rows = rowsOf(menu);
    ASSERT_EQ(rows.size(), expected.size()) << menu->objectName().toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name) << i;
        EXPECT_EQ(rows[i].shown, expected[i].shown) << expected[i].name;
        EXPECT_EQ(rows[i].keys, expected[i].keys) << expected[i].name;
    }
}

TEST(MenuBar1, TreeHasEveryItemWithItsCaptionAndShortcut) {
    MenuBar1& bar = MenuBar1::instance();
    expectRows(bar.menu("FileMenu"), {{"FileNewWIndow", "New Window", "Ctrl+N"},
                                      {"FileOpenFile", "Open File...", "Ctrl+O"},
                                      {"FileClose", "Close", "Ctrl+W"},
                                      {"-", "-", ""},
                                      {"FileSave", "Save", "Ctrl+S"},
                                      {"FileSaveAs", "Save As...", "Ctrl+Shift+S"},
                                      {"FileSaveHTMLMenu", "Save HTML...", ""},
                                      {"FileSaveHTMLCode", "Save HTML with code...", ""},
                                      {"FileSaveWikitext", "Save Wikitext...", ""},
                                      {"-", "-", ""},
                                      {"FilePageSetup", "Page Setup...", "Ctrl+Shift+P"},
                                      {"FilePrint", "Print...", "Ctrl+P"},
                                      {"FilePrintHTML", "Print HTML...", ""},
                                      {"-", "-", ""},
                                      {"FileQuit", "Quit", "Ctrl+Q"}});
    expectRows(bar.menu("EditMenu"), {{"EditUndo", "Undo", "Ctrl+Z"},
                                      {"EditRedo", "Redo", "Ctrl+Shift+Z"},
                                      {"-", "-", ""},
                                      {"EditCut", "Cut", "Ctrl+X"},
                                      {"EditCopy", "Copy", "Ctrl+C"},
                                      {"EditPaste", "Paste", "Ctrl+V"},
                                      {"EditClear", "Delete", ""},
                                      {"-", "-", ""},
                                      {"EditSelectAll", "Select All", "Ctrl+A"},
                                      {"-", "-", ""},
                                      {"EditFind", "Find", ""}});
    expectRows(bar.menu("EditFind"), {{"FindFind", "Find...", "Ctrl+F"},
                                      {"FindFindNext", "Find Next", "Ctrl+G"},
                                      {"FindReplace", "Replace", "Ctrl+="},
                                      {"FindReplaceFindNext", "Replace & Find Next", "Ctrl+Shift+="}});
    expectRows(bar.menu("ProgramMenu"), {{"ProgramRun", "Run", "Ctrl+R"},
                                         {"ProgramStop", "Stop", "Ctrl+."},
                                         {"-", "-", ""},
                                         {"ProgramComment", "Comment", "Ctrl+'"},
                                         {"ProgramUncomment", "Uncomment", "Ctrl+Alt+'"},
                                         {"-", "-", ""},
                                         {"MenuWikitext", "Show Wikitext", ""},
                                         {"-", "-", ""},
                                         {"SyntaxMenu", "Syntax", ""},
                                         {"MenuWebsite", "Website...", ""},
                                         {"AboutMenu", "About Vornic", ""}});
    EXPECT_EQ(bar.item("AboutMenu")->property("index").toInt(), 1);
    EXPECT_EQ(bar.item("FindReplaceFindNext")->shortcuts().size(), 2);  // also Ctrl++
    EXPECT_EQ(bar.item("FileQuit")->menuRole(), QAction::QuitRole);
    EXPECT_EQ(bar.item("NoSuchItem"), nullptr);
    // The Edit accessors give the live items, found below the top level.
    EXPECT_EQ(EditCut(), bar.item("EditCut"));
    EXPECT_EQ(EditCut(), EditCut());
    EXPECT_EQ(EditSelectAll()->text(), "Select &All");
}

TEST(MenuBar1, EveryWindowShowsTheSameMenusAndItems) {
    auto* a = new DemoWindow();
    auto* b = new DemoWindow();
    auto menusOf = [](DemoWindow* w) {
        std::vector<QString> names;
        for (QAction* top : w->menuBar()->actions()) names.push_back(top->menu()->objectName());
        return names;
    };
    EXPECT_EQ(menusOf(a), (std::vector<QString>{"FileMenu", "EditMenu", "ProgramMenu", "WindowMenu"}));
    EXPECT_EQ(a->menuBar()->actions(), b->menuBar()->actions());
    // One item, so disabling it shows in both windows.
    EXPECT_EQ(a->menuBar()->actions()[1]->menu(), b->menuBar()->actions()[1]->menu());
    closeAllWindows();
}

// A choice goes to the focused control first, then the front window, then
// the application; a handler that answers false passes it on.
TEST(MenuDispatch, ChoiceReachesControlThenFrontWindowThenApplication) {
    std::vector<std::string> calls;
    auto* window = new DemoWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(focusTimerDone(*window));
    spin();
    MenuHandlers controlHandlers;
    controlHandlers.add("EditCopy", [&] {
        calls.push_back("control");
        return true;
    });
    controlHandlers.add("FileClose", [&] {
        calls.push_back("control passes");
        return false;
    });
    auto* control = new QWidget(window->content());
    control->setFocusPolicy(Qt::StrongFocus);
    control->show();
    MenuDispatch::instance().registerControl(control, &controlHandlers);
    window->menuHandlers().add("FileClose", [&] {
        calls.push_back("window");
        return true;
    });
    control->setFocus();
    spin();
    ASSERT_EQ(QApplication::focusWidget(), control);
    MenuBar1::instance().item("EditCopy")->trigger();
    MenuBar1::instance().item("FileClose")->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"control", "control passes", "window"}));
    // The application's own: New Window opens a window whatever has the focus.
    const int before = MenuDispatch::instance().windowCount();
    MenuBar1::instance().item("FileNewWIndow")->trigger();
    EXPECT_EQ(MenuDispatch::instance().windowCount(), before + 1);
    closeAllWindows();
}

// A menu opened from the keyboard (Alt and the access key, or Escape out of
// an open menu) puts the menu bar in keyboard mode, and the menu bar takes
// the focus until the menu closes. The items still follow the control that
// had the focus before: its enabling step runs, and its handlers get the
// choice.
TEST(MenuDispatch, MenuOpenedFromTheKeyboardFollowsTheControlBehindTheMenuBar) {
    auto* window = new DemoWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(focusTimerDone(*window));
    spin();
    int copies = 0;
    MenuHandlers controlHandlers;
    controlHandlers.add("EditCopy", [&] {
        ++copies;
        return true;
    });
    bool canCopy = false;
    auto* control = new QWidget(window->content());
    control->setFocusPolicy(Qt::StrongFocus);
    control->show();
    MenuDispatch::instance().registerControl(control, &controlHandlers,
                                             [&] { EditCopy()->setEnabled(canCopy); });
    control->setFocus();
    spin();
    ASSERT_EQ(QApplication::focusWidget(), control);

    // What the menu bar's keyboard mode does to the focus.
    QMenuBar* bar = window->menuBar();
    bar->setFocus(Qt::MenuBarFocusReason);
    spin();
    ASSERT_EQ(QApplication::focusWidget(), bar);
    MenuDispatch::instance().refreshNow();
    EXPECT_FALSE(EditCopy()->isEnabled()) << "the control behind the menu bar disables Copy";
    canCopy = true;
    MenuDispatch::instance().choose("EditCopy", 0);
    EXPECT_EQ(copies, 1) << "Copy reaches the control behind the menu bar";

    // Leaving the menu bar gives the focus back; the control answers as before.
    control->setFocus(Qt::MenuBarFocusReason);
    spin();
    canCopy = false;
    MenuDispatch::instance().refreshNow();
    EXPECT_FALSE(EditCopy()->isEnabled());
    closeAllWindows();
}

// Replace && Find Next answers two key sequences, and on X11 one press of
// Ctrl+Shift+= matches both, which Qt delivers as an ambiguous shortcut
// that a plain action ignores. Both belong to the one item, so it runs.
TEST(MenuBar1, BothKeysOfReplaceAndFindNextRunIt) {
    QAction* item = MenuBar1::instance().item("FindReplaceFindNext");
    int triggered = 0;
    const auto counted = QObject::connect(item, &QAction::triggered, [&] { ++triggered; });
    QShortcutEvent ambiguous(QKeySequence("Ctrl++"), 0, true);
    QCoreApplication::sendEvent(item, &ambiguous);
    EXPECT_EQ(triggered, 1);
    QObject::disconnect(counted);
}

TEST(MenuDispatch, UndoAndRedoAreDisabledWithoutAWindowAndOthersAutoenable) {
    closeAllWindows();
    MenuBar1& bar = MenuBar1::instance();
    bar.item("FileSave")->setEnabled(false);
    MenuDispatch::instance().refreshNow();
    EXPECT_FALSE(bar.item("EditUndo")->isEnabled());
    EXPECT_FALSE(bar.item("EditRedo")->isEnabled());
    EXPECT_TRUE(bar.item("FileSave")->isEnabled());
    EXPECT_TRUE(bar.item("FileNewWIndow")->isEnabled());
}

std::vector<QString> visibleWindowItems() {
    MenuDispatch::instance().refreshNow();
    std::vector<QString> shown;
    for (QAction* a : MenuBar1::instance().menu("WindowMenu")->actions()) {
        if (a->isVisible()) shown.push_back(a->text());
    }
    return shown;
}

// The Window menu lists every open window by title, front first, keeps
// exactly the members it needs, and a choice brings its window to front.
TEST(WindowMenu, ListsOpenWindowsAndFollowsClosing) {
    closeAllWindows();
    EXPECT_TRUE(visibleWindowItems().empty());
    auto* w1 = new DemoWindow();
    auto* w2 = new DemoWindow();
    auto* w3 = new DemoWindow();
    w1->setTitle("one.vnx");
    w2->setTitle("two & more.vnx");
    w3->setTitle("three.vnx");
    EXPECT_EQ(visibleWindowItems(), (std::vector<QString>{"three.vnx", "two && more.vnx", "one.vnx"}));
    for (int pass = 0; pass < 5; ++pass) MenuDispatch::instance().refreshNow();
    EXPECT_EQ(MenuBar1::instance().windowMembers().size(), 3u);
    // Choosing member 2 brings "one.vnx" to the front of the list.
    MenuBar1::instance().windowMembers()[2]->trigger();
    EXPECT_EQ(MenuDispatch::instance().window(0), static_cast<CommandWindow*>(w1));
    MenuDispatch::instance().removeWindow(w2);
    delete w2;
    EXPECT_EQ(visibleWindowItems(), (std::vector<QString>{"one.vnx", "three.vnx"}));
    EXPECT_EQ(MenuBar1::instance().windowMembers().size(), 2u);
    closeAllWindows();
}

}  // namespace
}  // namespace vornic::app::testing
