// Saving the script and the three exports through the window: the file,
// title, edited flag and undo history change only after a write that
// happened; a failed write keeps the old file, the edits and the window,
// and says why; exports are exact bytes and change nothing of the window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QPointer>
#include <fstream>
#include <functional>
#include <iterator>

#include "../../base/BtrfsImage.h"
#include "../ReadOnlyFolder.h"
#include "../WaitFor.h"
#include "WindowTestSupport.h"
#include "app/window/ExportFiles.h"

namespace vornic::app::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Saving : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        dir = fs::temp_directory_path() / ("vornic-save-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        w = new DemoWindow();
        w->show();
        spin();
    }
    void TearDown() override {
        closeAllWindows();
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    QString at(const char* name) const { return QString::fromStdString((dir / name).string()); }
    // The notes of the melodies played since the last call.
    std::vector<int> notesPlayed() {
        AppServices::current()->melodies().waitIdle();
        std::vector<int> out;
        for (const NoteEvent& n : fakes().takeNotes()) {
            if (n.velocity > 0) out.push_back(n.note);
        }
        return out;
    }

    fs::path dir;
    DemoWindow* w = nullptr;
};

TEST_F(Saving, SaveAsksOnceThenWritesWithoutAsking) {
    // A document with CR line ends (as a file opens) is written with them;
    // what is typed into it gets its line ending.
    editor::CodeEditor& e = w->TestField();
    e.setText("stack\r");
    select(*w, e.TextLength(), 0);
    type(*w, "print");
    fakes().dialogs->saveAnswers.push_back(at("first.vnx"));
    EXPECT_FALSE(w->_FileSave_Action());
    EXPECT_EQ(fakes().dialogs->saveDialogs, std::vector<QString>{"Text/vnx|vnx|Untitled1.vnx"});
    EXPECT_EQ(readFile(dir / "first.vnx"), "stack\rprint");
    EXPECT_EQ(w->Title(), "first.vnx");
    EXPECT_EQ(w->file, dir / "first.vnx");
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_FALSE(e.CanUndo());  // nothing to undo after a save
    type(*w, "\r");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_FALSE(w->_FileSave_Action());
    EXPECT_EQ(fakes().dialogs->saveDialogs.size(), 1u);  // no second dialog
    EXPECT_EQ(readFile(dir / "first.vnx"), "stack\rprint\r");
}

TEST_F(Saving, ACancelledSaveAsKeepsTheDocumentAndSoundsC) {
    type(*w, "a");
    fakes().dialogs->saveAnswers.push_back(at("a.vnx"));
    w->_FileSave_Action();
    notesPlayed();
    type(*w, "b");
    fakes().dialogs->saveAnswers.push_back(std::nullopt);
    EXPECT_TRUE(w->_FileSaveAs_Action());
    EXPECT_EQ(fakes().dialogs->saveDialogs.back(), "Text/vnx|vnx|a.vnx");
    EXPECT_EQ(notesPlayed(), std::vector<int>{60});
    EXPECT_EQ(w->file, dir / "a.vnx");
    EXPECT_EQ(w->Title(), "a.vnx");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_EQ(readFile(dir / "a.vnx"), "a");
}

TEST_F(Saving, ASaveIntoAReadOnlyFolderKeepsTheOldFileAndTheEdits) {
    editor::CodeEditor& e = w->TestField();
    type(*w, "old");
    fakes().dialogs->saveAnswers.push_back(at("doc.vnx"));
    w->_FileSave_Action();
    type(*w, " and new");
    {
        ReadOnlyFolder readOnly(dir, {dir / "doc.vnx"});
        if (!readOnly.holds()) GTEST_SKIP() << "cannot make a folder read-only for root here";
        EXPECT_TRUE(w->Savedocument(w->Title(), false));  // nothing saved
        // Save As to a new name there: the window keeps its old file.
        fakes().dialogs->saveAnswers.push_back(at("other.vnx"));
        EXPECT_TRUE(w->_FileSaveAs_Action());
    }
    EXPECT_EQ(readFile(dir / "doc.vnx"), "old");
    EXPECT_FALSE(fs::exists(dir / "other.vnx"));
    EXPECT_EQ(w->file, dir / "doc.vnx");
    EXPECT_EQ(w->Title(), "doc.vnx");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(e.CanUndo());
    ASSERT_EQ(fakes().dialogs->failures.size(), 2u);
    EXPECT_TRUE(fakes().dialogs->failures[0].startsWith("File not saved doc.vnx ("))
        << fakes().dialogs->failures[0].toStdString();
    EXPECT_TRUE(fakes().dialogs->failures[1].startsWith("File not saved other.vnx ("));
}

TEST_F(Saving, AFailedSaveFromTheCloseSheetKeepsTheWindowOpenAndSaysWhy) {
    type(*w, "keep me");
    fakes().dialogs->saveAnswers.push_back(at("doc.vnx"));
    w->_FileSave_Action();
    type(*w, "!");
    ReadOnlyFolder readOnly(dir, {dir / "doc.vnx"});
    if (!readOnly.holds()) GTEST_SKIP() << "cannot make a folder read-only for root here";
    fakes().dialogs->sheetAnswer = "Save";
    EXPECT_FALSE(w->close());
    spin();
    EXPECT_EQ(MenuDispatch::instance().windowCount(), 1);
    EXPECT_EQ(fakes().dialogs->failures.size(), 1u);
    EXPECT_EQ(w->TestField().Text(), "keep me!");
}

// A script with a second link, on a full copy-on-write disk: the window's
// Save writes it in place, and a write that fails part way there cannot
// write the old bytes back either (each needs new room). With 1 MB free no
// copy of the old text fits, with 3 MB one does and the new text does not.
// The window keeps its edits and its file; its message says "not saved"
// only of a file that holds its old text, and otherwise what the file
// holds and where its old text is kept whole.
TEST_F(Saving, ASaveInPlaceOnAFullCopyOnWriteDiskSaysTrulyWhatTheFileHolds) {
    std::string old;
    std::string text;
    for (int row = 0; old.size() < (size_t{2} << 20); ++row) {
        old += "echo \"old line " + std::to_string(row) + "\"\n";
        text += "echo \"NEW line " + std::to_string(row) + "\"\n";
    }
    for (const size_t free : {size_t{1} << 20, size_t{3} << 20}) {
        const std::string label = std::to_string(free >> 20) + " MB free";
        test::BtrfsImage disk;
        if (!disk.skipped().empty()) GTEST_SKIP() << disk.skipped();
        const fs::path doc = disk.mount() / "doc.vnx";
        std::ofstream(doc, std::ios::binary) << old;
        fs::create_hard_link(doc, disk.mount() / "link.vnx");
        disk.fillLeaving(free);
        fakes().dialogs->reset();
        w->file = doc;
        w->TestField().setText(text);
        w->SetWindowModified(true);
        EXPECT_TRUE(w->Savedocument(w->Title(), false)) << label << ": saved after all; fill the disk further";
        EXPECT_EQ(w->file, doc) << label;
        EXPECT_TRUE(w->isWindowModified()) << label;
        ASSERT_EQ(fakes().dialogs->failures.size(), 1u) << label;
        const std::string message = fakes().dialogs->failures[0].toStdString();
        const std::string now = readFile(doc);
        EXPECT_TRUE(readFile(disk.mount() / "link.vnx") == now) << label;
        const fs::path kept = disk.mount() / "doc.vnx.kept-1";
        if (now == old) {
            EXPECT_EQ(message.rfind("File not saved doc.vnx (", 0), 0u) << label << ": " << message;
        } else {
            EXPECT_EQ(message.find("not saved"), std::string::npos) << label << ": " << message;
            EXPECT_NE(message.find("its old text is kept in " + kept.string()), std::string::npos)
                << label << ": " << message;
            EXPECT_TRUE(readFile(kept) == old) << label << ": the old text is not kept whole";
        }
        w->file.reset();
    }
}

// One file, one window: Save As, the first Save, the close sheet's Save
// and the three exports, onto the file another window holds, by any path
// to it, are refused with a message naming that window; nothing is written
// and both windows stay as they were. The same while that file is gone
// from the disk (deleted outside the program): the paths themselves tell
// it. A window may save onto its own file, but exports onto it too would
// replace its script.
TEST_F(Saving, NothingIsWrittenOntoTheFileOfAnotherWindow) {
    type(*w, "held");
    fakes().dialogs->saveAnswers.push_back(at("held.vnx"));
    ASSERT_FALSE(w->_FileSave_Action());
    DemoWindow* holder = w;
    fs::create_symlink(dir / "held.vnx", dir / "link.vnx");
    fs::create_directory_symlink(dir, dir / "alias");
    fs::create_directories(dir / "sub");
    QPointer<DemoWindow> other = new DemoWindow();
    other->show();
    spin();
    type(*other, "other");
    struct Road {
        const char* name;
        std::function<void()> write;
    };
    const Road roads[] = {
        {"Save As", [&] { EXPECT_TRUE(other->_FileSaveAs_Action()); }},
        {"Save of an untitled window", [&] { EXPECT_TRUE(other->_FileSave_Action()); }},
        {"the close sheet's Save",
         [&] {
             fakes().dialogs->sheetAnswer = "Save";
             EXPECT_FALSE(other->widget()->close());
         }},
        {"Save HTML", [&] { other->_FileSaveHTMLMenu_Action(); }},
        {"Save HTML with code", [&] { other->_FileSaveHTMLCode_Action(); }},
        {"Save Wikitext", [&] { other->_FileSaveWikitext_Action(); }},
        {"an export of the holder itself", [&] { holder->_FileSaveWikitext_Action(); }},
    };
    for (const bool gone : {false, true}) {
        if (gone) fs::remove(dir / "held.vnx");
        for (const Road& road : roads) {
            for (const char* path : {"held.vnx", "link.vnx", "sub/../held.vnx", "alias/held.vnx"}) {
                const std::string where = std::string(road.name) + ": " + path + (gone ? " (gone)" : "");
                fakes().dialogs->failures.clear();
                fakes().dialogs->replaceQuestions.clear();
                fakes().dialogs->saveAnswers.push_back(at(path));
                road.write();
                spin();
                ASSERT_TRUE(other) << where << ": the window closed";
                // Refused before the user is asked to replace it.
                EXPECT_EQ(fakes().dialogs->replaceQuestions, std::vector<QString>{}) << where;
                EXPECT_EQ(fakes().dialogs->failures.size(), 1u) << where;
                if (fakes().dialogs->failures.size() != 1u) continue;
                const QString name = QString::fromStdString(fs::path(path).filename().string());
                EXPECT_EQ(
                    fakes().dialogs->failures[0],
                    "File not saved " + name + " (it is open in the window \"held.vnx\"; close that window first)")
                    << where;
                if (gone) {
                    EXPECT_FALSE(fs::exists(dir / "held.vnx")) << where;
                } else {
                    EXPECT_EQ(readFile(dir / "held.vnx"), "held") << where;
                }
                EXPECT_TRUE(fs::is_symlink(dir / "link.vnx")) << where;
                EXPECT_FALSE(other->file.has_value()) << where;
                EXPECT_EQ(other->Title(), "Untitled1.vnx") << where;
                EXPECT_TRUE(other->isWindowModified()) << where;
                EXPECT_EQ(holder->file, dir / "held.vnx") << where;
                EXPECT_EQ(holder->TestField().Text(), "held") << where;
            }
        }
    }
    EXPECT_EQ(MenuDispatch::instance().windowCount(), 2);
    // Its own file, gone, is the holder's to save again.
    EXPECT_FALSE(holder->_FileSave_Action());
    EXPECT_EQ(readFile(dir / "held.vnx"), "held");
    // A window with a file of its own is refused the same, and keeps it.
    fakes().dialogs->saveAnswers.push_back(at("own.vnx"));
    ASSERT_FALSE(other->_FileSaveAs_Action());
    fakes().dialogs->failures.clear();
    fakes().dialogs->saveAnswers.push_back(at("link.vnx"));
    EXPECT_TRUE(other->_FileSaveAs_Action());
    EXPECT_EQ(fakes().dialogs->failures.size(), 1u);
    EXPECT_EQ(other->file, dir / "own.vnx");
    EXPECT_EQ(readFile(dir / "held.vnx"), "held");
    // Its own file, by another path, is its own to replace.
    type(*holder, " again");
    fakes().dialogs->saveAnswers.push_back(at("link.vnx"));
    EXPECT_FALSE(holder->_FileSaveAs_Action());
    EXPECT_EQ(readFile(dir / "held.vnx"), "held again");
    EXPECT_EQ(fakes().dialogs->failures.size(), 1u);
}

// A file that is there is replaced only when the user says so, on every
// road that chooses a file: No goes back to the save dialog at that file,
// where Cancel writes nothing and sounds "C"; Yes writes. A new file is
// written without a question.
TEST_F(Saving, AFileThatIsThereIsReplacedOnlyWhenTheUserSaysSo) {
    struct Road {
        const char* name;
        std::function<void(DemoWindow&)> write;
        std::string bytes;  // what it writes (no run yet: an empty page)
    };
    const Road roads[] = {
        {"Save As", [](DemoWindow& d) { d._FileSaveAs_Action(); }, "script"},
        {"Save of an untitled window", [](DemoWindow& d) { d._FileSave_Action(); }, "script"},
        {"Save HTML", [](DemoWindow& d) { d._FileSaveHTMLMenu_Action(); }, ""},
        {"Save HTML with code", [](DemoWindow& d) { d._FileSaveHTMLCode_Action(); }, ""},
        {"Save Wikitext", [](DemoWindow& d) { d._FileSaveWikitext_Action(); }, "\n\n<code>script</code>\n"},
    };
    // Each step in a fresh window: a save binds the window to its file.
    auto fresh = [&] {
        closeAllWindows();
        w = new DemoWindow();
        type(*w, "script");
        fakes().dialogs->reset();
        notesPlayed();
        return w;
    };
    const QString there = at("there.vnx");
    for (const Road& road : roads) {
        std::ofstream(dir / "there.vnx") << "there";
        DemoWindow* writer = fresh();
        fakes().dialogs->saveAnswers = {there, std::nullopt};
        fakes().dialogs->replaceAnswers = {false};
        road.write(*writer);
        EXPECT_EQ(fakes().dialogs->replaceQuestions, std::vector<QString>{there}) << road.name;
        ASSERT_EQ(fakes().dialogs->saveDialogs.size(), 2u) << road.name;
        EXPECT_TRUE(fakes().dialogs->saveDialogs[1].endsWith("|" + there)) << road.name;
        EXPECT_EQ(notesPlayed(), std::vector<int>{60}) << road.name;
        EXPECT_EQ(readFile(dir / "there.vnx"), "there") << road.name;
        EXPECT_FALSE(writer->file.has_value()) << road.name;
        // Yes replaces it.
        writer = fresh();
        fakes().dialogs->saveAnswers = {there};
        fakes().dialogs->replaceAnswers = {true};
        road.write(*writer);
        EXPECT_EQ(fakes().dialogs->replaceQuestions.size(), 1u) << road.name;
        EXPECT_EQ(readFile(dir / "there.vnx"), road.bytes) << road.name;
        // A new file: no question.
        ASSERT_TRUE(fs::remove(dir / "there.vnx")) << road.name;
        writer = fresh();
        fakes().dialogs->saveAnswers = {there};
        road.write(*writer);
        EXPECT_EQ(fakes().dialogs->replaceQuestions, std::vector<QString>{}) << road.name;
        EXPECT_EQ(readFile(dir / "there.vnx"), road.bytes) << road.name;
        EXPECT_EQ(fakes().dialogs->failures, std::vector<QString>{}) << road.name;
        fs::remove(dir / "there.vnx");
    }
}

// Save As onto something that is no file to write (a FIFO, a device) is
// refused before the user is asked whether to replace it, and the node
// stays the node it was: a replacement would put a plain file in its place.
TEST_F(Saving, SaveAsOntoAFifoOrADeviceIsRefusedWithoutTheQuestion) {
    type(*w, "script");
    struct Node {
        const char* name;
        mode_t type;
        dev_t device;
    };
    const Node nodes[] = {
        {"fifo.vnx", S_IFIFO, 0},
        {"null.vnx", S_IFCHR, makedev(1, 3)},
    };
    for (const Node& node : nodes) {
        const fs::path path = dir / node.name;
        // Only root may make a device.
        if (node.type == S_IFCHR && ::geteuid() != 0) continue;
        if (::mknod(path.c_str(), node.type | 0666, node.device) != 0) {
            ADD_FAILURE() << node.name << ": mknod failed (errno " << errno << ")";
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        fakes().dialogs->reset();
        fakes().dialogs->saveAnswers = {at(node.name)};
        EXPECT_TRUE(w->_FileSaveAs_Action()) << node.name;
        EXPECT_TRUE(fakes().dialogs->replaceQuestions.empty()) << node.name << ": asked whether to replace it";
        ASSERT_EQ(fakes().dialogs->failures.size(), 1u) << node.name;
        EXPECT_TRUE(fakes().dialogs->failures[0].startsWith(QString("File not saved ") + node.name + " ("))
            << fakes().dialogs->failures[0].toStdString();
        EXPECT_EQ(fakes().dialogs->saveDialogs.size(), 1u) << node.name << ": the command ends at the refusal";
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0) << node.name;
        EXPECT_EQ(after.st_mode & S_IFMT, node.type) << node.name;
        EXPECT_EQ(after.st_ino, before.st_ino) << node.name;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << node.name;
    }
    EXPECT_FALSE(w->file.has_value());
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_EQ(w->TestField().Text(), "script");
}

TEST_F(Saving, ExportsWriteExactBytesAndChangeNothingOfTheWindow) {
    // A window whose runs return a fixed wikitext.
    closeAllWindows();
    DocumentRun::ScriptRunner saved = DemoWindow::scriptRunner();
    DemoWindow::scriptRunner() = [](LineHandler&, const std::string&) { return std::string("== T ==\n''x''"); };
    w = new DemoWindow();
    DemoWindow::scriptRunner() = saved;
    editor::CodeEditor& e = w->TestField();
    e.setText("stack\r");
    select(*w, e.TextLength(), 0);
    type(*w, "<b>&</b>");
    MenuDispatch::instance().choose("ProgramRun", 0);
    ASSERT_TRUE(waitFor([&] { return !w->runIsActive() && !w->htmlsource().empty(); }));
    const std::string page = w->htmlsource();
    ASSERT_NE(page.find("<!-- code here -->"), std::string::npos) << page;
    EXPECT_EQ(w->wikisource(), "== T ==\n''x''");
    const std::string listing = HtmlListing(e);
    EXPECT_NE(listing.find("stack"), std::string::npos) << listing;
    EXPECT_NE(listing.find("&lt;b&gt;&amp;&lt;/b&gt;"), std::string::npos) << listing;
    std::string withCode = page;
    withCode.replace(withCode.find("<!-- code here -->"), 18, listing);
    struct Case {
        const char* item;
        const char* file;
        const char* dialog;
        std::string bytes;
    } cases[] = {
        {"FileSaveHTMLMenu", "r.html", "Text/html|html|Untitled1.html", page},
        {"FileSaveHTMLCode", "c.html", "Text/html|html|Untitled1.html", withCode},
        {"FileSaveWikitext", "w.txt", "Text/plain|txt|Untitled1.txt",
         "== T ==\n''x''\n\n<code>stack\r<b>&</b></code>\n"},
    };
    for (const Case& c : cases) {
        fakes().dialogs->saveAnswers.push_back(at(c.file));
        MenuDispatch::instance().choose(c.item, 0);
        EXPECT_EQ(fakes().dialogs->saveDialogs.back(), c.dialog);
        EXPECT_EQ(readFile(dir / c.file), c.bytes) << c.item;
    }
    EXPECT_EQ(w->htmlsource(), page);  // the page kept holds no listing
    EXPECT_FALSE(w->file.has_value());
    EXPECT_EQ(w->Title(), "Untitled1.vnx");
    EXPECT_TRUE(w->isWindowModified());
    // A cancelled export writes nothing and sounds "C".
    notesPlayed();
    fakes().dialogs->saveAnswers.push_back(std::nullopt);
    MenuDispatch::instance().choose("FileSaveWikitext", 0);
    EXPECT_EQ(notesPlayed(), std::vector<int>{60});
}

TEST_F(Saving, ExportsBeforeAnyRunWriteTheEmptyResult) {
    type(*w, "stack");
    fakes().dialogs->saveAnswers.push_back(at("r.html"));
    fakes().dialogs->saveAnswers.push_back(at("w.txt"));
    w->_FileSaveHTMLMenu_Action();
    w->_FileSaveWikitext_Action();
    EXPECT_EQ(readFile(dir / "r.html"), "");
    EXPECT_EQ(readFile(dir / "w.txt"), "\n\n<code>stack</code>\n");
}

}  // namespace
}  // namespace vornic::app::testing
