// The key path: undo runs timed by ticks, the dispatch of control codes,
// the host's KeyDown, bracket closing, word deletion with Alt, and the
// whole-text indentation rule of Backspace and Delete.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/editor/control/InputTestSupport.h"

namespace vornic::editor::testing {
namespace {

using KeysTest = InputTest;

// Undo runs: typed and deleting keys group their changes for at most 180
// ticks from the run's first key; arrows end the run.
struct RunCase {
    const char* name;
    std::vector<std::pair<int64_t, std::string>> keys;  // (tick, key)
    int groups;                                         // undo steps back to the start
};

TEST_F(KeysTest, UndoRunsGroupKeysByKindAndByTicksFromTheFirstKey) {
    const std::vector<RunCase> cases = {
        {"five keys within three seconds", {{0, "a"}, {60, "b"}, {120, "c"}, {170, "d"}, {180, "e"}}, 1},
        {"the sixth key past 180 ticks from the first",
         {{0, "a"}, {40, "b"}, {80, "c"}, {120, "d"}, {160, "e"}, {181, "f"}},
         2},
        {"typing, Backspace, typing", {{0, "a"}, {1, "b"}, {2, kBackspace}, {3, kBackspace}, {4, "c"}}, 3},
        {"an arrow between two keys", {{0, "a"}, {1, kLeft}, {2, "b"}}, 2},
        {"Page Down keeps the run", {{0, "a"}, {1, "\x0c"}, {2, "b"}}, 1},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = editor("");
        platform->tickCount += 1000;
        const int64_t base = platform->tickCount;
        for (const auto& [tick, key] : c.keys) {
            platform->tickCount = base + tick;
            type(*e, key);
        }
        EXPECT_EQ(undoAll(*e), c.groups);
        EXPECT_EQ(e->Text(), "");
    }
}

TEST_F(KeysTest, AGroupIdComesFromTheEditorWideCounterNotFromTheTicks) {
    auto e = editor("");
    platform->tickCount = 500;
    type(*e, "a");
    const int64_t first = e->CurrentUndoEventID();
    EXPECT_NE(first, 0);
    EXPECT_NE(first, 500);
    type(*e, kLeft);
    EXPECT_EQ(e->CurrentUndoEventID(), 0);
    type(*e, "b");  // same tick: still a new group with a new id
    EXPECT_GT(e->CurrentUndoEventID(), first);
}

TEST_F(KeysTest, TypedTextGoesInAtTheCaretOrOverTheSelection) {
    auto e = editor("hello");
    e->changeSelection(5, 0, false);
    type(*e, {" ", "w", "\xC3\xA9", "\xF0\x9F\x98\x80"});  // é and an emoji are one character each
    EXPECT_EQ(e->Text(), "hello w\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(e->CaretPos(), 9);
    e->changeSelection(0, 5, false);
    type(*e, "J");
    EXPECT_EQ(e->Text(), "J w\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(e->CaretPos(), 1);
    type(*e, kReturn);
    EXPECT_EQ(e->Text(), "J\n w\xC3\xA9\xF0\x9F\x98\x80");
}

TEST_F(KeysTest, ControlCodesThatTheEditorLeavesToThePlatform) {
    auto e = editor("abc");
    for (const std::string& key : {kEnter, kEscape, std::string("\x02")}) {
        EXPECT_FALSE(e->Event_KeyDown(key));
    }
    e->setKeepEntireTextIndented(true);
    EXPECT_FALSE(e->Event_KeyDown(kTab));
    e->setKeepEntireTextIndented(false);
    e->setIndentVisually(true);
    EXPECT_FALSE(e->Event_KeyDown(kTab));
    EXPECT_EQ(e->Text(), "abc");
    e->setIndentVisually(false);
    EXPECT_TRUE(e->Event_KeyDown(kTab));
    EXPECT_EQ(e->Text(), "\tabc");
}

TEST_F(KeysTest, TheHostsKeyDownTakesTheKeyAndStillGetsOneRedraw) {
    auto e = editor("abc");
    std::vector<std::string> seen;
    e->Events.KeyDown = [&](const std::string& k) {
        seen.push_back(k);
        return k == "x";
    };
    countRedraws(*e);
    EXPECT_TRUE(e->Event_KeyDown("x"));
    EXPECT_EQ(e->Text(), "abc");
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(e->Event_KeyDown("y"));
    EXPECT_EQ(e->Text(), "yabc");
    // A dead key waiting for its next key (empty text) is consumed unseen.
    EXPECT_TRUE(e->Event_KeyDown(""));
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "y"}));
}

TEST_F(KeysTest, AutoClosedBracketsLeaveTheCaretBetweenThem) {
    auto e = editor("ab");
    e->AutoCloseBrackets = true;
    e->changeSelection(1, 0, false);
    type(*e, "(");
    EXPECT_EQ(e->Text(), "a()b");
    EXPECT_EQ(e->CaretPos(), 2);
    type(*e, ")");  // a typed closing bracket goes in like any character
    EXPECT_EQ(e->Text(), "a())b");
    e->changeSelection(0, 1, false);
    type(*e, "[");  // over a selection: the bracket alone
    EXPECT_EQ(e->Text(), "[())b");
}

// Backspace and Delete, plain and with Alt (Option): word deletion.
struct DeleteCase {
    const char* name;
    const char* text;
    int64_t caret;
    bool forward;
    bool option;
    const char* expected;
};

TEST_F(KeysTest, BackspaceAndDeleteRemoveACharacterOrWithAltAWord) {
    const DeleteCase cases[] = {
        {"Backspace", "foo bar", 7, false, false, "foo ba"},
        {"Delete", "foo bar", 0, true, false, "oo bar"},
        {"Delete at the end", "foo bar", 7, true, false, "foo bar"},
        {"Backspace at the start", "foo bar", 0, false, false, "foo bar"},
        {"Alt-Backspace at the end of a word", "foo bar", 7, false, true, "foo "},
        {"Alt-Backspace after the blank", "foo bar", 4, false, true, "bar"},
        {"Alt-Delete at the start", "foo bar", 0, true, true, " bar"},
        {"Alt-Delete before the blank", "foo bar", 3, true, true, "foo"},
        {"Alt-Backspace over a non-ASCII word", "x caf\xC3\xA9", 6, false, true, "x "},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = editor(c.text);
        e->changeSelection(c.caret, 0, false);
        fakes.keyboard->option = c.option;
        type(*e, c.forward ? kDelete : kBackspace);
        EXPECT_EQ(e->Text(), c.expected);
        fakes.keyboard->option = false;
    }
}

TEST_F(KeysTest, BackspaceOrDeleteWithASelectionRemovesIt) {
    auto e = editor("abcdef");
    e->changeSelection(1, 3, false);
    fakes.keyboard->option = true;  // plays no part
    type(*e, kDelete);
    EXPECT_EQ(e->Text(), "aef");
    EXPECT_EQ(e->CaretPos(), 1);
}

// The whole text kept indented, indentation in the text: Backspace in a
// line's leading white space takes it with the line break before it, on
// CR+LF lines and on the first line too; Delete refuses a leading blank.
struct IndentedCase {
    const char* name;
    const char* text;
    int64_t caret;
    bool forward;
    const char* expected;
    int beeps;
};

TEST_F(KeysTest, WholeTextIndentedBackspaceAndDeleteInLeadingWhiteSpace) {
    const IndentedCase cases[] = {
        {"column 0 joins the line to the previous one", "a\nb", 2, false, "ab", 0},
        {"inside leading tabs: the tabs before the caret and the break", "a\n\t\tb", 3, false, "a\tb", 0},
        {"the same on CR+LF lines", "a\r\n\t\tb", 4, false, "a\tb", 0},
        {"first line: the white space before the caret", "\t\tb", 2, false, "b", 0},
        {"first line at column 0: nothing", "\tb", 0, false, "\tb", 0},
        {"after text on the line: one character", "a\n\tb\tc", 5, false, "a\n\tbc", 0},
        {"Delete on a leading tab beeps", "a\n\tb", 2, true, "a\n\tb", 1},
        {"Delete at the end of a blank line joins", "a\n\n b", 2, true, "a\n b", 0},
        {"Delete at the end of a blank CR+LF line joins", "a\r\n\r\nb", 3, true, "a\r\nb", 0},
    };
    for (const IndentedCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = editor(c.text);
        e->setKeepEntireTextIndented(true);
        e->changeSelection(c.caret, 0, false);
        const int beepsBefore = beeps();
        type(*e, c.forward ? kDelete : kBackspace);
        EXPECT_EQ(e->Text(), c.expected);
        EXPECT_EQ(beeps() - beepsBefore, c.beeps);
    }
}

TEST_F(KeysTest, ScrollKeysLeaveTheCaretAndTheUndoRun) {
    auto e = editor(numberedLines(100));
    e->changeSelection(3, 0, false);
    type(*e, "x");
    const int64_t run = e->CurrentEventID;
    type(*e, "\x0c");  // Page Down
    EXPECT_EQ(e->ScrollPosition(), e->MaxVisibleLines());
    type(*e, "\x04");  // End
    EXPECT_GT(e->ScrollPosition(), 50);
    type(*e, "\x0b");  // Page Up
    type(*e, "\x01");  // Home
    EXPECT_EQ(e->ScrollPosition(), 0);
    EXPECT_EQ(e->CaretPos(), 4);
    EXPECT_EQ(e->CurrentEventID, run);
}

TEST_F(KeysTest, AReadOnlyEditorMovesTheCaretAndRefusesEditsWithABeep) {
    auto e = editor("abc");
    e->setReadOnly(true);
    log->clear();
    type(*e, {kRight, kRight});
    EXPECT_EQ(e->CaretPos(), 2);
    type(*e, {"x", kBackspace});
    EXPECT_EQ(e->Text(), "abc");
    EXPECT_EQ(beeps(), 2);
}

TEST_F(KeysTest, KeysRestartTheCaretBlink) {
    auto e = editor("abc");
    e->Event_GotFocus();
    loop.advance(700);
    type(*e, kRight);
    // The blinker's period starts again at the key: its next tick comes a
    // whole period after it.
    countRedraws(*e);
    loop.advance(999);
    EXPECT_EQ(redraws, 0);
    loop.advance(1);
    EXPECT_EQ(redraws, 1);
}

TEST_F(KeysTest, AFailingKeyLeavesNoRepaintSuppressionBehind) {
    auto e = editor("abc");
    const int64_t level = e->mIgnoreRepaintCount;
    e->Events.TextInserted = [](int64_t, const std::string&) { throw std::runtime_error("host failed"); };
    EXPECT_THROW(e->Event_KeyDown("x"), std::runtime_error);
    EXPECT_EQ(e->mIgnoreRepaintCount, level);
    e->Events.TextInserted = nullptr;
    e->EnableAutocomplete = true;
    e->Events.ShouldTriggerAutocomplete = [](const std::string&, bool) -> bool { throw std::runtime_error("no"); };
    EXPECT_THROW(e->Event_KeyDown("y"), std::runtime_error);
    EXPECT_EQ(e->mIgnoreRepaintCount, level);
    // Repaint requests reach the host again.
    e->Events.ShouldTriggerAutocomplete = nullptr;
    countRedraws(*e);
    type(*e, kRight);
    EXPECT_EQ(redraws, 1);
}

TEST_F(KeysTest, DeleteAndBackspaceTakeACrLfLineEndWhole) {
    auto e = editor("ab\r\ncd");
    e->changeSelection(2, 0, false);
    type(*e, kDelete);
    EXPECT_EQ(e->Text(), "abcd");
    e->setText("ab\r\ncd");
    e->changeSelection(4, 0, false);
    type(*e, kBackspace);
    EXPECT_EQ(e->Text(), "abcd");
}

}  // namespace
}  // namespace vornic::editor::testing
