// More of the two roads by which documents reach windows: a file that a
// window has open (by any path to it) is refused with "C" and that window
// comes to the front, while another file of the same name, or one named
// like a window without a file, opens; a FIFO, a folder or a missing path
// opens nothing, at once, and a launch tells in one message which of its
// paths opened nothing, as File > Open File tells of its one path; each
// encoding opens decoded, and an empty file opens empty; every new window
// is unedited.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <utility>

#include "../WaitFor.h"
#include "../window/WindowTestSupport.h"
#include "app/documents/DocumentHandOff.h"
#include "app/find/FindWindow.h"
#include "app/shell/App.h"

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

    QTemporaryDir dir;
    DemoWindow* untitled = nullptr;
};

// Windows are told apart by their files. The same file under another
// path (a link to it, a path through a linked folder or "..") brings its
// window to the front with "C"; another file of the same name opens in a
// window of its own. Both roads, and a second launch takes the system's.
TEST_F(OpenDocumentRoads, TheSameFileComesToTheFrontAnotherOfTheSameNameOpens) {
    namespace fs = std::filesystem;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "work");
    fs::create_directories(root / "other");
    std::ofstream(root / "work" / "report.vnx") << "work";
    std::ofstream(root / "other" / "report.vnx") << "other";
    fs::create_symlink(root / "work" / "report.vnx", root / "link.vnx");
    fs::create_directory_symlink(root / "work", root / "alias");
    struct Road {
        const char* name;
        std::function<void(const QString&)> open;
    };
    const Road roads[] = {
        {"File > Open File",
         [](const QString& path) {
             fakes().documentDialogs->openAnswers.push_back(path);
             App::instance()->_FileOpenFile_Action();
         }},
        {"the system", [](const QString& path) { App::instance()->Event_OpenDocument(path); }},
    };
    for (const Road& road : roads) {
        closeAllWindows();
        road.open(dir.filePath("work/report.vnx"));
        spin();
        DemoWindow* work = front();
        ASSERT_NE(work, nullptr) << road.name;
        ASSERT_EQ(work->Title(), "report.vnx") << road.name;
        for (const char* samePath : {"work/report.vnx", "link.vnx", "alias/report.vnx", "other/../work/report.vnx"}) {
            App::instance()->_FileNewWIndow_Action();  // in front of it
            spin();
            const size_t before = titles().size();
            road.open(dir.filePath(samePath));
            EXPECT_TRUE(refused()) << road.name << ": " << samePath;
            EXPECT_EQ(titles().size(), before) << road.name << ": " << samePath;
            EXPECT_TRUE(waitFor([&] { return front() == work; })) << road.name << ": " << samePath;
        }
        const size_t before = titles().size();
        road.open(dir.filePath("other/report.vnx"));
        spin();
        EXPECT_FALSE(refused()) << road.name;
        ASSERT_EQ(titles().size(), before + 1) << road.name;
        DemoWindow* other = front();
        ASSERT_NE(other, work) << road.name;
        EXPECT_EQ(other->Title(), "report.vnx") << road.name;
        EXPECT_EQ(other->file, root / "other" / "report.vnx") << road.name;
        EXPECT_EQ(other->TestField().Text(), "other") << road.name;
        EXPECT_EQ(work->TestField().Text(), "work") << road.name;
        // Each of the two same-named windows answers for its own file.
        for (const auto& held : {std::pair{"work/report.vnx", work}, std::pair{"other/report.vnx", other}}) {
            const char* path = held.first;
            DemoWindow* window = held.second;
            road.open(dir.filePath(path));
            EXPECT_TRUE(refused()) << road.name << ": " << path;
            EXPECT_TRUE(waitFor([&] { return front() == window; })) << road.name << ": " << path;
        }
        EXPECT_EQ(titles().size(), before + 1) << road.name;
    }
}

// A window without a file (an untitled one, the find window) holds no
// document: a file that bears its title opens all the same.
TEST_F(OpenDocumentRoads, AFileNamedLikeAWindowWithoutOneOpens) {
    QTemporaryDir other;
    for (const char* name : {"Untitled1.vnx", "Find"}) {
        if (std::string(name) == "Find") FindWindow::instance();
        const QString path = other.filePath(name);
        std::ofstream(path.toStdString()) << "print";
        const std::vector<QString> before = titles();
        App::instance()->Event_OpenDocument(path);
        spin();
        EXPECT_FALSE(refused()) << name;
        EXPECT_EQ(titles().size(), before.size() + 1) << name;
        ASSERT_NE(front(), nullptr) << name;
        EXPECT_EQ(front()->Title(), name);
        EXPECT_EQ(front()->TestField().Text(), "print") << name;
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

// File > Open File at a path where no plain file is (a FIFO or a socket
// named in the dialog, a file removed after the dialog closed) opens
// nothing and tells why, in the words of a launch of that path.
TEST_F(OpenDocumentRoads, OpenFileWhereNoPlainFileIsTellsWhy) {
    const QString fifo = dir.filePath("fifo.vnx");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString socketPath = dir.filePath("socket.vnx");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketBytes = socketPath.toLocal8Bit();
    ASSERT_LT(static_cast<size_t>(socketBytes.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketBytes.constData(), static_cast<size_t>(socketBytes.size()));
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const QString removed = write("removed.vnx", "print");
    struct Case {
        const char* what;
        QString path;
        const char* why;
    };
    const Case cases[] = {
        {"a FIFO", fifo, "not a plain file"},
        {"a socket", socketPath, "not a plain file"},
        {"a file removed after the dialog", removed, "no such file"},
    };
    ASSERT_TRUE(QFile::remove(removed));
    for (const Case& c : cases) {
        fakes().dialogs->reset();
        fakes().documentDialogs->openAnswers.push_back(c.path);
        App::instance()->_FileOpenFile_Action();
        spin();
        EXPECT_EQ(fakes().dialogs->failures, std::vector<QString>{"File not opened " + c.path + " (" + c.why + ")"})
            << c.what;
        EXPECT_EQ(titles(), std::vector<QString>{"Untitled1.vnx"}) << c.what;
        // A launch of the same path tells the same.
        fakes().dialogs->reset();
        App::instance()->Event_OpenDocument(c.path);
        EXPECT_EQ(fakes().dialogs->failures, std::vector<QString>{"File not opened " + c.path + " (" + c.why + ")"})
            << c.what;
    }
    ::close(listening);
}

// While alive, this thread's file accesses obey the permission bits even
// as root: the capabilities that override them are dropped from its
// effective set (and raised again at the end), so a file of mode 0 cannot
// be read. Other users' processes and other threads are not touched.
class PermissionBitsHold {
public:
    PermissionBitsHold() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionBitsHold() {
        if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionBitsHold(const PermissionBitsHold&) = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;
    bool holds() const { return dropped_ || ::geteuid() != 0; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool dropped_ = false;
};

// The paths of one launch where nothing opens (no file there, a folder, a
// FIFO, a file that cannot be read) are told in one message, each with
// why, on both roads of a launch: the command line at start-up and what a
// later launch hands over. The documents beside them open all the same; a
// launch where all open says nothing.
TEST_F(OpenDocumentRoads, ALaunchTellsInOneMessageThePathsThatOpenedNothing) {
    const QString good = write("good.vnx", "print");
    const QString also = write("also.vnx", "stack");
    QDir(dir.path()).mkdir("folder.vnx");
    const QString missing = dir.filePath("missing.vnx");
    const QString folder = dir.filePath("folder.vnx");
    const QString gone = dir.filePath("gone/deeper.vnx");
    const QString fifo = dir.filePath("fifo.vnx");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString locked = write("locked.vnx", "print");
    const QString shut = write("shut.vnx", "print");
    for (const QString& path : {locked, shut}) ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0), 0);
    PermissionBitsHold permissions;
    if (!permissions.holds()) GTEST_SKIP() << "cannot make a file unreadable for root here";
    const QString expected = "Files not opened:\n" + missing + " (no such file)\n" + locked + " (Permission denied)\n" +
                             folder + " (a folder)\n" + gone + " (no such file)\n" + fifo + " (not a plain file)\n" +
                             shut + " (Permission denied)";

    // A later launch, handed over through the program's socket.
    const QString server = QString("vornic-test-%1-launch").arg(::getpid());
    DocumentHandOff running(server);
    ASSERT_EQ(running.HandOffOrListen({}), DocumentHandOff::Launch::Running);
    App::instance()->openHandedOver(running);
    struct Road {
        const char* name;
        std::function<void(const QStringList&)> launch;
    };
    const Road roads[] = {
        {"the command line", [](const QStringList& paths) { App::instance()->Event_OpenDocuments(paths); }},
        {"a later launch",
         [&](const QStringList& paths) {
             // The later launch waits for the answer, so it runs beside our loop.
             auto later = std::async(std::launch::async, [&] { return DocumentHandOff(server).HandOffOrListen(paths); });
             ASSERT_TRUE(waitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
             ASSERT_EQ(later.get(), DocumentHandOff::Launch::HandedOver);
             spin();
         }},
    };
    for (const Road& road : roads) {
        closeAllWindows();
        fakes().dialogs->reset();
        road.launch({missing, locked, good, folder, gone, fifo, shut});
        EXPECT_EQ(fakes().dialogs->failures, std::vector<QString>{expected}) << road.name;
        EXPECT_EQ(titles(), std::vector<QString>{"good.vnx"}) << road.name;
        // One path alone says so in one line; a launch where all open, nothing.
        fakes().dialogs->reset();
        road.launch({missing});
        road.launch({locked});
        road.launch({also});
        EXPECT_EQ(fakes().dialogs->failures, (std::vector<QString>{"File not opened " + missing + " (no such file)",
                                                                   "File not opened " + locked + " (Permission denied)"}))
            << road.name;
        EXPECT_EQ(titles().size(), 2u) << road.name;
    }
    // File > Open File is no launch: its file tells its own failure.
    fakes().dialogs->reset();
    fakes().documentDialogs->openAnswers.push_back(locked);
    App::instance()->_FileOpenFile_Action();
    EXPECT_EQ(fakes().dialogs->failures, std::vector<QString>{"File not read locked.vnx (Permission denied)"});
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
