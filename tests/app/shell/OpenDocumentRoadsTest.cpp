// More of the two roads by which documents reach windows: a name that any
// open window bears is refused with "C" on both roads (the find window's
// "Find" too); a FIFO, a folder or a missing path opens nothing, at once;
// each encoding opens decoded, and an empty file opens empty; every new
// window is unedited.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>

#include "../window/WindowTestSupport.h"
#include "app/find/FindWindow.h"

namespace vornic::app::testing {
namespace {

class OpenDocumentRoads : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().documentDialogs->reset();
        fakes().dialogs->reset();
        App::instance()->melodies().waitIdle();
        fakes().takeNotes();
        untitled = new DemoWindow();
        untitled->show();
    }
    void TearDown() override {
        FindWindow::resetForTests();
        closeAllWindows();
    }

    QString write(const QString& name, const std::string& bytes) {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }
    static std::vector<QString> titles() {
        std::vector<QString> out;
        for (int i = 0; i < App::instance()->WindowCount(); ++i)
            out.push_back(MenuDispatch::titleOf(App::instance()->Window(i)));
        return out;
    }
    static bool refused() {
        App::instance()->melodies().waitIdle();
        return !fakes().takeNotes().empty();
    }
    static DemoWindow* front() { return dynamic_cast<DemoWindow*>(App::instance()->Window(0)); }

    WithEditorDouble double_;
    QTemporaryDir dir;
    DemoWindow* untitled = nullptr;
};

TEST_F(OpenDocumentRoads, ANameAnOpenWindowBearsIsRefusedWithC) {
    QTemporaryDir other;
    for (const char* name : {"Untitled1.vnx", "Find"}) {
        if (std::string(name) == "Find") FindWindow::instance();
        const QString path = other.filePath(name);
        std::ofstream(path.toStdString()) << "print";
        const std::vector<QString> before = titles();
        App::instance()->Event_OpenDocument(path);
        spin();
        EXPECT_TRUE(refused()) << name;
        EXPECT_EQ(titles().size(), before.size()) << name;
        EXPECT_EQ(MenuDispatch::titleOf(App::instance()->Window(0)), name) << "that window comes to the front";
        fakes().documentDialogs->openAnswers.push_back(path);
        App::instance()->_FileOpenFile_Action();
        spin();
        EXPECT_TRUE(refused()) << name;
        EXPECT_EQ(titles().size(), before.size()) << name;
    }
}

TEST_F(OpenDocumentRoads, AFifoOrAFolderIsRefusedAtOnce) {
    const QString fifo = dir.filePath("x.vnx");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder.vnx");
    fakes().documentDialogs->openAnswers.push_back(fifo);
    App::instance()->_FileOpenFile_Action();  // would hang if it opened the FIFO
    App::instance()->Event_OpenDocument(dir.filePath("folder.vnx"));
    App::instance()->Event_OpenDocument(dir.filePath("missing.vnx"));
    spin();
    EXPECT_EQ(titles(), std::vector<QString>{"Untitled1.vnx"});
    EXPECT_FALSE(refused());
}

TEST_F(OpenDocumentRoads, EncodingsAndAnEmptyFile) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"utf16le.vnx", std::string("\xFF\xFEh\0\xE9\0\n\0", 8), "h\xC3\xA9\n"},
        {"utf16be.vnx", std::string("\xFE\xFF\0h\0\xE9\0\n", 8), "h\xC3\xA9\n"},
        {"latin.vnx", "caf\xE9\n", "caf\xC3\xA9\n"},
        {"bom.vnx", "\xEF\xBB\xBFprint\n", "print\n"},
        {"empty.vnx", "", ""},
    };
    for (const Case& c : cases) {
        App::instance()->Event_OpenDocument(write(c.name, c.bytes));
        spin();
        DemoWindow* w = front();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Title(), c.name);
        EXPECT_EQ(w->TestField().Text(), c.text) << c.name;
        EXPECT_FALSE(w->isWindowModified()) << c.name;
    }
}

}  // namespace
}  // namespace vornic::app::testing
