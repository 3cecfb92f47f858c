// The property setters' follow-up work, one table: which lines they
// invalidate, whether they ask for a repaint, clear the gutter width, set
// the scroll bars' ranges or measure the longest line; then the rules of
// the cached measures and of the tables made on first read.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/LineHighlighter.h"
#include "editor/highlight/ModifiedLineRangeManager.h"
#include "editor/support/CharSelectionManager.h"
#include "editor/support/MessageCenter.h"
#include "editor/support/UndoManager.h"
#include "tests/editor/control/ControlTestSupport.h"

namespace vornic::editor::testing {
namespace {

using PropertiesTest = ControlTest;

// One row of the table below: a setter call and the work it must cause. The rows are filled by
// position and the last five values are plain bools, so reordering or inserting a field changes
// what existing rows mean without a compile error.
struct FollowUp {
    const char* name;
    // Takes the control as an argument because the table is built before the controls exist; the
    // loop makes a new one for each row.
    std::function<void(ProbeEditor&)> assign;
    // In order: the whole control marked for redrawing, at least one repaint request, the cached
    // gutter width reset to 0, a scroll bar touched, and the longest line's measure announced.
    bool invalidates, requests, clearsGutter, setsBars, measures;
};

TEST_F(PropertiesTest, SettersDoTheirFollowUpWork) {
    // The rows lean on the loop's set-up. "SYSTEM" and 12 match its font and size, so those rows
    // expect no work, which also shows that font names compare without regard to case.
    // DisplayLineNumbers is already on there, so its row shows that assigning an equal value still
    // invalidates and requests.
    const FollowUp table[] = {
        {"BackColor", [](ProbeEditor& e) { e.setBackColor(Color(0xFFFFFF)); }, true, true, false, false, false},
        {"Border", [](ProbeEditor& e) { e.setBorder(true); }, true, true, false, false, false},
        {"BorderColor", [](ProbeEditor& e) { e.setBorderColor(Color(0x888888)); }, false, true, false, false, false},
        {"CaretColor", [](ProbeEditor& e) { e.setCaretColor(Color(0x123456)); }, false, true, false, false, false},
        {"DirtyLinesColor", [](ProbeEditor& e) { e.setDirtyLinesColor(Color(1)); }, true, true, false, false, false},
        {"DisplayDirtyLines", [](ProbeEditor& e) { e.setDisplayDirtyLines(true); }, true, true, false, false, false},
        {"DisplayInvisibleCharacters", [](ProbeEditor& e) { e.setDisplayInvisibleCharacters(true); }, true, true,
         false, false, false},
        {"DisplayLineNumbers", [](ProbeEditor& e) { e.setDisplayLineNumbers(true); }, true, true, false, false,
         false},
        {"DisplayRightMarginMarker", [](ProbeEditor& e) { e.setDisplayRightMarginMarker(true); }, false, true,
         false, false, false},
        {"EnableLineFoldings", [](ProbeEditor& e) { e.setEnableLineFoldings(false); }, true, true, true, false,
         false},
        {"GutterBackgroundColor", [](ProbeEditor& e) { e.setGutterBackgroundColor(Color(2)); }, true, true, false,
         false, false},
        {"GutterSeparationLineColor", [](ProbeEditor& e) { e.setGutterSeparationLineColor(Color(3)); }, true, true,
         false, false, false},
        {"LeftMarginOffset", [](ProbeEditor& e) { e.setLeftMarginOffset(4); }, true, true, false, false, false},
        {"LineNumbersColor", [](ProbeEditor& e) { e.setLineNumbersColor(Color(4)); }, true, true, false, false,
         false},
        {"LineNumbersTextFont", [](ProbeEditor& e) { e.setLineNumbersTextFont("Monaco"); }, true, true, true, false,
         false},
        {"LineNumbersTextSize", [](ProbeEditor& e) { e.setLineNumbersTextSize(10); }, true, true, true, false,
         false},
        {"LineNumOffset", [](ProbeEditor& e) { e.setLineNumOffset(57); }, false, false, true, false, false},
        {"TextColor", [](ProbeEditor& e) { e.setTextColor(Color(5)); }, true, true, false, false, false},
        {"TextSelectionColor", [](ProbeEditor& e) { e.setTextSelectionColor(Color(6)); }, false, false, false,
         false, false},
        {"ThickInsertionPoint", [](ProbeEditor& e) { e.setThickInsertionPoint(false); }, false, false, false,
         false, false},
        {"ReadOnly", [](ProbeEditor& e) { e.setReadOnly(true); }, false, false, false, false, false},
        {"RightMarginAtPixel", [](ProbeEditor& e) { e.setRightMarginAtPixel(300); }, false, true, false, false,
         false},
        {"TabWidth", [](ProbeEditor& e) { e.setTabWidth(4); }, true, true, false, false, false},
        {"TextFont new", [](ProbeEditor& e) { e.setTextFont("Monaco"); }, true, true, false, true, false},
        {"TextFont same in other case", [](ProbeEditor& e) { e.setTextFont("SYSTEM"); }, false, false, false, false,
         false},
        {"TextSize new", [](ProbeEditor& e) { e.setTextSize(13); }, true, true, false, true, true},
        {"TextSize same", [](ProbeEditor& e) { e.setTextSize(12); }, false, false, false, false, false},
        {"IgnoreRepaint", [](ProbeEditor& e) { e.setIgnoreRepaint(true); }, false, false, false, false, false},
    };
    for (const FollowUp& row : table) {
        SCOPED_TRACE(row.name);
        auto e = make();
        // The font and size that the "same" rows in the table repeat; changing them here turns
        // those rows into real changes.
        e->setTextFont("System");
        e->setTextSize(12);
        e->loadLines(numberedLines(40));
        // Both bars write to the one log, so a non-empty log means that either of them was
        // touched.
        auto h = std::make_shared<RecordingScrollBar>("h", log);
        auto v = std::make_shared<RecordingScrollBar>("v", log);
        e->SetScrollbars(h, v);
        e->setDisplayLineNumbers(true);
        // Gives the longest line a measure now, so that the size row has one to forget. The
        // assertion on lastLongestLinePixels below guards this.
        e->MaxLineLengthChanged(e->lines()->LongestLineIdx());
        // A new control starts at suppression level 1. This brings it to 0; otherwise unforced
        // requests would be dropped and the rows that expect one would fail.
        e->setIgnoreRepaint(false);
        // Reading the width also fills its cache, so a 0 in mlineNumOffset after the assignment
        // can only come from the setter.
        ASSERT_NE(e->LineNumOffset(), 0);
        ASSERT_GT(e->lastLongestLinePixels, 0);
        // The set-up calls have left their own records, log entries and counts. They are wiped
        // here, just before the assignment, so that what is found afterwards belongs to the row's
        // setter.
        e->invalidLines()->clear();
        e->fullRefresh = false;
        log->clear();
        redraws = 0;
        countRedraws(*e);
        int measuresAnnounced = 0;
        e->Events.MaxLineLengthChanged = [&](float) { ++measuresAnnounced; };

        row.assign(*e);

        // Needs both the flag and the -1 entry. A row that expects false therefore passes if just
        // one of the two is present.
        EXPECT_EQ(e->fullRefresh && e->invalidLines()->count(-1) == 1, row.invalidates);
        EXPECT_EQ(redraws > 0, row.requests);
        // Reads the field, not LineNumOffset(), which would measure again and hide the cleared
        // value.
        EXPECT_EQ(e->mlineNumOffset == 0, row.clearsGutter);
        EXPECT_EQ(!log->empty(), row.setsBars);
        // A size change forgets the longest line's measure and announces
        // it again, measured in the new size.
        EXPECT_EQ(measuresAnnounced > 0, row.measures);
    }
}

// Follows the gutter width through its cache: 0 in mlineNumOffset stands for "not measured", a
// read fills it, and the setters that affect the width put it back to 0.
TEST_F(PropertiesTest, GutterWidthIsMeasuredOnceInBoldLineNumbers) {
    auto e = make();
    e->loadLines(numberedLines(5));
    // Line numbers off: no gutter, folding or not, nothing cached.
    e->setEnableLineFoldings(true);
    EXPECT_EQ(e->LineNumOffset(), 0);
    EXPECT_EQ(e->GutterWidth(), 0);
    EXPECT_EQ(e->mlineNumOffset, 0);
    e->setEnableLineFoldings(false);
    e->setDisplayLineNumbers(true);
    // 5 lines measure as "22": 2 characters of 10 px, plus 10.
    EXPECT_EQ(e->LineNumOffset(), 30);
    // The measuring leaves its font settings on the shared picture's graphics, which is how the
    // test can see that the numbers were measured bold, in System 9.
    auto& g = static_cast<RecordingGraphics&>(e->sharedTmpPicture->graphics());
    EXPECT_TRUE(g.Bold());
    EXPECT_EQ(g.TextFont(), "System");
    EXPECT_EQ(g.TextSize(), 9);
    // Taken after the first measure; an unchanged count after the next read proves that the width
    // came from the cache.
    const int64_t measures = g.measureCount;
    EXPECT_EQ(e->GutterWidth(), 30);
    EXPECT_EQ(g.measureCount, measures) << "cached";
    // 1000 lines: "1000"; folding adds the block-start marker (11) + 2.
    e->loadLines(numberedLines(1000));
    // The 57 is not kept: assigning the property only clears the cache. The next read gives 4
    // characters of 10 px plus 10, which is 50.
    e->setLineNumOffset(57);
    EXPECT_EQ(e->LineNumOffset(), 50);
    // This setter clears the cache itself, so no further reset is needed before the read: 50 + 11
    // + 2 = 63.
    e->setEnableLineFoldings(true);
    EXPECT_EQ(e->LineNumOffset(), 63);
}

// The 2 px beside the marker are added even when the bitmap is missing: 20 for two characters, 10,
// 0 for the marker and 2 make 32. With the bitmap the sum is 43.
TEST_F(PropertiesTest, AMissingBlockStartMarkerCountsAsWidthZero) {
    pictures->resources.erase("blockStartMarker.bmp");
    auto e = make();
    e->loadLines("x");
    e->setDisplayLineNumbers(true);
    e->setEnableLineFoldings(true);
    EXPECT_EQ(e->LineNumOffset(), 32);
    // Once the bitmap can be read, the next measure finds it.
    pictures->resources["blockStartMarker.bmp"] = {22, 11};
    // Drops the cached 32; without this the read below would return it and not look for the bitmap
    // again.
    e->setLineNumOffset(0);
    EXPECT_EQ(e->LineNumOffset(), 43);
}

// The level goes 1, 2, 1, 0 and then stays at 0, so a surplus false does not have to be paid back
// by a later true.
TEST_F(PropertiesTest, IgnoreRepaintCountsLevels) {
    auto e = make();
    EXPECT_EQ(e->mIgnoreRepaintCount, 1);
    e->setIgnoreRepaint(true);
    e->setIgnoreRepaint(false);
    EXPECT_TRUE(e->IgnoreRepaint());
    e->setIgnoreRepaint(false);
    e->setIgnoreRepaint(false);
    EXPECT_FALSE(e->IgnoreRepaint());
    EXPECT_EQ(e->mIgnoreRepaintCount, 0);
    // The negative count is raised to 0 before the step. Stepping first would give -3, and
    // limiting that to 0 would leave repaints on after a call that must suppress them.
    e->mIgnoreRepaintCount = -4;  // never below 0 once stepped
    e->setIgnoreRepaint(true);
    EXPECT_EQ(e->mIgnoreRepaintCount, 1);
}

// The folded and visible flags live on the lines, not in the switch, so switching off has to reset
// them or the two middle lines would stay hidden.
TEST_F(PropertiesTest, FoldingSwitchedOffUnfoldsFirst) {
    auto e = make();
    e->loadLines("begin\n  a\n  b\nend");
    auto index = e->lines();
    e->setEnableLineFoldings(true);
    // Fold by hand: hide the middle lines.
    index->getLine(0)->folded = true;
    index->getLine(1)->visible = false;
    index->getLine(2)->visible = false;
    e->setEnableLineFoldings(false);
    EXPECT_FALSE(index->getLine(0)->folded);
    EXPECT_TRUE(index->getLine(1)->visible && index->getLine(2)->visible);
}

// Reading lines() alone is enough to bring the text storage and the caret blinker into being;
// later reads must return the same objects.
TEST_F(PropertiesTest, CollaboratorsComeWithTheirFirstRead) {
    auto e = make();
    auto index = e->lines();
    EXPECT_NE(e->mTextstorage, nullptr);
    EXPECT_NE(e->caretBlinker, nullptr);
    EXPECT_EQ(index->Count(), 0);
    // One receiver for the index's messages after the first read; a second registration would
    // handle each change twice.
    EXPECT_EQ(MessageCenter::receiverCount(index->messageType()), 1);
    EXPECT_EQ(e->lines(), index);
    EXPECT_EQ(e->TextStorage(), e->mTextstorage);
    EXPECT_EQ(e->UndoMgr(), e->UndoMgr());
    EXPECT_EQ(e->modifiedLines(), e->modifiedLines());
    EXPECT_EQ(e->VisibleLineRange().Offset(), 0);
    EXPECT_EQ(e->VisibleLineRange().Length(), 0);
    // The tables: the same until Nil is assigned, then a new empty one.
    auto bookmarks = e->BookmarkTable();
    // Marks the old table, so that the empty one after the reset cannot be mistaken for it.
    bookmarks->insert(3);
    EXPECT_EQ(e->BookmarkTable(), bookmarks);
    e->setBookmarkTable(nullptr);
    EXPECT_NE(e->BookmarkTable(), bookmarks);
    EXPECT_TRUE(e->BookmarkTable()->empty());
    EXPECT_EQ(e->HighlightedRanges(), e->HighlightedRanges());
    EXPECT_EQ(e->HighlightedRanges()->SelectionCount(), 0);
}

TEST_F(PropertiesTest, TabWidthBelowOneBecomesOne) {
    for (int64_t width : {0, -3}) {
        auto e = make();
        // Loaded before the assignment, so the limited width has to reach a line index that
        // already holds text.
        e->loadLines("a\tb");
        e->setTabWidth(width);
        EXPECT_EQ(e->TabWidth(), 1);
        EXPECT_EQ(e->lines()->TabWidth(), 1);
    }
}

TEST_F(PropertiesTest, TextHeightIsTheTruncatedFontHeightPlusOne) {
    auto e = make();
    e->setTextFont("System");
    e->setTextSize(12);
    EXPECT_EQ(e->TextHeight(), 13.0);  // the fake's font is 12 px high
    // 14.8 is cut to 14 and becomes 15; rounding would have given 16.
    e->setTextHeight(14.8);
    EXPECT_EQ(e->TextHeight(), 15.0);
    // 0 goes back to the font's own height: 12 + 1 = 13.
    e->setTextHeight(0);
    EXPECT_EQ(e->TextHeight(), 13.0);
    // Sets a height unlike the font's, so that the 13 below proves the font change discarded it.
    e->setTextHeight(20);
    e->setTextFont("Monaco");  // a new font measures again
    EXPECT_EQ(e->TextHeight(), 13.0);
}

// 560 px hold exactly 35 rows of 16, and with only 10 lines loaded the answer is 10. Off the main
// thread the last main-thread result is returned, or 0 before there is one.
TEST_F(PropertiesTest, MaxVisibleLinesFitsWholeRowsAndAnswersOtherThreadsFromItsCache) {
    auto e = make(360, 560);
    e->setTextHeight(15);  // rows of 16
    e->loadLines(numberedLines(100));
    EditorGlobals::setMainThreadToCurrent();
    int64_t offMain = -1;
    // Joined at once, so offMain is written before it is read and the two threads do not use the
    // control together.
    std::thread([&] { offMain = e->MaxVisibleLines(); }).join();
    EXPECT_EQ(offMain, 0) << "nothing measured on the main thread yet";
    EXPECT_EQ(e->MaxVisibleLines(), 35);
    std::thread([&] { offMain = e->MaxVisibleLines(); }).join();
    EXPECT_EQ(offMain, 35);
    e->loadLines(numberedLines(10));
    EXPECT_EQ(e->MaxVisibleLines(), 10);
}

TEST_F(PropertiesTest, RightMarginTakesTheDefaultPageWidthUntilSet) {
    auto e = make();
    platform->pageWidth = 523;
    EXPECT_EQ(e->RightMarginAtPixel(), 523);
    EXPECT_EQ(e->RightMarginAtPixel(), 523);
    // Two reads but one request: the page width is kept after the first. Assigning 0 later
    // discards it, which costs the second request.
    EXPECT_EQ(platform->pageRequests, 1);
    e->setRightMarginAtPixel(300);
    EXPECT_EQ(e->RightMarginAtPixel(), 300);
    e->setRightMarginAtPixel(0);
    EXPECT_EQ(e->RightMarginAtPixel(), 523);
    EXPECT_EQ(platform->pageRequests, 2);
}

TEST_F(PropertiesTest, RightMarginLineIsOneRedPixelAThirdOpaqueSharedByAll) {
    auto a = make();
    auto b = make();
    auto image = a->RightMarginLineImage();
    EXPECT_EQ(b->RightMarginLineImage(), image);
    auto& picture = static_cast<RecordingPicture&>(*image);
    EXPECT_EQ(picture.Width(), 1);
    ASSERT_EQ(picture.recording().calls.size(), 1u);
    EXPECT_EQ(picture.recording().calls[0].color, Color(0xFF0000));
    ASSERT_NE(picture.maskPicture(), nullptr);
    // In a mask white is transparent and black opaque: 0xAA is 170 of 255, two thirds of the way
    // to white, which leaves the line one third opaque.
    EXPECT_EQ(picture.maskPicture()->recording().calls[0].color, Color(0xAAAAAA));
}

// Black serves as the mark for "use the system's colour", so it cannot be chosen as a selection
// colour of its own.
TEST_F(PropertiesTest, SelectionColorBlackMeansTheSystemHighlight) {
    auto e = make();
    e->setTextSelectionColor(Color(0));
    EXPECT_EQ(e->TextSelectionColor(), platform->highlight);
}

TEST_F(PropertiesTest, ReadOnlyStopsTheBlinkOnlyWhenSet) {
    auto e = make();
    // Reading the storage creates the blinker; before that enableBlinker does nothing and
    // caretBlinker is null.
    e->TextStorage();
    e->enableBlinker(true);
    e->setReadOnly(false);
    EXPECT_EQ(e->caretBlinker->timer().mode(), TimerMode::Multiple);
    e->setReadOnly(true);
    EXPECT_EQ(e->caretBlinker->timer().mode(), TimerMode::Off);
    EXPECT_FALSE(e->CaretState);
    e->setReadOnly(false);
    EXPECT_EQ(e->caretBlinker->timer().mode(), TimerMode::Off) << "until the next selection change";
}

// A definition assigned before a highlighter exists is only stored, and Highlight() picks it up.
// Once there is one, a different definition reaches it and starts a pass at once.
TEST_F(PropertiesTest, SyntaxDefinitionRestartsTheHighlighterOnlyForANewDefinition) {
    auto e = make();
    e->loadLines(numberedLines(3));
    int completes = 0;
    e->Events.HighlightingComplete = [&] { ++completes; };
    // Nil on a control without a definition: the same object, nothing.
    e->setSyntaxDefinition(nullptr);
    EXPECT_EQ(completes, 0);
    auto definition = std::make_shared<HighlightDefinition>();
    e->setSyntaxDefinition(definition);
    EXPECT_EQ(e->mHighlighter, nullptr) << "no highlighter is made here";
    e->Highlight();
    ASSERT_NE(e->mHighlighter, nullptr);
    EXPECT_EQ(e->mHighlighter->definition, definition);
    // The pass runs from the event loop, so its completion is announced only after the loop has
    // been run.
    loop.runUntilIdle();
    EXPECT_EQ(completes, 1) << "the end of the pass";
    e->modifiedLines()->Clear();
    auto other = std::make_shared<HighlightDefinition>();
    e->setSyntaxDefinition(other);
    EXPECT_EQ(e->mHighlighter->definition, other);
    EXPECT_TRUE(e->mHighlighter->IsRunning());
    // A length of -1 replaces the known visible range, and the full refresh goes with it, since
    // the colours of the old definition no longer hold.
    EXPECT_EQ(e->VisibleLineRange().Length(), -1);
    EXPECT_TRUE(e->fullRefresh);
    e->setSyntaxDefinition(nullptr);
    // The loop has not run since the second definition was set, so this notice does not wait for a
    // pass to finish.
    EXPECT_EQ(completes, 2);
}

}  // namespace
}  // namespace vornic::editor::testing
