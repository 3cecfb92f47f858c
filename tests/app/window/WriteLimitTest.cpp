// Every road by which a window writes a file, past a file-size limit (the
// test program ignores the limit's signal as the program does): Save, Save
// As, the three exports and a script's write in a run each keep the old
// file, leave nothing beside it and say "File too large"; the window keeps
// its file, title and edits. (The prints: DocumentPagesTest.)
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <iterator>

#include "../FileSizeLimit.h"
#include "../WaitFor.h"
#include "WindowTestSupport.h"

namespace vornic::app::testing {
namespace {

constexpr rlim_t kWriteLimit = 64 * 1024;

std::string bytesIn(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class WriteLimit : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        window = new DemoWindow();
        window->show();
        spin();
    }
    void TearDown() override {
        closeAllWindows();
        fakes().dialogs->reset();
    }

    QTemporaryDir dir;
    DemoWindow* window = nullptr;
};

TEST_F(WriteLimit, EveryWriteOfAWindowPastTheLimitKeepsTheOldFileAndSaysWhy) {
    ASSERT_TRUE(FileSizeLimit::signalIgnored()) << "the test program ignores the limit's signal as the program does";
    // A script and results each well past the limit.
    std::string script;
    for (int i = 0; script.size() < 2 * kWriteLimit; ++i) script += "echo \"line " + std::to_string(i) + "\"\n";
    window->TestField().setText(script);
    fakes().dialogs->saveAnswers.push_back(dir.filePath("doc.vnx"));
    ASSERT_FALSE(window->_FileSave_Action());
    type(*window, "// edited\n");
    const std::string page(2 * kWriteLimit, 'p');
    window->LineHandlerThread1().SetSources(std::make_shared<const std::string>("<p>" + page + "</p>"),
                                            std::make_shared<const std::string>(page));
    const std::vector<WriteRoad> roads = writeRoadsOf(*window);
    const std::string oldScript = bytesIn(dir.filePath("doc.vnx"));
    for (const WriteRoad& road : roads) {
        const QString file = dir.filePath(road.file ? road.file : "doc.vnx");
        const std::string old = road.file ? "the old file" : oldScript;
        if (road.file) {
            std::ofstream(file.toStdString()) << old;
            fakes().dialogs->saveAnswers.push_back(file);
        }
        const QStringList before = namesIn(dir.path());
        fakes().dialogs->failures.clear();
        {
            const FileSizeLimit limit(kWriteLimit);
            road.write();
        }
        EXPECT_EQ(fakes().dialogs->failures,
                  std::vector<QString>{"File not saved " + QFileInfo(file).fileName() + " (File too large)"})
            << road.name;
        EXPECT_EQ(bytesIn(file), old) << road.name << ": the old file stays as it was";
        EXPECT_EQ(namesIn(dir.path()), before) << road.name << ": nothing is left beside it";
    }
    EXPECT_EQ(window->file, std::filesystem::path(dir.filePath("doc.vnx").toStdString()));
    EXPECT_EQ(window->Title(), "doc.vnx");
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->TestField().Text(), "// edited\n" + script);
}

// A script's write in a window's run: its error line says why, and the
// file the script names stays as it was, with nothing beside it.
TEST_F(WriteLimit, AScriptsWritePastTheLimitKeepsTheOldFileAndSaysWhy) {
    ASSERT_TRUE(FileSizeLimit::signalIgnored());
    window->file = dir.filePath("main.vnx").toStdString();
    std::ofstream(dir.filePath("out.csv").toStdString()) << "id\n1\n";
    const QStringList before = namesIn(dir.path());
    window->TestField().setText(
        "relation id, text\nset i = 0\nwhile i < 3000\n  set i = i + 1\n"
        "  insert i, \"some text of the row, long enough to make the file grow\"\nend while\nwrite \"out.csv\"\n");
    {
        const FileSizeLimit limit(kWriteLimit);
        MenuDispatch::instance().choose("ProgramRun", 0);
        ASSERT_TRUE(waitFor([&] { return !window->runIsActive(); }));
    }
    QCoreApplication::processEvents();
    EXPECT_NE(window->wikisource().find("File not saved out.csv (File too large)"), std::string::npos)
        << window->wikisource();
    EXPECT_EQ(bytesIn(dir.filePath("out.csv")), "id\n1\n");
    EXPECT_EQ(namesIn(dir.path()), before);
}

}  // namespace
}  // namespace vornic::app::testing
