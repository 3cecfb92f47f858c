// The timer rules (modes, period, enabled, reset, 0 ms = next turn), checked
// on the hand-cranked loop, and the last-resort hook for exceptions thrown
// by an action.
#include "editor/support/Timer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"

namespace vornic::editor {
namespace {

class TimerTest : public ::testing::Test {
protected:
    // Only resets and does not install the loop. The tests take timers straight from the loop, and
    // the test for a missing factory depends on none being set.
    void SetUp() override { EditorGlobals::resetForTests(); }
    void TearDown() override { EditorGlobals::resetForTests(); }

    // A timer whose action records the loop time of each firing.
    std::unique_ptr<Timer> recordingTimer() {
        auto t = loop.makeTimer();
        // The action refers to the fixture, so the timer must not outlive it; the tests keep it in
        // a local variable.
        t->setAction([this] { fired.push_back(loop.now()); });
        return t;
    }

    ManualEventLoop loop;
    std::vector<int64_t> fired;
};

TEST_F(TimerTest, ModesDecideHowOftenItFires) {
    auto t = recordingTimer();
    t->setPeriod(100);
    loop.advance(1000);
    EXPECT_TRUE(fired.empty());  // a new timer is off

    // The clock already stands at 1000, because it also advances while the timer is off. The
    // single tick is therefore due at 1100, and the rest of the 250 ms passes without another.
    t->setMode(TimerMode::Single);
    loop.advance(250);
    EXPECT_EQ(fired, (std::vector<int64_t>{1100}));
    EXPECT_EQ(t->mode(), TimerMode::Off);

    fired.clear();
    // Armed at 1250, so the ticks fall at 1350, 1450 and 1550, and the clock stops at 1600 before
    // a fourth.
    t->setMode(TimerMode::Multiple);
    loop.advance(350);
    EXPECT_EQ(fired, (std::vector<int64_t>{1350, 1450, 1550}));
    t->setMode(TimerMode::Off);
    loop.advance(1000);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(t->period(), 100);
}

TEST_F(TimerTest, ResetAndDisableMoveTheNextTick) {
    auto t = recordingTimer();
    t->setPeriod(1000);
    t->setMode(TimerMode::Multiple);
    loop.advance(1000);
    loop.advance(900);
    // At 1900 the next tick was due at 2000; the reset moves it to a whole period from now, 2900.
    // Advancing by 999 stops just short of it.
    t->reset();
    loop.advance(999);
    EXPECT_EQ(fired, (std::vector<int64_t>{1000}));
    loop.advance(1);
    EXPECT_EQ(fired, (std::vector<int64_t>{1000, 2900}));

    t->setEnabled(false);
    loop.advance(5000);
    EXPECT_EQ(fired.size(), 2u);
    // The clock is at 7900 here. The ticks missed while disabled are not made up, and the mode is
    // still Multiple, so the next one comes at 8900.
    t->setEnabled(true);  // counts a whole period from now
    loop.advance(1000);
    EXPECT_EQ(fired, (std::vector<int64_t>{1000, 2900, 8900}));
}

TEST_F(TimerTest, ZeroPeriodFiresAtTheNextTurnOnly) {
    auto t = loop.makeTimer();
    int count = 0;
    // Re-arms itself from its own action: once per turn, never twice.
    t->setAction([&] {
        // Arming from inside the action works only if the timer does not switch itself off
        // afterwards. The third call leaves it off, so the loop becomes idle.
        if (++count < 3) t->setMode(TimerMode::Single);
    });
    t->setMode(TimerMode::Single);
    EXPECT_EQ(loop.turn(), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(loop.turn(), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(loop.runUntilIdle(), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(loop.turn(), 0);
    EXPECT_EQ(loop.now(), 0);
}

TEST_F(TimerTest, AnActionMayDestroyItsTimer) {
    auto t = loop.makeTimer();
    auto other = recordingTimer();
    // This resets the unique_ptr and does not call the timer's own reset(). The timer is destroyed
    // while its action runs, so the loop must not touch it afterwards, though its mode would have
    // kept it going.
    t->setAction([&] { t.reset(); });
    t->setMode(TimerMode::Multiple);
    other->setMode(TimerMode::Multiple);
    // Both timers were due in this turn, and destroying the first does not cost the second its
    // tick.
    EXPECT_EQ(loop.turn(), 2);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(loop.armedCount(), 1);
}

TEST_F(TimerTest, AThrowingActionGoesToTheLastResortHookAndTheTimerGoesOn) {
    std::vector<std::string> caught;
    EditorGlobals::setLastResortHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            caught.push_back(ex.what());
        } catch (...) {
            caught.push_back("?");
        }
    });
    auto t = loop.makeTimer();
    int calls = 0;
    t->setAction([&] {
        ++calls;
        if (calls == 1) throw std::runtime_error("boom");
        // An int reaches the handler through the same exception_ptr but misses the std::exception
        // clause, so it is recorded as "?".
        if (calls == 2) throw 42;  // not a std::exception
    });
    t->setPeriod(10);
    t->setMode(TimerMode::Multiple);
    // Ticks come at 10, 20 and 30. The first two throw and the third still runs, so a failure does
    // not disarm a repeating timer.
    loop.advance(30);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(caught, (std::vector<std::string>{"boom", "?"}));
}

TEST_F(TimerTest, NoFactoryMeansNoTimer) {
    EXPECT_THROW(EditorGlobals::makeTimer(), std::logic_error);
    loop.install();
    EXPECT_NE(EditorGlobals::makeTimer(), nullptr);
}

TEST(EditorGlobals, UndoEventIdsRiseAndNeverRepeat) {
    // This test has no fixture, so it clears the shared state itself.
    EditorGlobals::resetForTests();
    const int64_t a = EditorGlobals::NewUndoEventID();
    const int64_t b = EditorGlobals::NewUndoEventID();
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
}

TEST(EditorGlobals, LongestCommonPrefixIndexIgnoresCase) {
    struct Case {
        const char* a;
        const char* b;
        // The number of leading characters that agree, not of bytes: "ÉTÉ" gives 3 although it
        // takes 5 bytes in UTF-8. Folding is one character to one, so "ß" does not match "SS" and
        // "Straße" stops at 4.
        int64_t expected;
    } cases[] = {
        {"", "abc", 0},         {"abc", "", 0},         {"abc", "abd", 2},   {"ABC", "abcdef", 3},
        {"Straße", "STRASSE", 4}, {"ÉTÉ", "été", 3}, {"xyz", "abc", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorGlobals::LongestCommonPrefixIndex(std::string_view(c.a), std::string_view(c.b)),
                  c.expected)
            << c.a << " / " << c.b;
    }
    // The count ends with the shorter text, after three pairs that differ only in case.
    EXPECT_EQ(EditorGlobals::LongestCommonPrefixIndex(std::u32string_view(U"Σίσυφος"), U"σΊΣ"), 3);
}

}  // namespace
}  // namespace vornic::editor
