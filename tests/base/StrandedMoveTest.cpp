// A move by a link and a removal (where renames take no flags) that
// another program cuts short at both names: the file the move took never
// stays under the mover's hidden mark, but goes to a kept name the caller
// is given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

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

}  // namespace
}  // namespace vornic
