// Construction, opening and closing of the control, seen by a recording
// host: the order of the platform settings and events, the repaint
// suppression around them, and what a closed control no longer does.
#include <gtest/gtest.h>

#include "editor/highlight/LineHighlighter.h"
#include "editor/support/MessageCenter.h"
#include "tests/editor/control/ControlTestSupport.h"

namespace vornic::editor::testing {
namespace {

using LifecycleTest = ControlTest;

// Read before Event_Open has run, so these are the constructor's own values. The empty font name
// and text size 0 are not final: opening turns them into System and 12 unless the host has set its
// own.
TEST_F(LifecycleTest, NewControlHoldsItsDefaultsAndNoCollaborators) {
    auto e = make();
    EXPECT_EQ(e->TabWidth(), 4);
    EXPECT_EQ(e->IndentPixels, 16);
    EXPECT_EQ(e->RightScrollMargin, 150);
    EXPECT_EQ(e->LineNumbersTextFont(), "System");
    EXPECT_EQ(e->LineNumbersTextSize(), 9);
    EXPECT_EQ(e->DirtyLinesColor(), Color(0xFF9999));
    EXPECT_EQ(e->TextSize(), 0);
    EXPECT_EQ(e->TextFont(), "");
    EXPECT_TRUE(e->ThickInsertionPoint());
    EXPECT_TRUE(e->HighlightMatchingBrackets);
    EXPECT_TRUE(e->AutoIndentNewLines);
    EXPECT_TRUE(e->AutocompleteAppliesStandardCase);
    EXPECT_TRUE(e->ClearHighlightedRangesOnTextChange);
    EXPECT_FALSE(e->EnableAutocomplete);
    EXPECT_EQ(e->BackColor(), Color(0));
    EXPECT_EQ(e->TextColor(), Color(0));
    EXPECT_EQ(e->TextSelectionColor(), Color(0));
    EXPECT_FALSE(e->ReadOnly());
    EXPECT_EQ(e->ScrollPosition(), 0);
    // The constructor leaves repaint suppression one level up and makes no
    // collaborator.
    EXPECT_TRUE(e->IgnoreRepaint());
    EXPECT_EQ(e->mIgnoreRepaintCount, 1);
    EXPECT_EQ(e->mTextstorage, nullptr);
    EXPECT_EQ(e->mLines, nullptr);
    EXPECT_EQ(e->caretBlinker, nullptr);
}

TEST_F(LifecycleTest, OpeningMakesItsSettingsInOrderAroundTheHostsOpen) {
    auto e = make();
    // Lifts the level left by the constructor, so the suppression seen in the handler can only
    // come from Event_Open.
    e->setIgnoreRepaint(false);
    bool suppressedDuringOpen = false;
    e->Events.Open = [&] {
        log->push_back("Open");
        suppressedDuringOpen = e->IgnoreRepaint();
    };
    e->Event_Open();
    // The whole log is compared, the handler's own entry included, so a missing, additional or
    // moved setting fails. Two settings come before the host's handler and five after it.
    EXPECT_EQ(*log, (CallLog{"eraseBackground off", "doubleBuffer off", "Open", "cursor ibeam", "acceptFocus on",
                             "acceptTabs on", "acceptText", "acceptRaw objectID"}));
    EXPECT_TRUE(suppressedDuringOpen);
    EXPECT_FALSE(e->IgnoreRepaint());
    EXPECT_EQ(e->TextFont(), "System");
    EXPECT_EQ(e->TextSize(), 12);
    EXPECT_EQ(e->TextSelectionColor(), platform->highlight);
}

// The three values differ from what opening fills in by itself (System, 12 and the platform's
// highlight colour), so a default written over the host's choice would show.
TEST_F(LifecycleTest, HostValuesSetInOpenAreKept) {
    auto e = make();
    e->Events.Open = [&] {
        e->setTextFont("Monaco");
        e->setTextSize(13);
        e->setTextSelectionColor(Color(0x112233));
    };
    e->Event_Open();
    EXPECT_EQ(e->TextFont(), "Monaco");
    EXPECT_EQ(e->TextSize(), 13);
    EXPECT_EQ(e->TextSelectionColor(), Color(0x112233));
}

// Event_Open suppresses repainting around the handler, so an exception passing through has to
// bring the level back down; otherwise the control could no longer repaint. The Redraw at the end
// checks the effect: it must reach the counter once.
TEST_F(LifecycleTest, AFailingOpenHandlerLeavesNoExtraSuppression) {
    auto e = make();
    e->setIgnoreRepaint(false);
    e->Events.Open = [] { throw std::runtime_error("host failed"); };
    EXPECT_THROW(e->Event_Open(), std::runtime_error);
    EXPECT_FALSE(e->IgnoreRepaint());
    countRedraws(*e);
    e->Redraw(false);
    EXPECT_EQ(redraws, 1);
}

TEST_F(LifecycleTest, BlinkingStartsAtOpenOnlyWithFocusAndEmptySelection) {
    struct Case {
        bool focus;
        int64_t selLength;
        bool blinking;
    };
    for (const Case c : {Case{true, 0, true}, Case{false, 0, false}, Case{true, 3, false}}) {
        SCOPED_TRACE(::testing::Message() << "focus " << c.focus << ", selection " << c.selLength);
        auto e = make();
        e->TextStorage();  // the blinker comes with the buffer
        e->hasFocus = c.focus;
        // Set directly and not through a selection change, so that Event_Open alone decides
        // whether the blinker runs.
        e->mSelLength = c.selLength;
        e->Event_Open();
        EXPECT_EQ(e->caretBlinker->timer().mode() == TimerMode::Multiple, c.blinking);
        EXPECT_EQ(e->CaretState, c.blinking);
    }
}

TEST_F(LifecycleTest, ClosingRunsItsStepsBeforeTheHostsClose) {
    auto e = make();
    e->loadLines("a\nb");
    e->Highlight();  // a highlighter that runs
    ASSERT_TRUE(e->mHighlighter && e->mHighlighter->IsRunning());
    // These copies keep the highlighter and the line index alive after the control drops them, so
    // both can still be examined once it has closed.
    auto highlighter = e->mHighlighter;
    auto index = e->mLines;
    e->setCurrentFocusedField(e);
    // Taken before closing, because mLines is already null when the host's handler asks for the
    // receiver count.
    const Variant indexType = index->messageType();
    ASSERT_EQ(MessageCenter::receiverCount(indexType), 1);
    bool stateSeenByHost = false;
    e->Events.Close = [&] {
        // Sampled inside the handler, since a check after Event_Close could not tell whether a
        // step ran before or after the host's code.
        stateSeenByHost = !e->mHighlighter && !e->caretBlinker && !e->mLines && e->mWindowIsClosing &&
                          !CodeEditor::CurrentFocusedField() && MessageCenter::receiverCount(indexType) == 0;
    };
    e->Event_Close();
    EXPECT_TRUE(stateSeenByHost);
    EXPECT_FALSE(highlighter->IsRunning());
    EXPECT_EQ(index->linesLock, nullptr);
}

// Closing clears the class-wide field only if it names the closing control: b leaves a in place,
// then a's own close empties it.
TEST_F(LifecycleTest, ClosingAnotherControlKeepsTheFocusedField) {
    auto a = make();
    auto b = make();
    a->setCurrentFocusedField(a);
    b->Event_Close();
    EXPECT_EQ(CodeEditor::CurrentFocusedField(), a);
    a->Event_Close();
    EXPECT_EQ(CodeEditor::CurrentFocusedField(), nullptr);
}

TEST_F(LifecycleTest, ClassWideReferencesDoNotKeepADestroyedControl) {
    {
        auto e = make();
        e->setCurrentFocusedField(e);
        // With an owning reference here or in the focused field, the control would outlive the
        // block and the lookup below would still find it.
        e->DragSource = e;
    }
    EXPECT_EQ(CodeEditor::CurrentFocusedField(), nullptr);
    auto e = make();
    e->setCurrentFocusedField(e);
    EditorGlobals::resetForTests();
    EXPECT_EQ(CodeEditor::CurrentFocusedField(), nullptr);
}

TEST_F(LifecycleTest, AClosedControlNeitherReRegistersNorTakesMessages) {
    auto e = make();
    e->loadLines(numberedLines(50));
    e->Event_Close();
    int counts = 0;
    e->Events.LineCountChanged = [&](int64_t) { ++counts; };
    // A late reader gets the index Close dropped (it agrees with the
    // buffer), but the control stays off the bus and ignores what arrives.
    auto late = e->lines();
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(e->mLines, nullptr);
    EXPECT_EQ(late->Count(), 50);
    EXPECT_EQ(MessageCenter::receiverCount(late->messageType()), 0);
    EXPECT_EQ(e->lines(), late);
    // Handed straight to the control, past the bus: being unregistered does not stop it, so
    // receiveMessage itself has to ignore it after closing.
    Message message(late->messageType());
    message.AddInfo(Variant(Message::kKindKey), Variant(LineManager::kLineCountChanged));
    e->receiveMessage(message);
    EXPECT_EQ(counts, 0);
    // Scrolling after Close works without the blinker.
    ASSERT_EQ(e->caretBlinker, nullptr);
    e->changeScrollValues(5, 0);
    EXPECT_EQ(e->ScrollPositionX(), 0);
}

}  // namespace
}  // namespace vornic::editor::testing
