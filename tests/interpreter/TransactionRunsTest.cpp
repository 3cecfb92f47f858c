// Two runs' transactions in one folder: the second waits until the first
// has ended, so each commit is whole from one run and neither touches the
// other's temporary files; a stop ends the wait; a run killed while it held
// the folder lets the waiting one go on, which undoes what it left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "../base/HangCeiling.h"
#include "InterpreterTestSupport.h"
#include "base/RunControl.h"

namespace vornic::test {
namespace {

namespace fs = std::filesystem;

using testsupport::pollUntil;

// A run that writes a.csv, b.csv and c.csv with its own text in one
// transaction, pausing at its beep line (after the first write) until let go.
std::string threeFiles(const std::string& text) {
    return "relation v\ninsert \"" + text +
           "\"\ntransaction\nwrite \"a.csv\"\nbeep\nwrite \"b.csv\"\nwrite \"c.csv\"\nend transaction";
}

// A host whose beep holds the run until the test opens the gate.
class GatedHost : public RecordingHost {
public:
    void Beep(const std::string&) override {
        std::unique_lock lock(mutex_);
        paused_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void Sleep(int64_t) override {}
    bool paused() {
        std::lock_guard lock(mutex_);
        return paused_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool paused_ = false;
    bool open_ = false;
};

// A first run, on a thread of its own, held at its beep inside its
// transaction once started, until finish lets it end.
struct HeldRun {
    GatedHost host;
    std::string out;
    std::thread thread;
    explicit HeldRun(const TempFolder& folder)
        : thread([this, &folder] {
              LineHandler lh;
              lh.currentpath = folder.currentpath();
              lh.mythread = &host;
              out = lh.Run(threeFiles("A"));
          }) {}
    ~HeldRun() { finish(); }
    void finish() {
        host.open();
        if (thread.joinable()) thread.join();
    }
};

class SilentHost : public RecordingHost {
public:
    void Sleep(int64_t) override {}
};

std::string contentsOf(const TempFolder& folder) {
    std::string all;
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) all += folder.read(name) + "|";
    return all;
}

std::set<std::string> entriesIn(const TempFolder& folder) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder.path())) {
        // The transactions' lock file stays by design (TransactionFolderTest).
        if (e.path().filename() != ScriptFolder::kLockFile) all.insert(e.path().filename().string());
    }
    return all;
}

const std::set<std::string> kThree{"a.csv", "b.csv", "c.csv"};
const std::string kAllB = "v\n\"B\"|v\n\"B\"|v\n\"B\"|";

TEST(TransactionRuns, TheSecondRunWaitsForTheFirstsTransactionToEnd) {
    TempFolder folder;
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) folder.write(name, "old");
    HeldRun first(folder);
    ASSERT_TRUE(pollUntil([&] { return first.host.paused(); }));

    SilentHost hostB;
    std::atomic<bool> waiting{false};
    std::atomic<bool> finished{false};
    std::string outB;
    std::thread runB([&] {
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.mythread = &hostB;
        lh.transactionWait = [&] { waiting = true; };
        outB = lh.Run("relation v\ninsert \"B\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nwrite \"c.csv\"\n"
                      "end transaction");
        finished = true;
    });
    EXPECT_TRUE(pollUntil([&] { return waiting || finished; }));
    EXPECT_FALSE(finished) << "the second run went on inside the first one's transaction: " << outB;
    EXPECT_EQ(contentsOf(folder), "old|old|old|") << "nothing committed while the first transaction is open";
    first.finish();
    runB.join();
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(outB, "");
    EXPECT_EQ(contentsOf(folder), kAllB) << "the first commit, then the second, each whole";
    EXPECT_EQ(entriesIn(folder), kThree);
    // Said once, however long the wait, so that it is not taken for a hang.
    const std::pair<std::string, std::string> notice{"notice", "Waiting for another run's transaction to end"};
    EXPECT_EQ(std::count(hostB.posts.begin(), hostB.posts.end(), notice), 1);
    EXPECT_EQ(std::count(first.host.posts.begin(), first.host.posts.end(), notice), 0);
}

TEST(TransactionRuns, AStopEndsTheWait) {
    TempFolder folder;
    HeldRun first(folder);
    ASSERT_TRUE(pollUntil([&] { return first.host.paused(); }));

    std::atomic<bool> stop{false};
    bool stopped = false;
    std::thread runB([&] {
        StopFlagScope scope(stop);
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.transactionWait = [&] { stop = true; };
        try {
            lh.Run("relation v\ninsert \"B\"\ntransaction\nwrite \"a.csv\"\nend transaction");
        } catch (const RunStopped&) {
            stopped = true;
        }
    });
    runB.join();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(folder.exists("tmp-a.csv")) << "the first run's temporary file is its own";
    first.finish();
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(folder.read("a.csv"), "v\n\"A\"");
    EXPECT_EQ(entriesIn(folder), kThree);
}

// A run killed (SIGKILL) in the middle of its transaction lets the folder
// go: the waiting run takes it, undoes what the killed one left, and
// commits its own.
TEST(TransactionRuns, ARunKilledInItsTransactionLetsTheWaitingRunGoOn) {
    TempFolder folder;
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) folder.write(name, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        class Stuck : public RecordingHost {
        public:
            void Beep(const std::string&) override {
                while (true) ::pause();
            }
        } host;
        LineHandler lh;
        lh.currentpath = folder.currentpath();
        lh.mythread = &host;
        lh.Run(threeFiles("K"));
        ::_exit(3);
    }
    ASSERT_TRUE(pollUntil([&] { return folder.exists("tmp-a.csv"); }));
    SilentHost host;
    LineHandler lh;
    lh.currentpath = folder.currentpath();
    lh.mythread = &host;
    bool killed = false;
    lh.transactionWait = [&] {
        if (!killed) ::kill(child, SIGKILL);
        killed = true;
    };
    const std::string out =
        lh.Run("relation v\ninsert \"B\"\ntransaction\nwrite \"a.csv\"\nwrite \"b.csv\"\nwrite \"c.csv\"\n"
               "end transaction");
    const bool waited = killed;
    if (!killed) ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(waited) << "the run did not wait for the one in its transaction";
    EXPECT_EQ(out, "");
    EXPECT_EQ(contentsOf(folder), kAllB);
    EXPECT_EQ(entriesIn(folder), kThree) << "the killed run's record and temporary file are gone";
}

}  // namespace
}  // namespace vornic::test
