// The file calls under the file commands: file states that tell versions
// apart, and whole-file reads and what they refuse. (The atomic replace is
// tested in base.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "InterpreterTestSupport.h"
#include "base/AtomicFile.h"
#include "base/Descriptor.h"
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

// What is no regular file is refused for what it is, as the writer refuses
// it, whatever errno an earlier call left behind (the calls that found it
// out did not fail): read by its folder's descriptor, a link not followed,
// and by its path, links followed.
TEST(ReadWholeFile, WhatIsNoRegularFileIsRefusedForWhatItIs) {
    TempFolder folder;
    const fs::path& f = folder.path();
    ASSERT_EQ(::mkfifo((f / "pipe.csv").c_str(), 0600), 0);
    fs::create_directories(f / "dir.csv");
    fs::create_symlink("pipe.csv", f / "topipe.csv");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string sockPath = (f / "sock.csv").string();
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const Descriptor held(::open(f.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(held.valid());
    const struct {
        const char* name;
        int inFolder;  // by the folder's descriptor
        int byPath;
    } cases[] = {
        {"pipe.csv", kNotARegularFile, kNotARegularFile},
        {"dir.csv", EISDIR, EISDIR},
        {"sock.csv", kNotARegularFile, kNotARegularFile},
        {"topipe.csv", ELOOP, kNotARegularFile},
    };
    const auto refusal = [](const auto& read) {
        errno = ENOENT;  // left by some earlier call
        try {
            read();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("read");
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal([&] { ReadWholeFile(held.get(), c.name, c.name); }),
                  FileErrorMessage("File not read ", c.name, c.inFolder));
        EXPECT_EQ(refusal([&] { ReadWholeFile((f / c.name).string(), c.name); }),
                  FileErrorMessage("File not read ", c.name, c.byPath));
    }
    ::close(sock);
}

}  // namespace
}  // namespace vornic::test
