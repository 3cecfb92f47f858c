// The headless harness started under a file-size limit ("ulimit -f"), its
// script writing a relation past it: the write fails with its error line
// ("File too large") and the process ends as a run ends, not by the limit's
// signal; the old file stays as it was, and nothing of the write is left in
// the folder. A plain write over a file, over a file with a second hard
// link (written in place, where both names keep the old text), and onto a
// new name, and a write inside a transaction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "../base/LimitedProcess.h"
#include "interpreter/ScriptFolder.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

// A relation of rows rows, some 70 bytes each once written.
std::string bigRelation(int rows) {
    return "relation id, text\nset i = 0\nwhile i < " + std::to_string(rows) +
           "\n  set i = i + 1\n  insert i, \"some text of the row, long enough to make the file grow\"\nend while\n";
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The transactions' lock file stays by design (TransactionFolderTest).
        if (entry.path().filename() != ScriptFolder::kLockFile) names.insert(entry.path().filename().string());
    }
    return names;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FileSizeLimitRun, AWritePastTheLimitFailsWithItsErrorLineAndLeavesTheOldFile) {
    constexpr rlim_t kLimit = 64 * 1024;
    struct Road {
        const char* name;
        const char* writes;  // what follows the relation's making
        const char* told;
        bool oldFile;  // whether out.csv is there before
        bool linked;   // whether it has a second name, out-link.csv
    };
    const Road roads[] = {
        {"a write over a file", "write \"out.csv\"\n", "File not saved out.csv (File too large)", true, false},
        {"a write over a file with a second link", "write \"out.csv\"\n", "File not saved out.csv (File too large)",
         true, true},
        {"a write onto a new name", "write \"out.csv\"\n", "File not saved out.csv (File too large)", false, false},
        {"a write in a transaction", "transaction\nwrite \"out.csv\"\nend transaction\n",
         "File not saved tmp-out.csv (File too large)", true, false},
    };
    const std::string old = "id,text\n1,the old file\n";
    for (const Road& road : roads) {
        const fs::path dir = fs::temp_directory_path() / ("vornic-limit-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "big.vnx") << bigRelation(3000) << road.writes << "echo \"after\"\n";
        if (road.oldFile) std::ofstream(dir / "out.csv") << old;
        if (road.linked) fs::create_hard_link(dir / "out.csv", dir / "out-link.csv");
        const std::set<std::string> before = namesIn(dir);

        const testsupport::Ended ended =
            testsupport::runUnderFileSizeLimit({VORNIC_RUN_PATH, (dir / "big.vnx").string()}, kLimit);
        EXPECT_TRUE(WIFEXITED(ended.status)) << road.name << ": ended by " << testsupport::endOf(ended.status) << "\n"
                                             << ended.output;
        EXPECT_NE(ended.output.find(road.told), std::string::npos) << road.name << ": " << ended.output;
        if (road.oldFile) {
            EXPECT_EQ(bytesOf(dir / "out.csv"), old) << road.name;
        }
        if (road.linked) {
            EXPECT_EQ(bytesOf(dir / "out-link.csv"), old) << road.name;
        }
        EXPECT_EQ(namesIn(dir), before) << road.name << ": nothing of the write is left";
        fs::remove_all(dir);
    }
}

// The same script with room enough writes its file: the limit above is
// what refused it.
TEST(FileSizeLimitRun, AWriteWithinTheLimitGoesThrough) {
    const fs::path dir = fs::temp_directory_path() / ("vornic-limit-within-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "big.vnx") << bigRelation(3000) << "write \"out.csv\"\n";
    const testsupport::Ended ended =
        testsupport::runUnderFileSizeLimit({VORNIC_RUN_PATH, (dir / "big.vnx").string()}, 16 * 1024 * 1024);
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << testsupport::endOf(ended.status) << "\n"
                                                                           << ended.output;
    EXPECT_GT(fs::file_size(dir / "out.csv"), 64u * 1024u);
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"big.vnx", "out.csv"}));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vornic::test
