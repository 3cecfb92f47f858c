// The file calls under the file commands: file states that tell versions
// apart, and whole-file reads. (The atomic replace is tested in base.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "InterpreterTestSupport.h"
#include "base/AtomicFile.h"
#include "base/RunControl.h"
#include "interpreter/ScriptFiles.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

TEST(StatFile, VersionsDifferForEveryReplacement) {
    TempFolder folder;
    const std::string path = (folder.path() / "v.csv").string();
    EXPECT_FALSE(StatFile(path).has_value());
    WriteFileAtomically(path, "abc");
    const FileState first = *StatFile(path);
    EXPECT_TRUE(first.regular);
    EXPECT_EQ(first.size, 3u);
    // Same size, written at once: a new inode at least.
    WriteFileAtomically(path, "xyz");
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

// A stopped run ends the reading of a file (a large one is read a slice at
// a time, with the stop flag checked between).
TEST(ReadWholeFile, AStoppedRunEndsTheReading) {
    TempFolder folder;
    folder.write("a.json", "[1]");
    const std::atomic<bool> stopped{true};
    const StopFlagScope scope(stopped);
    EXPECT_THROW(ReadWholeFile((folder.path() / "a.json").string(), "a.json"), RunStopped);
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
