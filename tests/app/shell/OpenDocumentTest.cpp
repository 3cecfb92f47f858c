// The two roads by which a document reaches a window: File > Open File
// (which replaces an untouched untitled front window) and a document
// handed over by the system (which does not); the same-name refusal; a
// file that cannot be read opens nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "../window/WindowTestSupport.h"
#include "app/shell/App.h"

namespace vornic::app::testing {
namespace {

namespace fs = std::filesystem;

class OpenDocument : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        fakes().documentDialogs->openAnswers.clear();
        fakes().documentDialogs->openDialogs.clear();
        dir = fs::temp_directory_path() / ("vornic-open-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "a.vnx", std::ios::binary) << "stack\r\nprint";
        App::instance()->defaultWindow();
        spin();
    }
    void TearDown() override {
        closeAllWindows();
        fs::remove_all(dir);
    }
    QString at(const char* name) const { return QString::fromStdString((dir / name).string()); }
    static QStringList titles() {
        QStringList out;
        for (int i = 0; i < App::instance()->WindowCount(); ++i) out << App::instance()->Window(i)->Title();
        return out;
    }
    static DemoWindow& front() { return dynamic_cast<DemoWindow&>(*App::instance()->Window(0)); }

    fs::path dir;
};

TEST_F(OpenDocument, TheMenuRoadReplacesAnUntouchedUntitledWindow) {
    fakes().documentDialogs->openAnswers.push_back(at("a.vnx"));
    MenuDispatch::instance().choose("FileOpenFile", 0);
    spin();
    EXPECT_EQ(fakes().documentDialogs->openDialogs, std::vector<QString>{"Text/vnx|vnx"});
    EXPECT_EQ(titles(), QStringList{"a.vnx"});
    DemoWindow& w = front();
    EXPECT_EQ(w.file, dir / "a.vnx");
    EXPECT_EQ(w.TestField().Text(), "stack\r\nprint");
    EXPECT_FALSE(w.isWindowModified());
    EXPECT_FALSE(w.TestField().CanUndo());
    // The same name again: refused with "C", nothing opens.
    App::instance()->melodies().waitIdle();
    fakes().takeNotes();
    fakes().documentDialogs->openAnswers.push_back(at("a.vnx"));
    MenuDispatch::instance().choose("FileOpenFile", 0);
    App::instance()->melodies().waitIdle();
    EXPECT_EQ(titles(), QStringList{"a.vnx"});
    EXPECT_EQ(fakes().takeNotes().size(), 2u);  // "C" on and off
}

TEST_F(OpenDocument, TheSystemRoadKeepsTheUntitledWindowAndAnEditedOneStays) {
    App::instance()->Event_OpenDocument(at("a.vnx"));
    spin();
    EXPECT_EQ(titles(), (QStringList{"a.vnx", "Untitled1.vnx"}));
    // The menu road leaves an edited untitled window alone.
    closeAllWindows();
    DemoWindow* untitled = App::instance()->defaultWindow();
    type(*untitled, "x");
    fakes().documentDialogs->openAnswers.push_back(at("a.vnx"));
    MenuDispatch::instance().choose("FileOpenFile", 0);
    spin();
    EXPECT_EQ(titles(), (QStringList{"a.vnx", "Untitled1.vnx"}));
}

TEST_F(OpenDocument, NothingOpensForACancelledDialogOrAFileThatIsNotThere) {
    fakes().documentDialogs->openAnswers.push_back(std::nullopt);
    MenuDispatch::instance().choose("FileOpenFile", 0);
    App::instance()->Event_OpenDocument(at("missing.vnx"));
    App::instance()->Event_OpenDocument(QString::fromStdString(dir.string()));  // a folder
    spin();
    EXPECT_EQ(titles(), QStringList{"Untitled1.vnx"});
}

}  // namespace
}  // namespace vornic::app::testing
