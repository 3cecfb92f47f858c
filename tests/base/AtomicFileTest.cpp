// The one atomic file writer: it replaces or creates, a stopped write keeps
// the old file, failures leave nothing behind, permissions and links hold,
// and the temporary files of a killed writer (a dead PID) go while every
// other file stays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/RunControl.h"

namespace vornic {
namespace {

namespace fs = std::filesystem;

// A fresh folder of its own, removed with the object.
class Folder {
public:
    Folder() {
        static int serial = 0;
        path_ = fs::temp_directory_path() /
                ("vornic-atomic-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    std::string at(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path_ / name) << text; }
    std::string read(const std::string& name) const {
        std::stringstream s;
        s << std::ifstream(path_ / name).rdbuf();
        return s.str();
    }
    std::set<std::string> names() const {
        std::set<std::string> all;
        for (const auto& e : fs::directory_iterator(path_)) all.insert(e.path().filename().string());
        return all;
    }

private:
    fs::path path_;
};

// The id of a process that has ended and been reaped.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(WriteFileAtomically, ReplacesAndCreates) {
    Folder folder;
    WriteFileAtomically(folder.at("a.csv"), "one");
    EXPECT_EQ(folder.read("a.csv"), "one");
    WriteFileAtomically(folder.at("a.csv"), "");
    EXPECT_EQ(folder.read("a.csv"), "");
    EXPECT_EQ(folder.names(), std::set<std::string>{"a.csv"});
}

TEST(WriteFileAtomically, StoppedWriteKeepsTheOldFile) {
    Folder folder;
    folder.write("big.csv", "old");
    std::atomic<bool> stop{true};
    StopFlagScope scope(stop);
    // More than one slice, so the stop lands between two of them.
    const std::string text(9u << 20, 'x');
    EXPECT_THROW(WriteFileAtomically(folder.at("big.csv"), text), RunStopped);
    EXPECT_EQ(folder.read("big.csv"), "old");
    EXPECT_EQ(folder.names(), std::set<std::string>{"big.csv"}) << "the temporary file is gone";
}

TEST(WriteFileAtomically, FailuresRaiseTheErrorAndLeaveNothing) {
    Folder folder;
    fs::create_directories(folder.at("sub/inner"));
    const auto errorOf = [](const std::string& path) {
        try {
            WriteFileAtomically(path, "x");
        } catch (const std::system_error& e) {
            return e.code().value();
        }
        return 0;
    };
    EXPECT_EQ(errorOf(folder.at("no/a.csv")), ENOENT);
    EXPECT_NE(errorOf(folder.at("sub")), 0) << "a folder is not replaced";
    EXPECT_TRUE(fs::is_directory(folder.at("sub/inner")));
    EXPECT_EQ(folder.names(), std::set<std::string>{"sub"});
}

TEST(WriteFileAtomically, PermissionsCarryOver) {
    Folder folder;
    folder.write("p.csv", "old");
    ::chmod(folder.at("p.csv").c_str(), 0640);
    WriteFileAtomically(folder.at("p.csv"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(folder.at("p.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const mode_t mask = ::umask(022);
    WriteFileAtomically(folder.at("fresh.csv"), "x");
    ::umask(mask);
    ASSERT_EQ(::stat(folder.at("fresh.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(WriteFileAtomically, ALinkKeepsPointingAtItsFile) {
    Folder folder;
    fs::create_directories(folder.at("real"));
    folder.write("real/b.csv", "old");
    // Two hops, one relative and one absolute.
    fs::create_symlink("real/b.csv", folder.at("hop.csv"));
    fs::create_symlink(folder.at("hop.csv"), folder.at("a.csv"));
    WriteFileAtomically(folder.at("a.csv"), "new");
    EXPECT_TRUE(fs::is_symlink(folder.at("a.csv")));
    EXPECT_TRUE(fs::is_symlink(folder.at("hop.csv")));
    EXPECT_EQ(folder.read("real/b.csv"), "new");
    EXPECT_EQ((std::set<std::string>{"real", "hop.csv", "a.csv"}), folder.names());

    // A link into nothing: the file it names is created.
    fs::create_symlink("real/c.csv", folder.at("c.csv"));
    WriteFileAtomically(folder.at("c.csv"), "c");
    EXPECT_TRUE(fs::is_symlink(folder.at("c.csv")));
    EXPECT_EQ(folder.read("real/c.csv"), "c");
}

// What a write of a.csv and then the clean-up of the whole folder remove of
// files named like our temporary files, and what they must leave.
TEST(RemoveStaleTemporaries, OnlyOurPatternWithAPidThatIsGone) {
    Folder folder;
    const std::string dead = std::to_string(deadPid());
    const std::string live = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool goneAfterWrite;   // removed by the write of a.csv
        bool goneAfterFolder;  // removed by the clean-up of the folder
    };
    const Case cases[] = {
        {".a.csv.vornic-" + dead + "-0", true, true},
        {".a.csv.vornic-" + dead + "-17", true, true},
        {".a.csv.vornic-" + live + "-3", false, false},      // a writer that still runs
        {".b.csv.vornic-" + dead + "-1", false, true},       // another target
        {".x.vornic-1.vornic-" + dead + "-2", false, true},  // a name holding the mark
        {".a.csv.vornic-" + dead + "-x", false, false},
        {".a.csv.vornic-" + dead + "-", false, false},
        {".a.csv.vornic--5", false, false},
        {".a.csv.vornic-0-0", false, false},
        {"a.csv.vornic-" + dead + "-0", false, false},  // no leading dot
        {".vornic-" + dead + "-0", false, false},       // no name
        {".a.csv.vornic-" + dead + "-0.bak", false, false},
        {".hidden", false, false},
        {"tmp-a.csv", false, false},
    };
    for (const Case& c : cases) folder.write(c.name, "left");
    // A folder of the pattern is not ours to remove.
    fs::create_directories(folder.at(".a.csv.vornic-" + dead + "-9"));

    WriteFileAtomically(folder.at("a.csv"), "new");
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(folder.at(c.name)), c.goneAfterWrite) << c.name;
    EXPECT_EQ(RemoveStaleTemporaries(folder.at("")), 2);
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(folder.at(c.name)), c.goneAfterFolder) << c.name;
    EXPECT_TRUE(fs::is_directory(folder.at(".a.csv.vornic-" + dead + "-9")));
    EXPECT_EQ(folder.read("a.csv"), "new");
}

}  // namespace
}  // namespace vornic
