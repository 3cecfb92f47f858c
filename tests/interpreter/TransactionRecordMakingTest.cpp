// A transaction runs only under a record that the next run in the folder
// finds. Where the record cannot be made whole under its own name (its
// rename from a provisional name fails, on a mount that makes no file
// without a name, or any other call of its making fails), the transaction
// is refused before anything is written, and says why; a kill at any call
// after that leaves nothing that the next runs do not end or remove.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../base/CaseSample.h"
#include "../base/FuseMount.h"
#include "../base/LackingFileSystem.h"
#include "../base/PlainUser.h"
#include "InterpreterTestSupport.h"
#include "base/FileMoves.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

const std::string kMakingNew = "v\n\"new\"";
const std::string kMakingNotes = "the user's notes";
// a.csv and c.csv exist, n.csv is new; tmp-a.csv holds the user's notes,
// which the write of a.csv moves aside.
const char* kMakingScript =
    "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nwrite \"c.csv\"\nwrite \"n.csv\"\nend transaction\n";

void makingSetUp(const TempFolder& folder) {
    folder.write("a.csv", "old");
    folder.write("c.csv", "old");
    folder.write("tmp-a.csv", kMakingNotes);
}

// One run's faults, counted across the making of its record and every
// file call after it (the writes' moves, the commit): the making's call
// failAt fails with err, and the run's call killAt, if any, ends the
// process, standing in for a kill there.
struct MakingFaults {
    size_t failAt = 0;
    int err = EIO;
    std::optional<size_t> killAt;
    size_t making = 0;  // calls of the making so far
    size_t calls = 0;   // calls from the making on
    bool failed = false;

    int call(bool ofTheMaking) {
        // (The recovery at the run's start comes before the making.)
        if (!ofTheMaking && making == 0) return 0;
        if (killAt && calls == *killAt) ::_exit(0);
        ++calls;
        if (ofTheMaking && making++ == failAt) {
            failed = true;
            return err;
        }
        return 0;
    }
    void seam(LineHandler& lh) {
        lh.recordFault = [this](std::string_view) { return call(true); };
        lh.commitFault = [this](std::string_view) { return call(false); };
    }
};

std::string makingRun(const TempFolder& folder, const char* script) {
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    std::string out = lh.Run(script);
    lh.ResultShown();
    return out;
}

// The program's hidden names left in folder (its lock file aside).
std::set<std::string> makingHiddenNames(const TempFolder& folder) {
    std::set<std::string> hidden;
    for (const auto& e : fs::directory_iterator(folder.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".vornic-", 0) == 0 && name != ScriptFolder::kLockFile) hidden.insert(name);
    }
    return hidden;
}

// After the runs that said outs: every target all old or all new, the
// user's notes under tmp-a.csv or a kept name that a run gave, and no
// hidden name of the program's left.
void makingSettled(const TempFolder& folder, const std::string& outs, const std::string& label) {
    const bool committed = folder.exists("n.csv");
    const std::string want = committed ? kMakingNew : "old";
    EXPECT_EQ(folder.read("a.csv"), want) << label;
    EXPECT_EQ(folder.read("c.csv"), want) << label;
    if (committed) {
        EXPECT_EQ(folder.read("n.csv"), kMakingNew) << label;
    }
    if (folder.exists("tmp-a.csv")) {
        EXPECT_EQ(folder.read("tmp-a.csv"), kMakingNotes) << label;
    } else {
        bool named = false;
        for (const auto& e : fs::directory_iterator(folder.path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("tmp-a.csv.kept-", 0) == 0 && folder.read(name) == kMakingNotes) {
                named = outs.find(name) != std::string::npos;
            }
        }
        EXPECT_TRUE(named) << label << ": the user's notes are under no name a run gave";
    }
    EXPECT_EQ(makingHiddenNames(folder), std::set<std::string>{}) << label;
}

// Each call of the record's making failing in turn (a full disk, an I/O
// error), alone and then with a kill at each later call, in folders made
// inside parent.
void makingTable(const fs::path& parent, const std::string& fsName) {
    const testsupport::CaseSample sample("record's making " + fsName);
    size_t k = 0;
    for (;; ++k) {
        ASSERT_LT(k, 100u) << fsName << ": the making never ended";
        const int err = k % 2 == 0 ? EIO : ENOSPC;
        const std::string failure = fsName + ": " + std::strerror(err) + " at call " + std::to_string(k);
        std::string refusal;
        {
            TempFolder folder(parent);
            makingSetUp(folder);
            MakingFaults faults{k, err, std::nullopt};
            LineHandler lh;
            lh.currentpath = folder.currentpath();
            faults.seam(lh);
            const std::string out = lh.Run(kMakingScript);
            lh.ResultShown();
            if (!faults.failed) break;
            EXPECT_EQ(out, "{{error}}3 Error : Transaction not started: the script's folder takes no record of it (" +
                               std::string(std::strerror(err)) + ")\n")
                << failure;
            makingSettled(folder, out, failure);
            EXPECT_FALSE(folder.exists("n.csv")) << failure;
        }
        for (size_t j = k + 1;; ++j) {
            ASSERT_LT(j, 1000u) << failure << ": the run never ended";
            if (!sample.runs(k, j)) continue;
            TempFolder folder(parent);
            makingSetUp(folder);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                MakingFaults faults{k, err, j};
                LineHandler lh;
                lh.currentpath = folder.currentpath();
                faults.seam(lh);
                lh.Run(kMakingScript);
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << failure;
            if (WEXITSTATUS(status) == 3) break;  // no call j: every kill was tried
            ASSERT_EQ(WEXITSTATUS(status), 0) << failure;
            const std::string label = failure + ", killed at call " + std::to_string(j);
            std::string outs = makingRun(folder, "echo \"reopened\"");
            outs += makingRun(folder, "echo \"reopened\"");
            makingSettled(folder, outs, label + ": " + outs);
            if (::testing::Test::HasFailure()) return;
        }
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GE(k, 5u) << fsName << ": the making's every call is behind the seam";
}

TEST(TransactionRecordMaking, AFailedCallOfTheMakingRefusesTheTransactionThenAKillLeavesNothingTorn) {
    const fs::path memory = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    {
        makingTable(memory, "local");
        if (HasFailure()) return;
        const LackingFileSystem seam({.unnamedFiles = true});
        makingTable(memory, "named at once");
        if (HasFailure()) return;
    }
    // The mounts that make the record under a provisional name (exfat as
    // a desktop mounts a removable disk, where only its owner may write).
    const struct {
        FuseKind kind;
        const char* options;
    } mounts[] = {
        {FuseKind::Bindfs, ""}, {FuseKind::Ntfs3g, ""}, {FuseKind::Sshfs, ""}, {FuseKind::Exfat, "umask=022"}};
    for (const auto& m : mounts) {
        FuseMount mount(m.kind, m.options);
        if (!mount.skipped().empty()) {
            std::cout << "skipped: " << mount.skipped() << "\n";
            continue;
        }
        makingTable(mount.path(), mount.name());
        if (HasFailure()) return;
        // And as a user who is not root, in folders of their own there,
        // made in the mount's own as in a shared temporary folder.
        const PlainUser user = FindPlainUser();
        if (!user.switches || m.kind == FuseKind::Sshfs || m.kind == FuseKind::Exfat) continue;
        ::chmod(mount.path().c_str(), 01777);
        const AsPlainUser as(user);
        if (!as.ok()) {
            std::cout << "skipped: this system refuses root the ids of a plain user\n";
            continue;
        }
        makingTable(mount.path(), std::string(mount.name()) + ", as a plain user");
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace vornic::test
