// A move by a link and a removal (where renames take no flags) that
// another program cuts short at both names: the file the move took never
// stays under the mover's hidden mark, but goes to a kept name the caller
// is given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>

#include "FuseMount.h"
#include "LackingFileSystem.h"
#include "base/Descriptor.h"
#include "base/FileMoves.h"

namespace vornic {
namespace {

namespace fs = std::filesystem;

std::string strandedRead(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void strandedWrite(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Stopped just before the move removes the old name (moved aside under
// its mark), another program renames a file over the new name and saves
// a file under the old one: the move is undone (ESTALE), both of that
// program's files keep their names, and the moved file is under the old
// name's kept name, visible, which the caller is given.
TEST(MoveToFreeName, AFileWhoseOldNameIsTakenWhileItsSecondNameGoesIsKeptUnderAVisibleName) {
    const struct {
        const char* from;
        const char* kept;
    } cases[] = {
        {"a.csv", "a.csv.kept-1"},
        {".record.n0", "record.n0.kept-1"},
    };
    const test::LackingFileSystem lacking(FileSystemLacks{.renameFlags = true});
    for (const auto& c : cases) {
        const fs::path dir = fs::temp_directory_path() / ("vornic-stranded-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const Descriptor folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        strandedWrite(dir / c.from, "moved");
        bool raced = false;
        std::string kept;
        const int err = MoveToFreeName(
            folder.get(), c.from, folder.get(), ".record.x0",
            [&](std::string_view call) {
                if (call == "unlinkat" && !raced) {
                    raced = true;
                    strandedWrite(dir / "racer.tmp", "racer");
                    fs::rename(dir / "racer.tmp", dir / ".record.x0");
                    strandedWrite(dir / "save.tmp", "save");
                    fs::rename(dir / "save.tmp", dir / c.from);
                }
                return 0;
            },
            Held::No, &kept);
        EXPECT_TRUE(raced) << c.from;
        EXPECT_EQ(err, ESTALE) << c.from;
        EXPECT_EQ(kept, c.kept) << c.from;
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{c.from, ".record.x0", c.kept})) << c.from;
        EXPECT_EQ(strandedRead(dir / c.kept), "moved") << c.from;
        EXPECT_EQ(strandedRead(dir / c.from), "save") << c.from;
        EXPECT_EQ(strandedRead(dir / ".record.x0"), "racer") << c.from;
        fs::remove_all(dir);
    }
}

// The writer's own hidden name of its file (".tmp-a.csv.vornic-PID-INO"),
// moved to the file's name by a link, whose removal then fails (an I/O
// error or a full disk, as a mirror of another file system may answer):
// the move fails with that error, the file holds its text under its new
// name, and that is the only name the user sees; the hidden one is still
// the writer's own, under its mark, for the writer's clean-up, never a
// kept name that no message gives. Where the file system keeps a file
// across a link (the seam's, without rename flags), and on mirrors in user
// space, where the kernel holds the new name as a file of its own.
TEST(MoveToFreeName, TheWritersOwnNameWhoseRemovalFailsIsNeverShownAsAKeptText) {
    const auto moveOnce = [](const fs::path& dir, const std::string& label, int err) {
        const Descriptor folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder.valid()) << label;
        strandedWrite(dir / ".tmp-a.csv.being-written", "the new text");
        struct stat st {};
        ASSERT_EQ(::stat((dir / ".tmp-a.csv.being-written").c_str(), &st), 0) << label;
        const std::string own =
            WritersName("tmp-a.csv", ".vornic-" + std::to_string(::getpid()) + "-" + std::to_string(st.st_ino));
        fs::rename(dir / ".tmp-a.csv.being-written", dir / own);
        bool failed = false;
        std::string kept;
        const int got = MoveToFreeName(
            folder.get(), own, folder.get(), "tmp-a.csv",
            [&](std::string_view call) {
                if (call != "unlinkat" || failed) return 0;
                failed = true;
                return err;
            },
            Held::No, &kept);
        EXPECT_TRUE(failed) << label << ": no move by a link";
        EXPECT_EQ(got, err) << label;
        EXPECT_EQ(kept, "") << label;
        EXPECT_EQ(strandedRead(dir / "tmp-a.csv"), "the new text") << label;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "tmp-a.csv" || name == own) << label << ": " << name << " is left";
        }
    };
    for (const int err : {EIO, ENOSPC}) {
        const std::string label = std::string("links kept, ") + std::strerror(err);
        const test::LackingFileSystem lacking(FileSystemLacks{.renameFlags = true});
        const fs::path dir = fs::temp_directory_path() / ("vornic-stranded-own-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        moveOnce(dir, label, err);
        fs::remove_all(dir);
    }
    for (const test::FuseKind kind : {test::FuseKind::Bindfs, test::FuseKind::Ntfs3g}) {
        test::FuseMount mount(kind);
        if (!mount.skipped().empty()) {
            std::cout << "skipped: " << mount.skipped() << "\n";
            continue;
        }
        for (const int err : {EIO, ENOSPC}) {
            const fs::path dir = mount.path() / ("own-" + std::to_string(err));
            fs::create_directories(dir);
            moveOnce(dir, std::string(mount.name()) + ", " + std::strerror(err), err);
        }
    }
}

}  // namespace
}  // namespace vornic
