// The find and replace operations against the editor stand-in: a table of
// searches, Replace and Replace & Find Next, Replace All (status texts,
// alerts, histories, one Undo), Replace All against the loop it stands for
// on random texts, and the refused replacement that must not loop.
#include <QCheckBox>
#include <QPushButton>
#include <random>
#include <stdexcept>

#include "FindFixture.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::app::test {
namespace {

// The static operations of FindWindow run against a StandInEditor, which records text, selection,
// undo records and repaints. Terms and options come from the window's fields while it is open, and
// otherwise from the last values in the shared state, so tests either fill the fields or set those
// values. The editor and the operations raise the same alert counter, so an expected count covers
// both. Table rows cover single searches and Replace All, and the last test compares Replace All
// with a plain loop on random texts.
struct SearchCase {
    const char* name;
    std::u32string text;
    int64_t selStart, selLength;
    std::string term;
    bool ignoreCase, wrap;
    int64_t hiddenLine;  // -1: nothing folded
    // Expected.
    bool found;
    // An offset in characters, not bytes. After a failed search it is the old start, since the
    // selection stays where it was.
    int64_t selected;  // the selection's start afterwards
    int alerts;
    const char* status;
};

// Searching begins at the end of the selection. In "abc x abc" from 6 nothing follows, so with
// wrap one alert sounds and the x at 4 is found. In "aaa" with the first two selected it begins at
// 2, where one "a" is left, so the "aa" at 1 is not seen.
const SearchCase kSearches[] = {
    {"dot is literal", U"axb a.b", 0, 0, "a.b", false, false, -1, true, 4, 0, ""},
    {"dot matches no other character", U"axb", 0, 0, "a.b", false, false, -1, false, 0, 1, "Not Found"},
    {"parentheses are literal", U"f(x) = (x)", 0, 0, "(x)", false, false, -1, true, 1, 0, ""},
    {"every metacharacter", U"x \\()[]{}?*+|^$. y", 0, 0, "\\()[]{}?*+|^$.", false, false, -1, true, 2, 0, ""},
    {"case ignored", U"Select x", 0, 0, "select", true, false, -1, true, 0, 0, ""},
    {"case counts", U"Select x", 0, 0, "select", false, false, -1, false, 0, 1, "Not Found"},
    {"non-ASCII, case ignored", U"le CAFÉ", 0, 0, "café", true, false, -1, true, 3, 0, ""},
    {"search starts behind the selection", U"ab ab ab", 0, 2, "ab", false, false, -1, true, 3, 0, ""},
    {"wraps with one alert", U"abc x abc", 6, 0, "x", false, true, -1, true, 4, 1, ""},
    {"no wrap: not found", U"abc x abc", 6, 0, "x", false, false, -1, false, 6, 1, "Not Found"},
    {"nowhere with wrap: two alerts", U"abc", 0, 0, "zz", false, true, -1, false, 0, 2, "Not Found"},
    {"overlapping occurrence skipped", U"aaa", 0, 2, "aa", false, false, -1, false, 0, 1, "Not Found"},
    {"inside a folded block", U"a\nb\nneedle", 0, 0, "needle", false, false, 2, true, 4, 0, ""},
};

class Search : public FindFixture, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(Search, FindNextFromTheWindow) {
    const SearchCase& c = GetParam();
    StandInEditor& e = focus(c.text);
    e.selStart = c.selStart;
    e.selLength = c.selLength;
    if (c.hiddenLine >= 0) e.hiddenLines.insert(c.hiddenLine);
    FindWindow& w = FindWindow::instance();
    w.txtToFind()->setEditText(QString::fromStdString(c.term));
    w.ignoreCase()->setChecked(c.ignoreCase);
    w.wrapAround()->setChecked(c.wrap);
    // A leftover status shows that a successful search clears the field and a failed one
    // overwrites it.
    w.results()->setText("old");
    EXPECT_EQ(FindWindow::findNext(), c.found);
    EXPECT_EQ(e.selStart, c.selected);
    EXPECT_EQ(alerts, c.alerts);
    EXPECT_EQ(status(), c.status);
    EXPECT_TRUE(e.hiddenLines.empty() || !c.found) << "a match in a fold is revealed";
    // The term goes into the history whether or not it was found.
    EXPECT_EQ(keys(S().findTerms), std::vector<std::string>{c.term});
}

// Google Test allows only letters, digits and underscores in these names and needs them to be
// unique, so "dot is literal" becomes dot_is_literal. Two rows that differ only in punctuation
// would collide.
INSTANTIATE_TEST_SUITE_P(Cases, Search, ::testing::ValuesIn(kSearches), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

using FindOps = FindFixture;

TEST_F(FindOps, NoFocusedEditorChangesNothing) {
    // focus() has not been called, so the focused-field hook returns null for each of these
    // operations.
    FindWindow::findNext(true, true, true, -1);
    FindWindow::replace();
    FindWindow::replaceAll();
    FindWindow::replaceAndFind();
    EXPECT_EQ(alerts, 0) << "the empty Find field needs the window open";
    // The history is not even created, which is stricter than being empty.
    EXPECT_FALSE(S().findTerms.has_value());
    EXPECT_FALSE(S().replaceTerms.has_value());
    // With the window open and an empty field, Find Next still sounds.
    FindWindow::instance();
    EXPECT_FALSE(FindWindow::findNext());
    EXPECT_EQ(alerts, 1);
}

TEST_F(FindOps, AnEmptyFindFieldAlertsAndRecordsNothing) {
    StandInEditor& e = focus(U"text");
    FindWindow& w = FindWindow::instance();
    w.results()->setText("Not Found");
    EXPECT_FALSE(FindWindow::findNext());
    EXPECT_EQ(alerts, 1);
    // The operation stops before it asks the editor to search.
    EXPECT_EQ(e.finds, 0);
    EXPECT_EQ(status(), "");
    // keys() gives an empty list for a missing history as well as for an empty one, so either
    // passes here.
    EXPECT_TRUE(keys(S().findTerms).empty());
}

TEST_F(FindOps, WithTheWindowClosedTheLastTermAndOptionsServe) {
    StandInEditor& e = focus(U"one Two two");
    // The window is never opened in this test, so the shared last values are what findNext reads.
    S().lastSearchTerm = "two";
    S().lastIgnoreCaseValue = false;
    EXPECT_TRUE(FindWindow::findNext());
    EXPECT_EQ(e.selStart, 8);
    S().lastIgnoreCaseValue = true;
    // Without this the next search would begin behind the match just selected, at 11, the end of
    // the text.
    e.selStart = 0, e.selLength = 0;
    EXPECT_TRUE(FindWindow::findNext());
    EXPECT_EQ(e.selStart, 4);
    S().lastSearchTerm = "";
    EXPECT_FALSE(FindWindow::findNext()) << "an empty term finds nothing";
    EXPECT_EQ(alerts, 1);
    // "two" was searched twice but is listed once. Unlike an empty field in the open window, an
    // empty last term does enter the history.
    EXPECT_EQ(keys(S().findTerms), (std::vector<std::string>{"two", ""})) << "empty terms are recorded";
}

// Replace does not compare the selection with the find term, and no find term is set here at all.
TEST_F(FindOps, ReplaceTakesWhateverIsSelected) {
    StandInEditor& e = focus(U"alpha beta");
    S().lastReplaceTerm = "X";
    e.selStart = 2;  // a bare caret: the term is inserted
    FindWindow::replace();
    EXPECT_EQ(e.utf8(), "alXpha beta");
    EXPECT_EQ(e.CaretPos(), 3);
    S().lastReplaceTerm = "";
    // The inserted X moved "beta" from 6 to 7. An empty replacement deletes the selection.
    e.selStart = 7, e.selLength = 4;  // "beta"
    FindWindow::replace();
    EXPECT_EQ(e.utf8(), "alXpha ");
    EXPECT_EQ(keys(S().replaceTerms), (std::vector<std::string>{"X", ""}));
    EXPECT_GE(e.redraws, 2);
    EXPECT_EQ(alerts, 0);
}

TEST_F(FindOps, ReplaceAndFindNextOnTheLastOccurrence) {
    StandInEditor& e = focus(U"cat dog cat");
    FindWindow& w = FindWindow::instance();
    w.txtToFind()->setEditText("cat");
    w.txtToReplace()->setEditText("cow");
    w.wrapAround()->setChecked(false);
    // The last "cat" is selected. After it is replaced the search begins at 11, the end, and with
    // wrap off it fails with one alert.
    e.selStart = 8, e.selLength = 3;
    FindWindow::replaceAndFind();
    EXPECT_EQ(e.utf8(), "cat dog cow");
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(status(), "Not Found");
    // Once more with wrap on: the first occurrence is replaced next.
    w.wrapAround()->setChecked(true);
    // The alert count is not reset, so the 3 below is the 1 from before plus two. The search from
    // 3 finds no "cat" up to the end, wraps with an alert, and fails with another because none is
    // left.
    e.selStart = 0, e.selLength = 3;
    FindWindow::replaceAndFind();
    EXPECT_EQ(e.utf8(), "cow dog cow");
    EXPECT_EQ(alerts, 3) << "the wrap and the failed search";
    // The same term used twice stays one entry in the list.
    EXPECT_EQ(w.txtToFind()->count(), 1);
    EXPECT_EQ(w.txtToReplace()->itemText(0), "cow");
}

struct ReplaceAllCase {
    const char* name;
    std::u32string text;
    std::string term, replacement;
    bool ignoreCase;
    std::string after;
    const char* status;
};

// Inserted text is not searched again: each "a" becomes "aa" once, giving 3 and not an endless
// run. For overlaps, "aaaaa" matches "aa" at 0 and at 2, and the last "a" stays, giving "bba". An
// empty term matches nothing.
const ReplaceAllCase kReplaceAll[] = {
    {"three apart, doubled once each", U"a-b-a-c-a", "a", "aa", false, "aa-b-aa-c-aa", "3 Replaced"},
    {"exactly one", U"one two", "two", "2", false, "one 2", "1 Replaced"},
    {"none", U"one two", "six", "6", false, "one two", "Not Found"},
    {"case ignored, non-ASCII", U"Été été ÉTÉ", "été", "x", true, "x x x", "3 Replaced"},
    {"overlaps are taken left to right", U"aaaaa", "aa", "b", false, "bba", "2 Replaced"},
    {"deletion", U"a.b.c", ".", "", false, "abc", "2 Replaced"},
    {"empty term", U"abc", "", "x", false, "abc", "Not Found"},
};

class ReplaceAll : public FindFixture, public ::testing::WithParamInterface<ReplaceAllCase> {};

TEST_P(ReplaceAll, StatusAlertHistoriesAndOneUndo) {
    const ReplaceAllCase& c = GetParam();
    StandInEditor& e = focus(c.text);
    // Replace All covers the whole text from its start, so a caret at the end must make no
    // difference.
    e.selStart = static_cast<int64_t>(c.text.size());  // the caret at the end
    FindWindow& w = FindWindow::instance();
    w.txtToFind()->setEditText(QString::fromStdString(c.term));
    w.txtToReplace()->setEditText(QString::fromStdString(c.replacement));
    w.ignoreCase()->setChecked(c.ignoreCase);
    FindWindow::replaceAll();
    EXPECT_EQ(e.utf8(), c.after);
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(alerts, 1) << "one alert, from the final failed search";
    EXPECT_EQ(keys(S().findTerms), std::vector<std::string>{c.term});
    EXPECT_EQ(keys(S().replaceTerms), std::vector<std::string>{c.replacement});
    EXPECT_EQ(e.ignoreRepaint, 0);
    EXPECT_EQ(e.redraws, 1) << "one repaint, at the end";
    // Rows without a match have nothing to undo.
    if (e.replaces > 0) {
        EXPECT_TRUE(e.Undo());
        EXPECT_EQ(e.text, c.text) << "one Undo takes every replacement back";
        // Undo also takes back the marks on modified lines, and one step empties the undo list.
        EXPECT_TRUE(e.modifiedLines.empty());
        EXPECT_TRUE(e.undo.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAll, ::testing::ValuesIn(kReplaceAll), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST_F(FindOps, TwoReplaceAllsAreTwoUndos) {
    StandInEditor& e = focus(U"x y x");
    S().lastSearchTerm = "x";
    S().lastReplaceTerm = "z";
    FindWindow::replaceAll();
    S().lastSearchTerm = "y";
    FindWindow::replaceAll();
    EXPECT_EQ(e.utf8(), "z z z");
    // Each Replace All has its own undo group, so the first Undo brings back only the "y" and
    // leaves the two "z" from the first run.
    ASSERT_TRUE(e.Undo());
    EXPECT_EQ(e.utf8(), "z y z");
    ASSERT_TRUE(e.Undo());
    EXPECT_EQ(e.utf8(), "x y x");
}

TEST_F(FindOps, ReplaceAllOpensFoldsAndEndsAfterTheLastInsertion) {
    StandInEditor& e = focus(U"k\nk\nk\nend");
    e.hiddenLines = {1, 2, 3};
    S().lastSearchTerm = "k";
    S().lastReplaceTerm = "kk";
    FindWindow::replaceAll();
    EXPECT_EQ(e.utf8(), "kk\nkk\nkk\nend");
    EXPECT_EQ(e.hiddenLines, std::set<int64_t>{3}) << "only lines with a match are revealed";
    // The caret stands behind the third "kk": 2 + 1 + 2 + 1 + 2 = 8.
    EXPECT_EQ(e.CaretPos(), 8);
    EXPECT_EQ(e.selLength, 0);
    EXPECT_EQ(e.modifiedLines, (std::set<int64_t>{0, 1, 2}));
}

TEST_F(FindOps, ARefusedReplacementEndsReplaceAll) {
    StandInEditor& e = focus(U"a a a");
    e.readOnly = true;
    S().lastSearchTerm = "a";
    S().lastReplaceTerm = "b";
    FindWindow::instance().results()->setText("");
    FindWindow::replaceAll();
    EXPECT_EQ(e.utf8(), "a a a");
    EXPECT_EQ(alerts, 1) << "the editor's refusal, once";
    // Neither "Not Found" nor a count is written, because a refusal is not the result of a search.
    EXPECT_EQ(status(), "");
    EXPECT_EQ(e.ignoreRepaint, 0);
}

// A target that may not be edited (a run holds its editor) refuses each
// replacing operation before it starts: one alert, and the text, the
// selection, the histories and the status stay as they were; Replace & Find
// does not search either. The window's three buttons are off meanwhile.
TEST_F(FindOps, AReadOnlyTargetRefusesEveryReplacingOperationWhole) {
    // Find Next is not in the table because it changes no text and stays available on a read-only
    // target.
    const struct {
        const char* name;
        void (*operation)();
    } operations[] = {{"Replace", &FindWindow::replace},
                      {"Replace & Find", &FindWindow::replaceAndFind},
                      {"Replace All", &FindWindow::replaceAll}};
    for (const auto& op : operations) {
        // Each operation gets an empty history and a new window, so what one leaves behind cannot
        // hide a change made by the next. The two hooks are then set as in the fixture's SetUp.
        FindWindow::resetForTests();
        FindWindow::setCurrentFocusedField([this] { return std::shared_ptr<FindTarget>(editor); });
        FindWindow::setAlertWithoutEditor([this] { ++alerts; });
        StandInEditor& e = focus(U"a b a b");
        e.selStart = 2, e.selLength = 1;
        FindWindow& w = FindWindow::instance();
        w.txtToFind()->setEditText("a");
        w.txtToReplace()->setEditText("c");
        w.results()->setText("old");
        e.readOnly = true;
        // The buttons follow the target's state when this is called, so it is needed after each
        // change of readOnly.
        w.EnableMenuItems();
        EXPECT_FALSE(w.btnReplace()->isEnabled()) << op.name;
        EXPECT_FALSE(w.btnReplaceAndFind()->isEnabled()) << op.name;
        EXPECT_FALSE(w.btnReplaceAll()->isEnabled()) << op.name;
        EXPECT_TRUE(w.btnNext()->isEnabled()) << op.name;
        // The counter belongs to the fixture and runs on across the loop.
        alerts = 0;
        // Called directly, not through a button, so the refusal has to come from the operation
        // itself.
        op.operation();
        EXPECT_EQ(e.utf8(), "a b a b") << op.name;
        EXPECT_EQ(e.selStart, 2) << op.name;
        EXPECT_EQ(e.selLength, 1) << op.name;
        EXPECT_EQ(e.finds, 0) << op.name;
        EXPECT_EQ(alerts, 1) << op.name;
        EXPECT_EQ(status(), "old") << op.name;
        EXPECT_TRUE(keys(S().findTerms).empty()) << op.name;
        EXPECT_TRUE(keys(S().replaceTerms).empty()) << op.name;
        e.readOnly = false;
        w.EnableMenuItems();
        EXPECT_TRUE(w.btnReplace()->isEnabled()) << op.name;
        EXPECT_TRUE(w.btnReplaceAndFind()->isEnabled()) << op.name;
        EXPECT_TRUE(w.btnReplaceAll()->isEnabled()) << op.name;
    }
}

// A replacement that fails ends Replace All with its exception; the
// replacements before it stay, and the editor may repaint again.
TEST_F(FindOps, AFailingReplacementLeavesNoRepaintSuppressionBehind) {
    struct Case {
        // Counts replacements from 1: failing at the first leaves the text whole, and failing at
        // the third leaves two done, "b b a".
        int failAt;
        const char* text;  // after the failure
    };
    for (const Case& c : {Case{1, "a a a"}, Case{3, "b b a"}}) {
        StandInEditor& e = focus(U"a a a");
        e.failAtReplace = c.failAt;
        S().lastSearchTerm = "a";
        S().lastReplaceTerm = "b";
        EXPECT_THROW(FindWindow::replaceAll(), std::runtime_error) << c.failAt;
        EXPECT_EQ(e.utf8(), c.text) << c.failAt;
        // The repaint hold must be released while the exception unwinds, or the editor would stay
        // frozen.
        EXPECT_EQ(e.ignoreRepaint, 0) << c.failAt;
    }
}

// Replace All as its loop runs it: find from the start offset without
// wrapping, replace the selection, go on from the caret.
void replaceAllAsALoop() {
    // The shared pointer keeps the target alive for the whole run.
    const std::shared_ptr<FindTarget> target = FindWindow::CurrentFocusedField();
    if (!target) return;
    FindWindow::Shared& s = FindWindow::shared();
    // One id for all replacements makes them a single Undo step.
    const int64_t group = editor::EditorGlobals::NewUndoEventID();
    FindWindow::addFindTerm();
    FindWindow::addReplaceTerm();
    FindTarget::RepaintHold suppression = target->SuppressRepaint();
    int64_t start = 0, count = 0;
    while (FindWindow::findNext(s.lastIgnoreCaseValue, false, false, start)) {
        target->private_replace(target->SelStart(), target->SelLength(), s.lastReplaceTerm, group);
        ++count;
        // Going on behind the inserted text keeps it from being searched again. With "a" replaced
        // by "aa" at 0, the next search starts at 2.
        start = target->CaretPos();
        // A ceiling against a loop that makes no progress. ASSERT returns from this function, and
        // the hold is released on the way out.
        ASSERT_LT(count, 100000);
    }
    // The hold has to end before the redraw, or the final repaint would be held back too.
    suppression.reset();
    target->Redraw(false);
    // With no replacement the "Not Found" from the failed search stays in place.
    if (count >= 1 && s.CurrentFindWindow) s.CurrentFindWindow->results()->setText(QString::number(count) + " Replaced");
}

TEST_F(FindOps, ReplaceAllEqualsItsLoopOnRandomTexts) {
    // A fixed seed repeats the same cases on each run. The distribution's results are up to the
    // standard library, so another library may give other texts.
    std::mt19937 random(20261212);
    // Few characters make short terms match often. Upper and lower case with and without an accent
    // exercise ignored case, and the line end spreads matches over several lines.
    const std::u32string alphabet = U"aAbé É.\n";
    auto pick = [&](size_t lo, size_t hi) {
        std::u32string s;
        const size_t n = std::uniform_int_distribution<size_t>(lo, hi)(random);
        for (size_t i = 0; i < n; ++i) s += alphabet[random() % alphabet.size()];
        return s;
    };
    FindWindow& w = FindWindow::instance();
    for (int round = 0; round < 400; ++round) {
        const std::u32string text = pick(0, 40);
        // Length 0 is included, so empty terms are compared as well.
        const std::u32string term = pick(0, 3);
        std::u32string replacement = pick(0, 3);
        // A replacement that begins with the term would be found again by a search that did not
        // skip the inserted text.
        if (round % 5 == 0) replacement = term + replacement;  // holds the term itself
        const bool ignoreCase = round % 2 == 1;
        // The + 1 allows a caret at the very end and avoids a division by zero for an empty text.
        const int64_t caret = static_cast<int64_t>(random() % (text.size() + 1));
        struct Outcome {
            std::u32string text;
            int64_t caret, selLength;
            int alerts;
            QString status;
            // The offset and the removed text of each undo record, so the two ways must agree on
            // every step and not only on the final text.
            std::vector<std::pair<int64_t, std::u32string>> records;
            std::set<int64_t> marks;
        };
        auto run = [&](const std::function<void()>& replaceAll) {
            alerts = 0;
            // Each run gets a new editor with the same text and caret. The outcome is copied out
            // before the next run replaces that editor.
            StandInEditor& e = focus(text);
            e.selStart = caret;
            w.txtToFind()->setEditText(QString::fromStdU32String(term));
            w.txtToReplace()->setEditText(QString::fromStdU32String(replacement));
            w.ignoreCase()->setChecked(ignoreCase);
            // A known status shows whether an operation left the field alone or wrote to it.
            w.results()->setText("before");
            replaceAll();
            Outcome o{e.text, e.selStart, e.selLength, alerts, status(), {}, e.modifiedLines};
            for (const auto& r : e.undo) o.records.emplace_back(r.offset, r.removed);
            return o;
        };
        const Outcome expected = run(replaceAllAsALoop);
        const Outcome got = run([] { FindWindow::replaceAll(); });
        // Names the failing case in full, so it can be repeated as a table row without the random
        // generator.
        const std::string what = "text \"" + utf8::fromUtf32(text) + "\" term \"" + utf8::fromUtf32(term) + "\" by \"" +
                                 utf8::fromUtf32(replacement) + "\" ignore case " + std::to_string(ignoreCase);
        // A different text makes the other comparisons pointless, so only this one ends the test.
        ASSERT_EQ(got.text, expected.text) << what;
        EXPECT_EQ(got.caret, expected.caret) << what;
        EXPECT_EQ(got.selLength, expected.selLength) << what;
        EXPECT_EQ(got.alerts, expected.alerts) << what;
        EXPECT_EQ(got.status, expected.status) << what;
        EXPECT_EQ(got.records, expected.records) << what;
        EXPECT_EQ(got.marks, expected.marks) << what;
    }
}

}  // namespace
}  // namespace vornic::app::test
