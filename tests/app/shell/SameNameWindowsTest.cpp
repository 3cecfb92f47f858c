// Windows of one name told apart: where a file window's title is shared
// (two files "report.vnx" from two folders, a file named like the untitled
// window, a file named "Find" beside the find window), the file windows add
// their folder to the title and to the Window menu, as many folders as it
// takes; a window of a unique title keeps its plain title. The names follow
// windows opening, closing and Save As, and the edited mark stays.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../window/WindowTestSupport.h"
#include "app/find/FindWindow.h"
#include "app/shell/App.h"

namespace vornic::app::testing {
namespace {

namespace fs = std::filesystem;

QString dash(const char* title, const char* folder) { return QString::fromUtf8(title) + " \u2014 " + folder; }

class SameNameWindows : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        root = fs::path(dir.path().toStdString());
    }
    void TearDown() override {
        FindWindow::resetForTests();
        closeAllWindows();
    }
    // Opens root/relative (made first) as the system hands a document over.
    DemoWindow* open(const std::string& relative) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "print";
        App::instance()->Event_OpenDocument(QString::fromStdString((root / relative).string()));
        spin();
        auto* w = dynamic_cast<DemoWindow*>(App::instance()->Window(0));
        EXPECT_TRUE(w && w->file == root / relative) << relative;
        return w;
    }
    // The Window menu's members as they show, front first.
    static std::vector<QString> windowMenu() {
        MenuDispatch::instance().refreshNow();
        std::vector<QString> shown;
        for (QAction* a : MenuBar1::instance().menu("WindowMenu")->actions()) {
            if (a->isVisible() && !a->isSeparator()) shown.push_back(a->text());
        }
        return shown;
    }
    static std::vector<QString> sorted(std::vector<QString> names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir dir;
    fs::path root;
};

// The three cases: each file window adds its folder; the window without a
// file (untitled, the find window) keeps its plain name; the title the
// program compares stays plain.
TEST_F(SameNameWindows, AFileWindowOfASharedNameAddsItsFolder) {
    struct Case {
        const char* name;
        std::function<CommandWindow*()> first;  // the window opened first
        const char* file;                        // then this file, of the same name
        QString firstName;
    };
    const Case cases[] = {
        {"two files of one name", [this] { return static_cast<CommandWindow*>(open("other/report.vnx")); },
         "work/report.vnx", dash("report.vnx", "other")},
        {"a file named like the untitled window",
         [] { return static_cast<CommandWindow*>(App::instance()->defaultWindow()); }, "work/Untitled1.vnx",
         "Untitled1.vnx"},
        {"a file named like the find window", [] { return static_cast<CommandWindow*>(&FindWindow::instance()); },
         "work/Find", "Find"},
    };
    for (const Case& c : cases) {
        closeAllWindows();
        CommandWindow* first = c.first();
        spin();
        const QString title = first->Title();
        EXPECT_EQ(first->widget()->windowTitle().remove("[*]"), title) << c.name << ": alone, the plain name";
        DemoWindow* second = open(c.file);
        ASSERT_NE(second, nullptr) << c.name;
        const QString secondName = dash(fs::path(c.file).filename().c_str(), "work");
        EXPECT_EQ(second->Title(), title) << c.name;
        EXPECT_EQ(second->windowTitle(), dash((title + "[*]").toUtf8().constData(), "work")) << c.name;
        EXPECT_EQ(first->widget()->windowTitle().remove("[*]"), c.firstName) << c.name;
        EXPECT_EQ(sorted(windowMenu()), sorted({secondName, c.firstName})) << c.name;
        FindWindow::resetForTests();
    }
}

// Three files of one name, two of them in folders of one name: each adds
// what tells it apart; as windows close, the others shorten to what still
// does, and the last one keeps its plain title.
TEST_F(SameNameWindows, ThreeFilesOfOneNameAndTheNamesAfterOneCloses) {
    DemoWindow* a = open("a/work/report.vnx");
    DemoWindow* b = open("b/work/report.vnx");
    DemoWindow* other = open("other/report.vnx");
    DemoWindow* unique = open("b/work/notes.vnx");
    EXPECT_EQ(sorted(windowMenu()), sorted({dash("report.vnx", "a/work"), dash("report.vnx", "b/work"),
                                            dash("report.vnx", "other"), "notes.vnx"}));
    EXPECT_EQ(unique->windowTitle(), "notes.vnx[*]");
    EXPECT_EQ(a->windowTitle(), dash("report.vnx[*]", "a/work"));
    other->close();
    spin();
    EXPECT_EQ(sorted(windowMenu()), sorted({"notes.vnx", dash("report.vnx", "b/work"), dash("report.vnx", "a/work")}));
    b->close();
    spin();
    EXPECT_EQ(sorted(windowMenu()), sorted({"notes.vnx", "report.vnx"}));
    EXPECT_EQ(a->windowTitle(), "report.vnx[*]");
    // One of the same name again: both add their folder once more.
    DemoWindow* c = open("c/report.vnx");
    EXPECT_EQ(a->windowTitle(), dash("report.vnx[*]", "work"));
    EXPECT_EQ(c->windowTitle(), dash("report.vnx[*]", "c"));
}

// Save As renames: a window saved under a shared name adds its folder, and
// one saved away from it lets the other's plain title come back. The edited
// mark still shows, right after the file's name.
TEST_F(SameNameWindows, SaveAsRenamesAndTheEditedMarkStays) {
    DemoWindow* work = open("work/report.vnx");
    auto* untitled = new DemoWindow();
    untitled->show();
    spin();
    type(*untitled, "stack");
    fs::create_directories(root / "other");
    fakes().dialogs->saveAnswers.push_back(QString::fromStdString((root / "other" / "report.vnx").string()));
    ASSERT_FALSE(untitled->_FileSaveAs_Action());
    EXPECT_EQ(untitled->windowTitle(), dash("report.vnx[*]", "other"));
    EXPECT_EQ(work->windowTitle(), dash("report.vnx[*]", "work"));
    type(*untitled, " more");
    EXPECT_TRUE(untitled->isWindowModified());
    EXPECT_EQ(untitled->windowHandle()->title(), dash("report.vnx*", "other"));
    EXPECT_EQ(work->windowHandle()->title(), dash("report.vnx", "work"));
    fakes().dialogs->saveAnswers.push_back(QString::fromStdString((root / "other" / "renamed.vnx").string()));
    ASSERT_FALSE(untitled->_FileSaveAs_Action());
    EXPECT_EQ(untitled->windowTitle(), "renamed.vnx[*]");
    EXPECT_EQ(work->windowTitle(), "report.vnx[*]");
    EXPECT_EQ(sorted(windowMenu()), sorted({"renamed.vnx", "report.vnx"}));
}

// A "[*]" in a file's name or in its folder's is text: the title the
// window system shows has it as it is, and the edited mark still goes
// right after the file's name (Qt takes "[*][*]" for a "[*]" of text).
TEST_F(SameNameWindows, ABracketedStarInANameShowsAsItIs) {
    for (const char* name : {"a[*]b.vnx", "[*][*].vnx", "x.vnx[*]", "[[*]]"}) {
        closeAllWindows();
        DemoWindow* first = open(std::string("x[*]/") + name);
        ASSERT_NE(first, nullptr) << name;
        EXPECT_EQ(first->windowHandle()->title(), name) << "alone, unedited";
        type(*first, "more");
        EXPECT_EQ(first->windowHandle()->title(), QString(name) + "*") << "alone, edited";
        DemoWindow* second = open(std::string("y/") + name);
        ASSERT_NE(second, nullptr) << name;
        EXPECT_EQ(first->windowHandle()->title(), dash((std::string(name) + "*").c_str(), "x[*]"));
        EXPECT_EQ(second->windowHandle()->title(), dash(name, "y"));
        EXPECT_EQ(sorted(windowMenu()), sorted({dash(name, "x[*]"), dash(name, "y")}));
    }
}

}  // namespace
}  // namespace vornic::app::testing
