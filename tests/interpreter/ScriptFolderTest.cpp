// The walk of a script's file name from its folder's descriptor: where
// names lead (links inside, links that leave and come back, absolute ones),
// what an entry holds once found (the folder the walk went through, even
// after that folder is swapped for a link), and the commands under a racer
// that swaps a folder on a link's way for a link leading outside; a way
// of many folders under few descriptors; a script read through its folder
// and run in that same folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "../base/CaseSample.h"
#include "InterpreterTestSupport.h"
#include "base/AtomicFile.h"
#include "interpreter/ScriptFolder.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

// Exchanges two names in one step, as a racer would.
bool exchange(const fs::path& a, const fs::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

std::set<std::string> entriesOf(const fs::path& folder) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder)) {
        // The transactions' lock file stays by design (TransactionFolderTest).
        if (e.path().filename() != ScriptFolder::kLockFile) all.insert(e.path().filename().string());
    }
    return all;
}

// Lowers the process's descriptor limit, while it lives, to leave budget
// descriptors free.
class DescriptorBudget {
public:
    explicit DescriptorBudget(rlim_t budget) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // the next descriptor given
        ::close(lowest);
        struct rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowest) + budget;
        ok_ = lowest >= 0 && lowered.rlim_cur <= saved_.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorBudget() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorBudget(const DescriptorBudget&) = delete;
    DescriptorBudget& operator=(const DescriptorBudget&) = delete;
    bool ok() const { return ok_; }

private:
    struct rlimit saved_ {};
    bool ok_ = false;
};

// A folder beside an outside one: "sub/x.csv" inside, "a.csv -> sub/x.csv",
// and "subx -> ../out", which a racer swaps with "sub".
struct SwapFixture {
    TempFolder root;
    fs::path folder = root.path() / "f";
    fs::path out = root.path() / "out";
    SwapFixture() {
        fs::create_directories(folder / "sub");
        fs::create_directories(out);
        std::ofstream(folder / "sub" / "x.csv") << "v\ninside";
        std::ofstream(out / "x.csv") << "v\noutside";
        fs::create_symlink("sub/x.csv", folder / "a.csv");
        fs::create_symlink("../out", folder / "subx");
    }
    std::string currentpath() const { return folder.string() + "/"; }
    std::string outside() const {
        std::ifstream in(out / "x.csv", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(ScriptFolder, NamesLeadWhereTheKernelWouldWalkThemInsideTheFolderOnly) {
    TempFolder root;
    const fs::path folder = root.path() / "f";
    fs::create_directories(folder / "sub" / "deep");
    fs::create_directories(root.path() / "out");
    std::ofstream(folder / "sub" / "x.csv") << "x";
    const std::string f = fs::canonical(folder).string();
    const std::string name = folder.filename().string();
    const struct {
        const char* link;
        std::string to;
    } links[] = {
        {"rel.csv", "sub/x.csv"},
        {"abs.csv", f + "/sub/x.csv"},
        {"back.csv", "../" + name + "/sub/x.csv"},  // leaves the folder and comes back
        {"absback.csv", f + "/../" + name + "/sub/x.csv"},
        {"out.csv", "../out/x.csv"},
        {"absout.csv", root.path().string() + "/out/x.csv"},
        {"self", "."},
        {"loop.csv", "loop.csv"},
        {"subl", "sub"},
        {"upx.csv", "sub/deep/../x.csv"},
        {"up", "sub/deep/.."},
    };
    for (const auto& l : links) fs::create_symlink(l.to, folder / l.link);
    ScriptFolder held;
    ASSERT_TRUE(held.Open(folder.string() + "/"));
    const struct {
        const char* name;
        std::optional<std::string> path;  // nothing: refused
    } cases[] = {
        {"sub/x.csv", f + "/sub/x.csv"},
        {"rel.csv", f + "/sub/x.csv"},
        {"abs.csv", f + "/sub/x.csv"},
        {"back.csv", f + "/sub/x.csv"},
        {"absback.csv", f + "/sub/x.csv"},
        {"subl/x.csv", f + "/sub/x.csv"},
        {"upx.csv", f + "/sub/x.csv"},
        {"up", f + "/sub"},  // a folder, in its own folder
        {"sub/deep/../x.csv", std::nullopt},  // a script's own name has no ".."
        {"new.csv", f + "/new.csv"},
        {"out.csv", std::nullopt},
        {"absout.csv", std::nullopt},
        {"self", std::nullopt},
        {"sub/..", std::nullopt},
        {"loop.csv", std::nullopt},
        {"../f/sub/x.csv", std::nullopt},
        {"/etc/passwd", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<FolderEntry> entry = held.Resolve(c.name);
        ASSERT_EQ(entry.has_value(), c.path.has_value()) << c.name;
        if (!entry) continue;
        EXPECT_EQ(entry->path, *c.path) << c.name;
        EXPECT_EQ(entry->error, 0) << c.name;
        struct stat st {};
        if (*c.path != f + "/new.csv") {
            EXPECT_EQ(::fstatat(entry->dir(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0) << c.name;
            EXPECT_FALSE(S_ISLNK(st.st_mode)) << c.name << ": an entry is never a link";
        }
    }
    // A folder on the way that is not there: found, with the reason.
    const std::optional<FolderEntry> missing = held.Resolve("nope/x.csv");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->error, ENOENT);
    const std::optional<FolderEntry> notFolder = held.Resolve("sub/x.csv/y.csv");
    ASSERT_TRUE(notFolder.has_value());
    EXPECT_EQ(notFolder->error, ENOTDIR);
}

// What the walk found stays found: the folder it went through is held, so
// a swap of that folder for a link leading outside, after the walk, leads
// the reading and the writing nowhere new.
TEST(ScriptFolder, AnEntryKeepsItsFolderWhenTheFolderIsSwappedForALink) {
    SwapFixture fx;
    ScriptFolder held;
    ASSERT_TRUE(held.Open(fx.currentpath()));
    const std::optional<FolderEntry> entry = held.Resolve("a.csv");
    ASSERT_TRUE(entry.has_value());
    ASSERT_TRUE(exchange(fx.folder / "sub", fx.folder / "subx"));
    ASSERT_TRUE(fs::is_symlink(fx.folder / "sub")) << "sub now leads outside";
    EXPECT_EQ(ReadWholeFile(entry->dir(), entry->name, "a.csv"), "v\ninside");
    WriteFileAtomically(entry->dir(), entry->name, "v\nnew", AtPath::RefuseLink);
    EXPECT_EQ(fx.outside(), "v\noutside");
    EXPECT_EQ(entriesOf(fx.out), std::set<std::string>{"x.csv"});
    std::ifstream in(fx.folder / "subx" / "x.csv");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "v\nnew");
}

// The commands while another process swaps "sub" and "subx" back and forth
// (a bounded number of runs): a read sees the inside file or is refused,
// a write or a transaction writes inside or is refused, and nothing is
// read, made or left outside.
TEST(ScriptFolder, NoCommandReachesOutsideWhileAFolderOnTheWayIsSwapped) {
    SwapFixture fx;
    std::atomic<bool> done{false};
    std::atomic<long> swaps{0};
    std::thread racer([&] {
        while (!done) {
            if (exchange(fx.folder / "sub", fx.folder / "subx")) ++swaps;
        }
    });
    LineHandler lh;
    lh.currentpath = fx.currentpath();
    int outsideRead = 0;
    const testsupport::CaseSample sample("rounds beside a folder swapped");
    for (int i = 0; i < 600; ++i) {
        if (!sample.runs(i)) continue;
        const std::string read = lh.Run("read \"a.csv\"\nprint");
        if (read.find("outside") != std::string::npos) ++outsideRead;
        lh.Run("relation v\ninsert \"w" + std::to_string(i) + "\"\nwrite \"a.csv\"");
        lh.Run("relation v\ninsert \"t" + std::to_string(i) +
               "\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nend transaction");
    }
    done = true;
    racer.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(outsideRead, 0);
    EXPECT_EQ(fx.outside(), "v\noutside");
    EXPECT_EQ(entriesOf(fx.out), std::set<std::string>{"x.csv"}) << "nothing made or left outside";
    // Inside, only the script's files: no temporary file stays either.
    const fs::path sub = fs::is_symlink(fx.folder / "sub") ? fx.folder / "subx" : fx.folder / "sub";
    EXPECT_EQ(entriesOf(sub), std::set<std::string>{"x.csv"});
    for (const std::string& name : entriesOf(fx.folder)) {
        EXPECT_TRUE(name == "sub" || name == "subx" || name == "a.csv" || name == "b.csv") << name;
    }
}

// A way of a hundred folders (a script's name is one part: the way is a
// link's) is walked with a few descriptors: a run with a budget of 32
// reads and writes at the bottom, and comes back up by a link of a hundred
// ".." parts. With too few for even that, the reason is told, not "File
// does not exist".
TEST(ScriptFolder, ADeepWayTakesABoundedNumberOfDescriptors) {
    constexpr int kDepth = 100;
    std::string deep;
    std::string up;
    for (int i = 0; i < kDepth; ++i) {
        deep += "d/";
        up += "../";
    }
    TempFolder root;
    const fs::path& r = root.path();
    fs::create_directories(r / deep);
    std::ofstream(r / deep / "x.csv") << "v\nbottom";
    std::ofstream(r / "top.csv") << "v\ntop";
    fs::create_symlink(deep + "x.csv", r / "deep.csv");
    fs::create_symlink(up + "top.csv", r / deep / "up.csv");
    fs::create_symlink(deep + "up.csv", r / "back.csv");
    fs::create_symlink(deep + "w.csv", r / "w.csv");
    const struct {
        rlim_t budget;
        const char* script;
        std::string out;  // the whole output where it is an error line, else a part of it
    } cases[] = {
        {32, "read \"deep.csv\"\nprint", "bottom"},
        {32, "read \"back.csv\"\nprint", "top"},
        {32, "relation v\ninsert \"new\"\nwrite \"w.csv\"\npop\nread \"w.csv\"\nprint", "new"},
        {6, "read \"deep.csv\"",
         "{{error}}1 Error : File not read deep.csv (" + std::string(std::strerror(EMFILE)) + ")\n"},
    };
    for (const auto& c : cases) {
        LineHandler lh;
        lh.currentpath = root.currentpath();
        std::string out;
        {
            const DescriptorBudget budget(c.budget);
            ASSERT_TRUE(budget.ok());
            out = lh.Run(c.script);
        }
        if (c.out.starts_with("{{error}}")) {
            EXPECT_EQ(out, c.out) << c.script;
        } else {
            EXPECT_EQ(out.find("{{error}}"), std::string::npos) << c.script << "\n" << out;
            EXPECT_NE(out.find(c.out), std::string::npos) << c.script << "\n" << out;
        }
    }
    EXPECT_EQ(root.read(deep + "w.csv"), "v\n\"new\"");
}

// A host that reads a script and then runs it (vornic-run) runs it in the
// folder it was read from: a swap of that folder for a link to another one
// after the reading leads the run's reads and writes nowhere new. The
// script named plainly, through a link to its folder, and as a link to a
// script elsewhere (run in the folder of the file the link leads to).
TEST(ReadScriptFile, TheRunStaysInTheFolderTheScriptWasReadFrom) {
    const std::string script = "read \"x.csv\"\nprint\nrelation v\ninsert \"w\"\nwrite \"pwn.csv\"";
    const struct {
        const char* path;    // the script, from the fixture's root
        const char* folder;  // the folder it runs in
    } cases[] = {
        {"S/run.vnx", "S"},
        {"SL/run.vnx", "S"},
        {"S/ln.vnx", "U"},
    };
    for (const auto& c : cases) {
        TempFolder root;
        const fs::path& r = root.path();
        for (const char* folder : {"S", "U", "T"}) fs::create_directories(r / folder);
        std::ofstream(r / "S" / "run.vnx") << script;
        std::ofstream(r / "U" / "real.vnx") << script;
        fs::create_symlink("../U/real.vnx", r / "S" / "ln.vnx");
        fs::create_symlink("S", r / "SL");
        std::ofstream(r / "S" / "x.csv") << "v\nmine";
        std::ofstream(r / "U" / "x.csv") << "v\nmine";
        std::ofstream(r / "T" / "x.csv") << "v\nsecret";
        fs::create_symlink("T", r / "away");

        LineHandler lh;
        const std::string code = lh.OpenScriptFile((r / c.path).string());
        EXPECT_EQ(code, script) << c.path;
        EXPECT_EQ(lh.currentpath, fs::canonical(r / c.folder).string() + "/") << c.path;
        // The folder the script came from is now a link to T; the folder
        // itself is at "away".
        ASSERT_TRUE(exchange(r / c.folder, r / "away")) << c.path;
        const std::string out = lh.Run(code);
        EXPECT_NE(out.find("mine"), std::string::npos) << c.path << ": " << out;
        EXPECT_EQ(out.find("secret"), std::string::npos) << c.path << ": " << out;
        EXPECT_EQ(entriesOf(r / "T"), std::set<std::string>{"x.csv"}) << c.path << ": nothing written in T";
        EXPECT_TRUE(fs::exists(r / "away" / "pwn.csv")) << c.path;
    }
}

// What is no script file is refused at once: a FIFO is not waited for.
TEST(ReadScriptFile, RefusesWhatIsNoScriptFile) {
    TempFolder root;
    fs::create_directories(root.path() / "sub");
    ASSERT_EQ(::mkfifo((root.path() / "pipe.vnx").c_str(), 0600), 0);
    fs::create_symlink("pipe.vnx", root.path() / "topipe.vnx");
    fs::create_symlink("loop.vnx", root.path() / "loop.vnx");
    for (const char* name : {"none.vnx", "pipe.vnx", "topipe.vnx", "loop.vnx", "sub", "sub/", "none/x.vnx"}) {
        LineHandler lh;
        EXPECT_THROW(lh.OpenScriptFile((root.path() / name).string()), std::runtime_error) << name;
        EXPECT_EQ(lh.currentpath, "") << name;
    }
}

}  // namespace
}  // namespace vornic::test
