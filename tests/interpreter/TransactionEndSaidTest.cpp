// What a run says of a transaction's targets is true when the run ends: a
// run that said it left its transaction for the next run, with where each
// target stood, and then ended that transaction itself says so, and where
// each target stands now.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../base/CaseSample.h"
#include "../base/LackingFileSystem.h"
#include "InterpreterTestSupport.h"
#include "base/FileMoves.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

const std::string kEndSaidNew = "v\n\"new\"";
const std::string kEndSaidOther = "another program's";
const char* kEndSaidScript =
    "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"n.csv\"\nwrite \"h.csv\"\nend transaction\n";
const char* kEndSaidTargets[] = {"a.csv", "n.csv", "h.csv"};

// The commit's hidden names in folder now (its record's own and the
// temporary names), in their order.
std::vector<std::string> endSaidCommitNames(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("tmp-", 0) == 0 ||
            (name.rfind(".vornic-transaction-", 0) == 0 &&
             name.find('.', std::string(".vornic-transaction-").size()) != std::string::npos)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The run's whole output against the folder just after the run: what the
// output last says of each target (it holds its new text, its old one, or
// has no file) is what the target holds; and a name of the transaction's
// own that the output gives as holding a text is still there, or a later
// line says that transaction was ended.
void endSaidMatchesTheFolder(const TempFolder& folder, const std::string& out, const std::string& label) {
    for (const char* target : kEndSaidTargets) {
        const std::string t = target;
        const struct {
            std::string said;
            int holds;  // 0: the new text, 1: the old one, 2: no file
        } sayings[] = {{t + " holds its new text", 0},
                       {t + " holds its old text", 1},
                       {t + " has no file", 2},
                       {t + " is missing", 2}};
        size_t last = std::string::npos;
        int holds = -1;
        for (const auto& s : sayings) {
            const size_t at = out.rfind(s.said);
            if (at != std::string::npos && (last == std::string::npos || at > last)) {
                last = at;
                holds = s.holds;
            }
        }
        if (holds == 0) {
            EXPECT_EQ(folder.read(t), kEndSaidNew) << label << ": " << t;
        } else if (holds == 1) {
            EXPECT_EQ(folder.read(t), "old") << label << ": " << t;
        } else if (holds == 2) {
            EXPECT_FALSE(folder.exists(t)) << label << ": " << t;
        }
    }
    static const std::regex hidden("(\\.vornic-transaction-[0-9]+-[0-9]+)\\.[nx][0-9]+");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), hidden); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[0];
        const std::string record = (*it)[1];
        if (folder.exists(name)) continue;
        const size_t at = static_cast<size_t>(it->position(0));
        const size_t ended = out.find("the transaction of the record " + record, at);
        EXPECT_NE(ended, std::string::npos) << label << ": " << name << " is gone, and no later line says why";
    }
}

// Another program, stopped at each file call of the commit in turn,
// renames a file of its own over each of the commit's names in turn and
// saves a.csv, and the commit's next move fails: the commit goes back, and
// where it cannot, says it leaves the transaction to the next run; the run
// then ends it itself where it can. Whatever the road, the run's output
// is true of the folder the run leaves.
TEST(TransactionEndSaid, WhatTheRunSaysLastOfEachTargetIsWhatTheFolderHolds) {
    const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const struct {
        const char* name;
        FileSystemLacks lacks;
    } systems[] = {
        {"local", {}},
        {"no rename flags", {true, false}},
    };
    size_t leftThenEnded = 0;
    for (const auto& sys : systems) {
        const LackingFileSystem seam(sys.lacks);
        const testsupport::CaseSample sample(std::string("end said ") + sys.name);
        for (size_t k = 0;; ++k) {
            ASSERT_LT(k, 400u) << sys.name << ": the commit never ended";
            if (!sample.runs(k)) continue;
            bool reached = false;
            for (size_t j = 0; j < 16; ++j) {
                TempFolder folder(parent);
                folder.write("a.csv", "old");
                folder.write("h.csv", "old");
                fs::create_hard_link(folder.path() / "h.csv", folder.path() / "h2.csv");
                bool beyond = false;
                bool failing = false;
                std::string over;
                LineHandler lh;
                lh.currentpath = folder.currentpath();
                lh.commitFault = [&, calls = size_t{0}](std::string_view call) mutable {
                    if (failing && (call == "renameat2" || call == "linkat")) {
                        failing = false;
                        return EIO;
                    }
                    if (calls++ != k) return 0;
                    reached = true;
                    const std::vector<std::string> names = endSaidCommitNames(folder);
                    if (j >= names.size()) {
                        beyond = true;
                        return 0;
                    }
                    over = names[j];
                    folder.write("other.tmp", kEndSaidOther);
                    EXPECT_EQ(::rename((folder.path() / "other.tmp").c_str(), (folder.path() / over).c_str()), 0);
                    folder.write("save.tmp", kEndSaidOther);
                    EXPECT_EQ(::rename((folder.path() / "save.tmp").c_str(), (folder.path() / "a.csv").c_str()), 0);
                    failing = true;
                    return 0;
                };
                const std::string out = lh.Run(kEndSaidScript);
                if (!reached || beyond) break;
                const bool left = out.find("the next run in this folder ends the transaction") != std::string::npos;
                if (left && endSaidCommitNames(folder).empty()) ++leftThenEnded;
                endSaidMatchesTheFolder(
                    folder, out, std::string(sys.name) + ": " + over + " at call " + std::to_string(k) + ": " + out);
                if (HasFailure()) return;
            }
            if (!reached) break;
        }
    }
    // (Every case runs in this build: the road in question is among them.)
    if (testsupport::CaseSample::strideOfThisBuild() == 1) {
        EXPECT_GT(leftThenEnded, 0u) << "a run that left its transaction and then ended it itself";
    }
}

}  // namespace
}  // namespace vornic::test
