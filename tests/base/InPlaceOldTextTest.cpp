// A file written in place keeps its old text until the new one is whole:
// where writing it back fails as well (a disk failing from some call on, a
// full copy-on-write disk where each byte written back needs new room), the
// old text is in a kept file beside it that the message names, and no
// message says "not saved" of a file that holds anything but its old text.
// Where no copy of the old text can be made, the write is refused before a
// byte changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "BtrfsImage.h"
#include "base/AtomicFile.h"
#include "base/Descriptor.h"
#include "base/FileMoves.h"

namespace vornic {
namespace {

namespace fs = std::filesystem;

// (Read in one go: a sanitizer build takes seconds over megabytes read
// a character at a time.)
std::string textAt(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    std::string text(ec ? 0 : static_cast<size_t>(size), '\0');
    std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder)) all.insert(e.path().filename().string());
    return all;
}

// How a write ended: with no error, or with one, its message, and what an
// InPlaceFailure tells of it.
struct Outcome {
    bool failed = false;
    std::string message;
    std::optional<InPlaceLeft> left;
    std::string kept;
};

// Runs write, the file shown to the user as shown.
template <class Write>
Outcome outcomeOf(const Write& write, const std::string& shown) {
    Outcome outcome;
    try {
        write();
    } catch (const std::system_error& e) {
        outcome.failed = true;
        outcome.message = WriteFailureText(shown, e);
        if (const auto* inPlace = dynamic_cast<const InPlaceFailure*>(&e)) {
            outcome.left = inPlace->left();
            outcome.kept = inPlace->kept();
        }
    }
    return outcome;
}

// What a write in place left, checked against what its error says: with no
// error, every name holds the new text; with one, either every name holds
// the old text and the message says "not saved", or the message says what
// the file holds and names the kept file beside it, which holds the old
// text whole. Nothing else of the write stays in the folder. shown is the
// name the message was given for the file.
void expectTheOldTextKept(const std::string& label, const fs::path& folder, const std::set<std::string>& before,
                          const std::vector<std::string>& names, const std::string& old, const std::string& text,
                          const Outcome& outcome, const std::string& shown) {
    std::set<std::string> expected = before;
    if (!outcome.failed) {
        for (const std::string& name : names) EXPECT_TRUE(textAt(folder / name) == text) << label << ": " << name;
        EXPECT_EQ(namesIn(folder), expected) << label;
        return;
    }
    const std::string& message = outcome.message;
    const std::string now = textAt(folder / names.front());
    for (const std::string& name : names) {
        EXPECT_TRUE(textAt(folder / name) == now) << label << ": " << name << " is another file by now";
    }
    const std::string& kept = outcome.kept;
    if (now == old) {
        EXPECT_NE(message.find("File not saved " + shown + " ("), std::string::npos) << label << ": " << message;
    } else {
        EXPECT_EQ(message.find("not saved"), std::string::npos) << label << ": " << message;
        ASSERT_FALSE(kept.empty()) << label << ": the file holds " << now.size()
                                   << " bytes, neither its old text nor kept: " << message;
        EXPECT_NE(message.find(now == text ? "holds its new text" : "written only in part"), std::string::npos)
            << label << ": " << message;
    }
    if (!kept.empty()) {
        const std::string keptName = fs::path(kept).filename().string();
        EXPECT_EQ(keptName, KeptName(names.front(), 1)) << label;
        EXPECT_NE(message.find(kept), std::string::npos) << label << ": " << message;
        EXPECT_TRUE(textAt(folder / keptName) == old) << label << ": the kept file is not the old text whole";
        expected.insert(keptName);
    }
    EXPECT_EQ(namesIn(folder), expected) << label;
}

// A disk that fails at one call of the write, or from one call on (writing
// the old text back fails too), at each call in turn: the copy's write,
// sync and name, the write's own write, cut and sync, and those that put
// the old text back. A file of two links, an old text shorter and one
// longer than the new.
TEST(WriteInPlace, ADiskFailingAtAnyCallLeavesTheOldTextInTheFileOrKeptAndNamed) {
    // (One slice of the writer's: a write cut short after its first slice
    // is the full disk's own, below.)
    const std::string text(size_t{64} << 10, 'n');
    const std::string olds[] = {"id,text\n1,the old text\n", std::string(text.size() + 4096, 'o') + "end"};
    std::set<std::string> keptAfter;  // the write's calls whose failure left the old text only in the copy
    bool refused = false;
    // In memory where there is such a folder: the syncs then cost nothing.
    const fs::path folder = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                            ("vornic-inplace-old-" + std::to_string(::getpid()));
    // (Where the file system makes no file without a name and takes no
    // rename flags, as in user space, the copy is named another way.)
    for (const bool lacking : {false, true}) {
        SetFileSystemLacks({.renameFlags = lacking, .unnamedFiles = lacking, .linkIdentity = false});
        for (const bool fromThenOn : {false, true}) {
            if (lacking && !fromThenOn) continue;  // (the copy's naming fails the same either way)
            for (const std::string& old : olds) {
                for (int failing = 1;; ++failing) {
                    const std::string label = std::string(lacking ? "in user space, " : "") +
                                              (fromThenOn ? "from call " : "at call ") + std::to_string(failing) +
                                              " on, an old text of " + std::to_string(old.size()) + " bytes";
                    fs::remove_all(folder);
                    fs::create_directories(folder);
                    std::ofstream(folder / "a.csv", std::ios::binary) << old;
                    fs::create_hard_link(folder / "a.csv", folder / "b.csv");
                    const std::set<std::string> before = namesIn(folder);
                    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    const Descriptor fd(::open((folder / "a.csv").c_str(), O_WRONLY | O_CLOEXEC));
                    ASSERT_TRUE(fd.valid()) << label;
                    int calls = 0;
                    std::string first;  // the call that failed first
                    const FileCallFault fault = [&](std::string_view call) {
                        ++calls;
                        if (calls < failing || (calls > failing && !fromThenOn)) return 0;
                        if (first.empty()) first = call;
                        return ENOSPC;
                    };
                    const Outcome outcome =
                        outcomeOf([&] { WriteInPlace(dir.get(), "a.csv", fd.get(), text, fault); }, "a.csv");
                    expectTheOldTextKept(label, folder, before, {"a.csv", "b.csv"}, old, text, outcome, "a.csv");
                    if (!outcome.failed) break;  // past the last call
                    if (outcome.left) {
                        if (*outcome.left == InPlaceLeft::Refused) refused = true;
                        if (!outcome.kept.empty()) keptAfter.insert(first);
                    } else if (!fromThenOn) {
                        EXPECT_TRUE(textAt(folder / "a.csv") == old) << label << ": not put back";
                    }
                }
            }
        }
    }
    SetFileSystemLacks({});
    fs::remove_all(folder);
    EXPECT_TRUE(refused) << "a copy that could not be made refused no write";
    EXPECT_EQ(keptAfter, (std::set<std::string>{"pwrite", "ftruncate", "fsync"}))
        << "a failure at each of the write's calls, the old text not put back after it, is kept";
}

// A new 8 MB text written over an 8 MB file with a second link on a full
// copy-on-write disk, where each old byte written back needs new room as
// the failed write did: with 1 and 4 MB free (no room for a copy of the old
// text either: refused before a byte changes) and with 12 MB free (room for
// the copy, not for the write). The one writer, as the write command and
// the window's Save reach it.
TEST(WriteInPlace, AFullCopyOnWriteDiskLeavesTheOldTextInTheFileOrKeptAndNamed) {
    std::string old;
    std::string text;
    for (int row = 0; old.size() < (size_t{8} << 20); ++row) {
        old += std::to_string(row) + ",an old row of the file\n";
        text += std::to_string(row) + ",a NEW row of the file\n";
    }
    text.resize(old.size(), '\n');
    for (const size_t free : {size_t{1} << 20, size_t{4} << 20, size_t{12} << 20}) {
        const std::string label = std::to_string(free >> 20) + " MB free";
        test::BtrfsImage disk;
        if (!disk.skipped().empty()) GTEST_SKIP() << disk.skipped();
        const fs::path folder = disk.mount();
        std::ofstream(folder / "a.csv", std::ios::binary) << old;
        fs::create_hard_link(folder / "a.csv", folder / "b.csv");
        disk.fillLeaving(free);
        const std::set<std::string> before = namesIn(folder);
        const Outcome outcome = outcomeOf([&] { WriteFileAtomically((folder / "a.csv").string(), text); }, "a.csv");
        ASSERT_TRUE(outcome.failed) << label << ": the disk took the new text after all; fill it further";
        expectTheOldTextKept(label, folder, before, {"a.csv", "b.csv"}, old, text, outcome, "a.csv");
    }
}

}  // namespace
}  // namespace vornic
