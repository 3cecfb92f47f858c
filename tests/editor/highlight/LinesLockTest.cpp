// The lines lock: lazy creation, nesting, waiting for another thread, a
// fresh section after the old one was dropped, and a failed guard.
#include "editor/highlight/LinesLock.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "../../base/HangCeiling.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/HighlightHost.h"
#include "editor/lines/LineManager.h"

namespace vornic::editor {
namespace {

bool lockedElsewhere(const LinesCriticalSection& section) {
    bool free = false;
    std::thread probe([&] {
        free = section->try_lock();
        if (free) section->unlock();
    });
    probe.join();
    return !free;
}

TEST(LinesLockTest, FirstGuardCreatesTheSectionAndLaterOnesEnterIt) {
    LinesCriticalSection slot;
    {
        LinesLock first(&slot);
        ASSERT_TRUE(slot);
        EXPECT_EQ(first.section(), slot);
        {
            LinesLock nested(&slot);  // re-entrant on one thread
            EXPECT_EQ(nested.section(), slot);
        }
        EXPECT_TRUE(lockedElsewhere(slot)) << "free after the inner guard only";
    }
    EXPECT_FALSE(lockedElsewhere(slot));
}

// Whether the thread tid of this process is asleep in the kernel (state S
// or D in its stat line), as a thread waiting for a lock is.
bool asleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');  // the name may hold blanks
    if (name == std::string::npos || name + 2 >= line.size()) return false;
    return line[name + 2] == 'S' || line[name + 2] == 'D';
}

TEST(LinesLockTest, WaitsWhileAnotherThreadHoldsTheSection) {
    LinesCriticalSection slot;
    std::atomic<bool> held{false}, release{false}, entered{false};
    std::atomic<pid_t> waiterId{0};
    std::thread other([&] {
        LinesLock guard(&slot);
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    std::thread waiter([&] {
        waiterId = static_cast<pid_t>(::syscall(SYS_gettid));
        LinesLock guard(&slot);
        entered = true;
    });
    // The waiter either gets in (wrongly) or falls asleep on the lock; it
    // has nothing else to sleep on.
    EXPECT_TRUE(testsupport::pollUntil([&] { return entered || (waiterId != 0 && asleep(waiterId)); }));
    EXPECT_FALSE(entered);
    release = true;
    other.join();
    waiter.join();
    EXPECT_TRUE(entered);
}

TEST(LinesLockTest, ADroppedSectionIsReplacedAndTheOldGuardLeavesOnlyItsOwn) {
    LinesCriticalSection slot;
    auto old = std::make_unique<LinesLock>(&slot);
    const LinesCriticalSection oldSection = slot;
    slot.reset();  // what StopHighlighter does
    {
        LinesLock fresh(&slot);  // does not wait for the old holder
        EXPECT_NE(slot, oldSection);
        old.reset();  // the stale guard leaves the old section, not the fresh one
        EXPECT_TRUE(lockedElsewhere(slot));
        EXPECT_FALSE(lockedElsewhere(oldSection));
    }
    EXPECT_FALSE(lockedElsewhere(slot));
}

// An editor's guard enters the section of its line index.
TEST(LinesLockTest, AnEditorsGuardEntersItsLineIndexSection) {
    struct Editor : HighlightHost {
        bool IndentVisually() const override { return true; }
        bool EnableLineFoldings() const override { return false; }
        int64_t MaxVisibleLines() override { return 0; }
        DataRange VisibleLineRange() const override { return {}; }
        void InvalidateLine(int64_t) override {}
        std::shared_ptr<LineManager> private_lines() override { return lines; }
        std::shared_ptr<LineManager> lines = std::make_shared<LineManager>(std::make_shared<GapBuffer>(), 4);
    } editor;
    {
        LinesLock guard(&editor);
        ASSERT_TRUE(editor.lines->linesLock);
        EXPECT_EQ(guard.section(), editor.lines->linesLock);
        EXPECT_TRUE(lockedElsewhere(editor.lines->linesLock));
    }
    EXPECT_FALSE(lockedElsewhere(editor.lines->linesLock));
}

TEST(LinesLockTest, WithoutOwnerTheGuardFailsAndHoldsNothing) {
    EXPECT_THROW(LinesLock guard(static_cast<LinesCriticalSection*>(nullptr)), std::invalid_argument);
    EXPECT_THROW(LinesLock guard(static_cast<HighlightHost*>(nullptr)), std::invalid_argument);
}

}  // namespace
}  // namespace vornic::editor
