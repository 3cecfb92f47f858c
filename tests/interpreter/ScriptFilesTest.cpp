// The file calls under the file commands: the atomic replace (a stopped
// write keeps the old file and leaves no temporary file), file states that
// tell versions apart, and whole-file reads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "InterpreterTestSupport.h"
#include "base/RunControl.h"
#include "interpreter/ScriptFiles.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

int entries(const fs::path& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(WriteFileAtomically, ReplacesAndCreates) {
    TempFolder folder;
    const std::string path = (folder.path() / "a.csv").string();
    WriteFileAtomically(path, "one", "a.csv");
    EXPECT_EQ(folder.read("a.csv"), "one");
    WriteFileAtomically(path, "", "a.csv");
    EXPECT_EQ(folder.read("a.csv"), "");
    EXPECT_EQ(entries(folder.path()), 1);
}

TEST(WriteFileAtomically, StoppedWriteKeepsTheOldFile) {
    TempFolder folder;
    folder.write("big.csv", "old");
    std::atomic<bool> stop{true};
    StopFlagScope scope(stop);
    // More than one slice, so the stop lands between two of them.
    const std::string text(9u << 20, 'x');
    EXPECT_THROW(WriteFileAtomically((folder.path() / "big.csv").string(), text, "big.csv"), RunStopped);
    EXPECT_EQ(folder.read("big.csv"), "old");
    EXPECT_EQ(entries(folder.path()), 1) << "the temporary file is gone";
}

TEST(WriteFileAtomically, MissingFolderIsAnError) {
    TempFolder folder;
    try {
        WriteFileAtomically((folder.path() / "no" / "a.csv").string(), "x", "a.csv");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("File not saved a.csv", 0), 0u) << e.what();
    }
}

TEST(StatFile, VersionsDifferForEveryReplacement) {
    TempFolder folder;
    const std::string path = (folder.path() / "v.csv").string();
    EXPECT_FALSE(StatFile(path).has_value());
    WriteFileAtomically(path, "abc", "v.csv");
    const FileState first = *StatFile(path);
    EXPECT_TRUE(first.regular);
    EXPECT_EQ(first.size, 3u);
    // Same size, written at once: a new inode at least.
    WriteFileAtomically(path, "xyz", "v.csv");
    EXPECT_NE(StatFile(path)->version(), first.version());
    EXPECT_FALSE(StatFile(folder.path().string())->regular);
}

TEST(ReadWholeFile, BytesAndErrors) {
    TempFolder folder;
    folder.write("b.bin", std::string("a\0b\xff", 4));
    EXPECT_EQ(ReadWholeFile((folder.path() / "b.bin").string(), "b.bin"), std::string("a\0b\xff", 4));
    EXPECT_THROW(ReadWholeFile((folder.path() / "none").string(), "none"), std::runtime_error);
    EXPECT_THROW(ReadWholeFile(folder.path().string(), "dir"), std::runtime_error);
}

TEST(ReadWholeFile, AFifoIsRefusedNotWaitedFor) {
    TempFolder folder;
    const std::string fifo = (folder.path() / "pipe.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(ReadWholeFile(fifo, "pipe.csv"), std::runtime_error);
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    EXPECT_EQ(lh.Run("read \"pipe.csv\"\nimport \"pipe.csv\""),
              "{{error}}1 Error : Invalid filename pipe.csv\n{{error}}2 Error : Invalid filename pipe.csv\n");
}

}  // namespace
}  // namespace vornic::test
