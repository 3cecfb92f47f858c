// A save or an export onto a file the user may not write (read-only, or
// another user's), as a user who is not root: refused as writing in place
// would refuse it, with the message of a failed save, and before the user
// is asked whether to replace it; the file stays as it was and the window
// keeps its file, its edits and its title.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "../../base/PlainUser.h"
#include "../WaitFor.h"
#include "WindowTestSupport.h"

namespace vornic::app::testing {
namespace {

namespace fs = std::filesystem;

std::string bytesOnDisk(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SaveRefused : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        dir = fs::temp_directory_path() / ("vornic-refused-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        user.own(dir.string());
        w = new DemoWindow();
        w->show();
        spin();
    }
    void TearDown() override {
        closeAllWindows();
        fakes().dialogs->reset();
        fs::remove_all(dir);
    }
    QString at(const char* name) const { return QString::fromStdString((dir / name).string()); }
    // A file in the user's folder: theirs and read-only, or root's (as
    // root made it) and writable by root alone.
    void place(const char* name, bool roots) const {
        std::ofstream(dir / name) << "old";
        if (roots) {
            (void)::chown((dir / name).c_str(), 0, 0);
        } else {
            user.own((dir / name).string());
        }
        ::chmod((dir / name).c_str(), roots ? 0644 : 0444);
    }

    const vornic::test::PlainUser user = vornic::test::FindPlainUser();
    fs::path dir;
    DemoWindow* w = nullptr;
};

TEST_F(SaveRefused, SaveSaveAsAndEachExportKeepTheFileAndSayWhy) {
    // The window's script, saved before the file became read-only.
    type(*w, "kept");
    fakes().dialogs->saveAnswers.push_back(at("doc.vnx"));
    ASSERT_FALSE(w->_FileSave_Action());
    user.own((dir / "doc.vnx").string());
    ::chmod((dir / "doc.vnx").c_str(), 0444);
    type(*w, " and edited");

    const std::vector<WriteRoad> roads = writeRoadsOf(*w);
    for (bool roots : {false, true}) {
        if (roots && !user.canGiveFilesAway()) continue;
        for (const WriteRoad& road : roads) {
            if (!road.file && roots) continue;  // the window's own file is the user's
            const char* file = road.file ? road.file : "doc.vnx";
            const std::string old = road.file ? "old" : "kept";
            if (road.file) {
                place(road.file, roots);
                fakes().dialogs->saveAnswers.push_back(at(road.file));
            }
            fakes().dialogs->failures.clear();
            {
                vornic::test::AsPlainUser as(user);
                if (!as.ok()) GTEST_SKIP() << "this system refuses root the ids of a plain user";
                road.write();
            }
            const std::string what = std::string(road.name) + (roots ? ", root's file" : "");
            ASSERT_EQ(fakes().dialogs->failures.size(), 1u) << what;
            EXPECT_EQ(fakes().dialogs->failures[0], QString("File not saved ") + file + " (Permission denied)") << what;
            EXPECT_EQ(bytesOnDisk(dir / file), old) << what;
            struct stat st {};
            ASSERT_EQ(::stat((dir / file).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, roots ? 0u : user.uid) << what;
            EXPECT_EQ(st.st_mode & 0777, roots ? 0644u : 0444u) << what;
        }
    }
    EXPECT_EQ(w->file, dir / "doc.vnx");
    EXPECT_EQ(w->Title(), "doc.vnx");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_EQ(w->TestField().Text(), "kept and edited");
}

// Every road through the save dialog, each dialog up in a loop of its own
// as the real ones are: a file the user may not write is refused where
// the question whether to replace it would come, and the road ends there,
// as for a file another window holds (not back at the dialog). The first
// Save and the close sheet's Save of an untitled window take the same
// road; the closing window stays open with its text.
TEST_F(SaveRefused, AFileTheUserMayNotWriteIsRefusedBeforeTheReplaceQuestion) {
    type(*w, "mine");
    FakeDialogs& dialogs = *fakes().dialogs;
    dialogs.modal = true;
    QString chosen;
    QStringList asked;
    dialogs.whenAsked = [&](FakeDialogs::Question& q) {
        asked.push_back(q.kind);
        if (q.kind == "saveChanges") return dialogs.answer(q, "Save");
        if (q.kind == "saveFile") return dialogs.answer(q, chosen);
        // A question asked all the same is answered Yes: the write that
        // follows fails with the same message, and only the question shows.
        if (q.kind == "replaceFile") return dialogs.answer(q, "Yes");
        dialogs.answer(q, "");
    };

    struct Road {
        const char* name;
        const char* file;
        std::function<void()> save;
        const char* asked;  // the questions, in order
    };
    const char* const fromTheMenu = "saveFile, failure";
    const Road roads[] = {
        {"first Save", "first.vnx", [&] { EXPECT_TRUE(w->_FileSave_Action()); }, fromTheMenu},
        {"Save As", "as.vnx", [&] { EXPECT_TRUE(w->_FileSaveAs_Action()); }, fromTheMenu},
        {"Save HTML", "r.html", [] { MenuDispatch::instance().choose("FileSaveHTMLMenu", 0); }, fromTheMenu},
        {"Save HTML with code", "c.html", [] { MenuDispatch::instance().choose("FileSaveHTMLCode", 0); }, fromTheMenu},
        {"Save Wikitext", "w.txt", [] { MenuDispatch::instance().choose("FileSaveWikitext", 0); }, fromTheMenu},
        {"the close sheet's Save", "closed.vnx", [&] { EXPECT_FALSE(w->close()); }, "saveChanges, saveFile, failure"},
    };
    for (bool roots : {false, true}) {
        if (roots && !user.canGiveFilesAway()) continue;
        for (const Road& road : roads) {
            const std::string what = std::string(road.name) + (roots ? ", root's file" : ", a read-only file");
            place(road.file, roots);
            const std::optional<vornic::test::FileStatus> before =
                vornic::test::FileStatusOf((dir / road.file).string());
            chosen = at(road.file);
            asked.clear();
            dialogs.failures.clear();
            {
                vornic::test::AsPlainUser as(user);
                if (!as.ok()) GTEST_SKIP() << "this system refuses root the ids of a plain user";
                road.save();
            }
            EXPECT_EQ(asked.join(", ").toStdString(), road.asked) << what;
            ASSERT_EQ(dialogs.failures.size(), 1u) << what;
            EXPECT_EQ(dialogs.failures[0], QString("File not saved ") + road.file + " (Permission denied)") << what;
            EXPECT_EQ(bytesOnDisk(dir / road.file), "old") << what;
            EXPECT_EQ(vornic::test::FileStatusOf((dir / road.file).string()), before) << what;
        }
    }
    EXPECT_EQ(MenuDispatch::instance().windowCount(), 1);
    EXPECT_FALSE(w->file.has_value());
    EXPECT_EQ(w->Title(), "Untitled1.vnx");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_EQ(w->TestField().Text(), "mine");
}

}  // namespace
}  // namespace vornic::app::testing
