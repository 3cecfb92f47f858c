// The scroll model: clamping of both axes, the values and ranges given to
// the scroll bars, the events, paging, and the reactions to a new line
// count and a new longest line.
#include <gtest/gtest.h>

#include "editor/highlight/Scanner.h"
#include "editor/support/MessageCenter.h"
#include "tests/editor/control/ControlTestSupport.h"

namespace vornic::editor::testing {
namespace {

// The fixture builds an editor with 35 rows and wires two recording scroll bars and three scroll
// events into one shared log, so a test can check the order of bar updates and events as well as
// their values. Tests drive the editor through changeScrollValues, the paging calls or the range
// calculations, then compare the clamped position, the bars and the log. Most ranges follow from
// one sum: content size less what fits on screen. Tests that compare log entries or redraw counts
// clear them after set-up, so only the step under test is seen.
class ScrollTest : public ControlTest {
protected:
    // 35 rows fit: height 560, rows of 16.
    std::shared_ptr<ProbeEditor> scroller(int lines, int64_t width = 360) {
        auto e = make(width, 560);
        // A text height of 15 gives rows of 16, and 560 / 16 = 35; the numbers in the vertical
        // tests rest on this.
        e->setTextHeight(15);
        e->loadLines(numberedLines(lines));
        e->setIgnoreRepaint(false);
        h = std::make_shared<RecordingScrollBar>("h", log);
        v = std::make_shared<RecordingScrollBar>("v", log);
        e->SetScrollbars(h, v);
        // The callbacks are set after the bars are attached, so an event raised by attaching them
        // would not reach the log.
        e->Events.HorizontalScrollValueChanged = [this] { log->push_back("Horizontal"); };
        e->Events.VerticalScrollValueChanged = [this] { log->push_back("Vertical"); };
        e->Events.ScrollValuesChanged = [this] { log->push_back("Scroll"); };
        countRedraws(*e);
        return e;
    }
    std::shared_ptr<RecordingScrollBar> h, v;
};

TEST_F(ScrollTest, VerticalRequestsClampToTheLastFullPage) {
    auto e = scroller(100);
    struct Case {
        int64_t asked, got;
    };
    // The limit is 100 lines - 35 rows = 65, so 80 and 1000 both end there and -3 ends at 0. The
    // cases run in turn on one editor, each starting from the position the last one left.
    for (const Case c : {Case{80, 65}, Case{-3, 0}, Case{40, 40}, Case{1000, 65}}) {
        e->changeScrollValues(e->ScrollPositionX(), c.asked);
        EXPECT_EQ(e->ScrollPosition(), c.got) << c.asked;
        EXPECT_EQ(v->value, c.got);
    }
}

TEST_F(ScrollTest, PagingGoesThroughTheClamp) {
    auto e = scroller(100);
    // A page of about 35 rows from 50 would pass 65, and a page up from 10 would pass 0, so both
    // moves must be cut at the limits.
    e->setScrollPosition(50);
    e->PageDown();
    EXPECT_EQ(e->ScrollPosition(), 65);
    e->ScrollHome();
    EXPECT_EQ(e->ScrollPosition(), 0);
    e->ScrollEnd();
    EXPECT_EQ(e->ScrollPosition(), 65);
    e->setScrollPosition(10);
    e->PageUp();
    EXPECT_EQ(e->ScrollPosition(), 0);
}

TEST_F(ScrollTest, ARequestClampedToTheCurrentRowStillSetsTheBarAndRaisesEvents) {
    auto e = scroller(100);
    e->setScrollPosition(65);
    e->invalidLines()->clear();
    e->fullRefresh = false;
    log->clear();
    // The request goes beyond 65 and is clamped back to it. The bar and the events still follow
    // because the requested row, not the clamped one, differs from the current row; asking for
    // exactly the current position logs nothing, as a later test shows.
    e->PageDown();
    EXPECT_EQ(*log, (CallLog{"v.value 65", "Vertical", "Scroll"}));
    EXPECT_FALSE(e->fullRefresh) << "the position did not change";
}

TEST_F(ScrollTest, WithoutABarTheControlAsksForTheRepaintItself) {
    auto e = scroller(100);
    e->SetScrollbars(nullptr, nullptr);
    redraws = 0;
    e->changeScrollValues(0, 20);
    EXPECT_EQ(redraws, 1);
    // The count is reset before the bar is attached, so the expected 0 covers attaching it as well
    // as the scroll to 30.
    redraws = 0;
    e->SetScrollbars(nullptr, v);
    e->changeScrollValues(0, 30);
    EXPECT_EQ(redraws, 0);
}

TEST_F(ScrollTest, TheSamePositionChangesNothingButRestartsTheBlink) {
    auto e = scroller(100);
    e->enableBlinker(true);
    loop.advance(900);
    log->clear();
    redraws = 0;
    // The blink period lies between 900 and 1100 ms. Without a restart here, the next 900 ms would
    // reach 1800 in all and bring a redraw; with it, the redraw comes only in the last 200.
    e->changeScrollValues(0, 0);
    EXPECT_TRUE(log->empty());
    loop.advance(900);
    EXPECT_EQ(redraws, 0) << "the blink period started again";
    loop.advance(200);
    EXPECT_EQ(redraws, 1);
}

TEST_F(ScrollTest, TenLinesInThirtyFiveRowsDoNotScroll) {
    auto e = scroller(10);
    EXPECT_EQ(e->MaxVisibleLines(), 10);
    e->changeScrollValues(0, 5);
    EXPECT_EQ(e->ScrollPosition(), 0);
    e->CalculateMaxVerticalSB();
    EXPECT_EQ(v->maximum, 0);
    // The page step is one less than the visible lines: 10 - 1 = 9 here, 35 - 1 = 34 with a full
    // screen.
    EXPECT_EQ(v->pageStep, 9);
}

TEST_F(ScrollTest, FoldedLinesShortenTheVerticalRange) {
    // 100 lines; a block from line 0 to line 30 folds away its 30 lines
    // after the first.
    auto e = scroller(100);
    auto rule = std::make_shared<Scanner>();
    e->lines()->getLine(0)->setBlockState(1, rule, false, nullptr);
    e->lines()->getLine(30)->setBlockState(0, nullptr, true, rule);
    e->setEnableLineFoldings(true);
    e->lines()->toggleLineFolding(0);
    ASSERT_EQ(e->lines()->invisibleLines(), 30);
    e->CalculateMaxVerticalSB();
    // 100 lines - 30 folded - 35 rows = 35.
    EXPECT_EQ(v->maximum, 35);
    EXPECT_EQ(e->visibleAndHiddenLines(), 35 + 30);
    e->changeScrollValues(0, 50);
    EXPECT_EQ(e->ScrollPosition(), 35);
    // Fewer visible lines than rows: the range goes below 0, unclamped.
    e->setSize(360, 2000);
    e->CalculateMaxVerticalSB();
    // 2000 / 16 = 125 rows would fit, but the visible count stops at the 100 lines of the text,
    // folded ones included, which gives -30.
    EXPECT_EQ(v->maximum, 100 - 30 - 100);
}

TEST_F(ScrollTest, HorizontalRangeAndClamp) {
    // Longest line 800 px, width 500, gutter 40, margin 150.
    auto e = scroller(3, 500);
    e->lastLongestLinePixels = 800;
    e->setDisplayLineNumbers(true);
    e->setLineNumbersTextSize(9);
    // The gutter width is pinned first because the expected range below is built on it.
    ASSERT_EQ(e->LineNumOffset(), 30);
    e->setLeftMarginOffset(0);
    e->RightScrollMargin = 160;  // gutter 30 + 160 stands for 40 + 150
    log->clear();
    e->changeScrollValues(1000, 0);
    // 800 text + 30 gutter + 160 margin - 500 width = 490.
    EXPECT_EQ(e->ScrollPositionX(), 490);
    EXPECT_EQ(h->value, 490);
    log->clear();
    e->CalculateMaxHorizontalSB();
    EXPECT_EQ(*log, (CallLog{"h.enabled on", "h.maximum 490", "h.pageStep 500", "h.lineStep 8"}));
    // Longest line 300 px in a width of 600: no horizontal scrolling.
    e->setSize(600, 560);
    e->lastLongestLinePixels = 300;
    log->clear();
    e->CalculateMaxHorizontalSB();
    // 300 + 30 + 160 = 490 fits into 600, so the bar is switched off and its range and page become
    // 0, while the line step stays.
    EXPECT_EQ(*log, (CallLog{"h.enabled off", "h.maximum 0", "h.pageStep 0", "h.lineStep 8"}));
    e->changeScrollValues(200, 0);
    EXPECT_EQ(e->ScrollPositionX(), 0);
}

TEST_F(ScrollTest, HorizontalComesBeforeVerticalAndScrollValuesChangedOnce) {
    auto e = scroller(100);
    e->lastLongestLinePixels = 2000;
    log->clear();
    e->changeScrollValues(100, 20);
    EXPECT_EQ(*log, (CallLog{"h.value 100", "Horizontal", "v.value 20", "Vertical", "Scroll"}));
}

TEST_F(ScrollTest, LineCountChangeReportsTheIndexCountAndMeasuresTheGutterAgain) {
    auto e = scroller(120);
    e->setDisplayLineNumbers(true);
    // This call fills the stored gutter width, so the 0 expected later shows that it was dropped.
    e->LineNumOffset();
    int64_t reported = -1;
    e->Events.LineCountChanged = [&](int64_t count) { reported = count; };
    log->clear();
    e->LineCountChanged(5);
    // The host gets the 120 lines of the index, not the 5 passed in; the range is 120 - 35 = 85.
    EXPECT_EQ(reported, 120);
    EXPECT_EQ(e->mlineNumOffset, 0);
    EXPECT_EQ(*log, (CallLog{"v.maximum 85", "v.pageStep 34"}));
    EXPECT_TRUE(e->fullRefresh);
}

TEST_F(ScrollTest, TheLongestLineIsMeasuredAgainOnlyAfterTwoCharacters) {
    auto e = make();
    e->setTextFont("System");
    e->setTextSize(12);
    std::vector<float> widths;
    e->Events.MaxLineLengthChanged = [&](float w) { widths.push_back(w); };
    e->lines();
    // Only the calls below measure (the control leaves the bus).
    MessageCenter::unregisterReceiver(std::weak_ptr<MessageReceiver>(e));
    auto load = [&](const std::string& text) {
        e->TextStorage()->setText(text);
        e->lines()->setText(e->TextStorage()->Length());
        // Index 1 is the second line, the longest in each of the texts.
        e->MaxLineLengthChanged(1);
    };
    load("short\nthe longest line");
    EXPECT_EQ(widths, (std::vector<float>{160}));
    load("short\nthe longest line!");
    EXPECT_EQ(widths.size(), 1u) << "one character more is not measured";
    // Growth counts from the last measured length, 16 characters (160 px): 17 is skipped, 18 is
    // measured as 180.
    load("short\nthe longest line!!");
    EXPECT_EQ(widths, (std::vector<float>{160, 180}));
    // No such line, or a negative index: nothing.
    e->lastLongestLineLength = 0;
    e->MaxLineLengthChanged(-1);
    e->MaxLineLengthChanged(7);
    EXPECT_EQ(widths.size(), 2u);
}

TEST_F(ScrollTest, VisibleAndHiddenLinesAddsFoldedLinesOnlyWithFolding) {
    auto e = scroller(100);
    EXPECT_EQ(e->visibleAndHiddenLines(), 35);
}

}  // namespace
}  // namespace vornic::editor::testing
