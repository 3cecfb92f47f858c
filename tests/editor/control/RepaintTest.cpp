// Repaint requests and invalidation: suppression levels, forced requests,
// the caret's on-screen test, the line records and the blinker switch.
#include <gtest/gtest.h>

#include "tests/editor/control/ControlTestSupport.h"

namespace vornic::editor::testing {
namespace {

using RepaintTest = ControlTest;

// A suppressed request is dropped, not queued: lifting the suppression adds none, and the single
// redraw comes from the second call.
TEST_F(RepaintTest, RequestsWaitForTheHostToLiftTheFirstSuppression) {
    auto e = make();
    countRedraws(*e);
    e->Redraw(false);
    EXPECT_EQ(redraws, 0);
    EXPECT_FALSE(e->mRedrawEverything);
    EXPECT_EQ(e->mIgnoreRepaintCount, 1);
    e->setIgnoreRepaint(false);
    e->Redraw(false);
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(e->mRedrawEverything);
}

// Forcing gets this one request through and lowers the level from 2 to 1, so later unforced
// requests are still held back.
TEST_F(RepaintTest, AForcedRequestEndsOneLevel) {
    auto e = make();
    e->setIgnoreRepaint(true);  // level 2
    countRedraws(*e);
    e->Redraw(true);
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(e->mRedrawEverything);
    EXPECT_TRUE(e->IgnoreRepaint());
    EXPECT_EQ(e->mIgnoreRepaintCount, 1);
}

// Goes from level 3 to 0 in one call. A caller who wants a repaint must still ask for it.
TEST_F(RepaintTest, ForceHonorRepaintClearsEveryLevelAndRequestsNothing) {
    auto e = make();
    e->setIgnoreRepaint(true);
    e->setIgnoreRepaint(true);
    countRedraws(*e);
    e->ForceHonorRepaint();
    EXPECT_FALSE(e->IgnoreRepaint());
    EXPECT_EQ(redraws, 0);
}

TEST_F(RepaintTest, InvalidationRecordsLinesAndNeverRequests) {
    auto e = make();
    // At level 0 a request would be counted, so the final 0 shows that invalidating makes none,
    // not that one was suppressed.
    e->setIgnoreRepaint(false);
    countRedraws(*e);
    e->InvalidateLine(3);
    e->InvalidateLine(3);
    EXPECT_EQ(*e->invalidLines(), (std::set<int64_t>{3}));
    EXPECT_FALSE(e->fullRefresh);
    // Any negative line here asks for a full refresh; the number is recorded as given, while
    // InvalidateAllLines uses -1.
    e->InvalidateLine(-5);
    EXPECT_TRUE(e->fullRefresh);
    EXPECT_EQ(e->invalidLines()->count(-5), 1u);
    e->InvalidateAllLines();
    EXPECT_EQ(e->invalidLines()->count(-1), 1u);
    EXPECT_EQ(redraws, 0);
}

TEST_F(RepaintTest, CaretRepaintOnlyForACaretOnScreen) {
    struct Case {
        int64_t caretLine;
        bool requested;
    };
    for (const Case c : {Case{9, false}, Case{10, true}, Case{30, true}, Case{31, false}}) {
        SCOPED_TRACE(c.caretLine);
        auto e = make();
        e->loadLines(numberedLines(100));
        e->setTextHeight(15);
        e->setIgnoreRepaint(false);
        e->setScrollPosition(10);
        // Set by hand because nothing has been painted here; the test depends on this range and
        // the scroll position agreeing.
        e->VisibleLineRange() = DataRange(10, 20);
        e->mCaretline = c.caretLine;
        redraws = 0;
        countRedraws(*e);
        e->RedrawCaret();
        EXPECT_EQ(redraws == 1, c.requested);
        EXPECT_EQ(e->mRedrawCaret, c.requested);
        EXPECT_EQ(e->mIgnoreRepaintCount, 0);
    }
}

TEST_F(RepaintTest, CaretRepaintHonoursSuppressionAndClosing) {
    auto e = make();
    e->loadLines("a");
    countRedraws(*e);
    e->RedrawCaret();  // suppressed since construction
    EXPECT_EQ(redraws, 0);
    e->setIgnoreRepaint(false);
    e->RedrawCaret();
    EXPECT_EQ(redraws, 1);
    // The level is still 0 after closing, so it is the closing itself that stops the request
    // below.
    e->Event_Close();
    e->RedrawCaret();
    EXPECT_EQ(redraws, 1);
}

TEST_F(RepaintTest, TheBlinkerTickAsksForTheCaret) {
    auto e = make();
    e->loadLines("a");
    e->setIgnoreRepaint(false);
    countRedraws(*e);
    e->enableBlinker(true);
    // Long enough for two ticks and no third; another blink interval can change the count.
    loop.advance(2500);
    EXPECT_EQ(redraws, 2);
    EXPECT_TRUE(e->mRedrawCaret);
}

// The switch needs a blinker, which the first TextStorage() read creates, and a control that is
// not read-only. When either is missing, the call leaves the timer off and CaretState false.
TEST_F(RepaintTest, TheBlinkerSwitchesOnOnlyOnAnEditableControl) {
    auto e = make();
    e->enableBlinker(true);  // no blinker yet: nothing happens
    EXPECT_FALSE(e->CaretState);
    e->TextStorage();
    e->enableBlinker(true);
    EXPECT_EQ(e->caretBlinker->timer().mode(), TimerMode::Multiple);
    EXPECT_TRUE(e->CaretState);
    e->enableBlinker(false);
    EXPECT_EQ(e->caretBlinker->timer().mode(), TimerMode::Off);
    EXPECT_FALSE(e->CaretState);
    e->setReadOnly(true);
    e->enableBlinker(true);
    EXPECT_EQ(e->caretBlinker->timer().mode(), TimerMode::Off);
    EXPECT_FALSE(e->CaretState);
}

}  // namespace
}  // namespace vornic::editor::testing
