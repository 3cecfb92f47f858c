// The find operations on the real editor control (headless, hand-cranked
// timers): searches through its Find, Replace All against its loop on
// random texts, and one Undo after Replace All restoring the text and the
// modified-line marks. Alerts are the control's platform beeps plus the
// operations' own, counted together.
#include <gtest/gtest.h>

#include <QLabel>
#include <random>

#include "FindFixture.h"
#include "app/find/CodeEditorFindTarget.h"
#include "base/Utf8.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/ControlFakes.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/RecordingPicture.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"

namespace vornic::app::test {
namespace {

// The control, with its line index in reach for reading the marks.
class ProbeControl : public editor::CodeEditor {
public:
    explicit ProbeControl(std::shared_ptr<editor::ControlPlatform> platform) : CodeEditor(std::move(platform)) {}
    using CodeEditor::lines;
};

class RealEditorFind : public ::testing::Test {
protected:
    void SetUp() override {
        editor::EditorGlobals::resetForTests();
        loop.install();
        auto pictures = std::make_shared<editor::RecordingPictureFactory>();
        pictures->addMarkerBitmaps();
        editor::EditorGlobals::setPictureFactory(pictures);
        FindWindow::resetForTests();
        platform = std::make_shared<editor::RecordingPlatform>(log);
        // The lambda reads control when it is called, so it follows each open() to the new control
        // without being set again, and it yields no target before the first one.
        FindWindow::setCurrentFocusedField([this]() -> std::shared_ptr<FindTarget> {
            if (!control) return nullptr;
            return std::make_shared<CodeEditorFindTarget>(control);
        });
        FindWindow::setAlertWithoutEditor([this] { ++ownAlerts; });
    }
    void TearDown() override {
        // The callbacks set in SetUp refer to this fixture and its control, so the find window is
        // reset while both still exist.
        FindWindow::resetForTests();
        if (control) control->Event_Close();
        control.reset();
        editor::EditorGlobals::resetForTests();
    }
    // Each call builds a new control, so undo history and line marks start afresh. The log is
    // cleared after the text goes in, which keeps beeps from the setup out of alerts(). ownAlerts
    // is left alone, so a test that opens repeatedly has to zero it.
    editor::CodeEditor& open(const std::string& text) {
        if (control) control->Event_Close();
        control = std::make_shared<ProbeControl>(platform);
        control->setSize(360, 560);
        control->Event_Open();
        control->setIgnoreRepaint(false);  // as the window leaves it
        control->setText(text);
        log->clear();
        return *control;
    }
    int alerts() const {
        return ownAlerts + static_cast<int>(std::count(log->begin(), log->end(), std::string("beep")));
    }
    std::vector<int64_t> markedLines() {
        std::vector<int64_t> out;
        const auto index = control->lines();
        for (int64_t i = 0; i < control->LineCount(); ++i)
            if (index->getLine(i)->isDirty) out.push_back(i);
        return out;
    }

    editor::ManualEventLoop loop;
    std::shared_ptr<editor::CallLog> log = std::make_shared<editor::CallLog>();
    std::shared_ptr<editor::RecordingPlatform> platform;
    std::shared_ptr<ProbeControl> control;
    int ownAlerts = 0;
};

TEST_F(RealEditorFind, SearchesThroughTheControl) {
    struct Case {
        const char* text;
        const char* term;
        bool ignoreCase, wrap;
        int64_t selStart;
        int64_t found;  // -1: not found
        int alerts;
    };
    // The first two rows show that the dot is literal: "a.b" skips "axb" and is found at 4, or not
    // at all. A miss costs one alert and a wrap another, so "select" against "Select" with case
    // respected and wrapping on gives two, while "x" sought from 6 wraps once and is found at 4.
    // In the last row only one character remains after offset 2, too few for "aa".
    const Case cases[] = {
        {"axb a.b", "a.b", false, false, 0, 4, 0},
        {"axb", "a.b", false, false, 0, -1, 1},
        {"f(x) = (x)", "(x)", false, false, 2, 7, 0},
        {"Select x", "select", true, false, 0, 0, 0},
        {"Select x", "select", false, true, 0, -1, 2},
        {"le CAF\xC3\x89 caf\xC3\xA9", "caf\xC3\xA9", true, false, 0, 3, 0},
        {"abc x abc", "x", false, true, 6, 4, 1},
        {"aaa", "aa", false, false, 2, -1, 1},
    };
    for (const Case& c : cases) {
        open(c.text);
        control->setSelStart(c.selStart);
        FindWindow::shared().lastSearchTerm = c.term;
        ownAlerts = 0;
        // The start of -1 means from the current selection, which is why selStart is set first.
        const bool found = FindWindow::findNext(c.ignoreCase, c.wrap, true, -1);
        EXPECT_EQ(found, c.found >= 0) << c.text << " / " << c.term;
        if (found) {
            EXPECT_EQ(control->SelStart(), c.found) << c.text;
        }
        EXPECT_EQ(alerts(), c.alerts) << c.text << " / " << c.term;
    }
}

TEST_F(RealEditorFind, OneUndoAfterReplaceAllRestoresTextAndMarks) {
    const std::string text = "select a\nkeep\nselect b select c\nend";
    open(text);
    // Offsets count characters and not UTF-8 bytes, hence the conversion. With the caret at the
    // very end, replacing all three shows that Replace All starts from the top of the text.
    control->setSelStart(static_cast<int64_t>(utf8::toUtf32(text).size()));
    EXPECT_TRUE(markedLines().empty());
    FindWindow::shared().lastSearchTerm = "select";
    FindWindow::shared().lastReplaceTerm = "where";
    FindWindow::instance();
    FindWindow::replaceAll();
    EXPECT_EQ(control->Text(), "where a\nkeep\nwhere b where c\nend");
    EXPECT_EQ(FindWindow::instance().results()->text(), "3 Replaced");
    // One alert although all went well: it matches the last search of the loop below, which finds
    // nothing more.
    EXPECT_EQ(alerts(), 1);
    const std::vector<int64_t> marks = markedLines();
    // "where a\nkeep\n" is 13 characters, "where b " adds 8 and the last "where" 5, which makes
    // 26.
    EXPECT_EQ(control->CaretPos(), 26) << "right after the last insertion";
    EXPECT_FALSE(control->IgnoreRepaint());
    ASSERT_TRUE(control->CanUndo());
    control->Undo();
    EXPECT_EQ(control->Text(), text);
    EXPECT_FALSE(control->IsDirty());
    EXPECT_TRUE(markedLines().empty()) << "the marks go with the changes";
    control->Redo();
    EXPECT_EQ(control->Text(), "where a\nkeep\nwhere b where c\nend") << "and one Redo brings all back";
    EXPECT_EQ(markedLines(), marks);
}

// Replace All as its loop of searches runs it, on the control.
void replaceAllAsALoopOn(editor::CodeEditor& control) {
    FindWindow::Shared& s = FindWindow::shared();
    const int64_t group = editor::EditorGlobals::NewUndoEventID();
    FindWindow::addFindTerm();
    FindWindow::addReplaceTerm();
    control.setIgnoreRepaint(true);
    int64_t start = 0, count = 0;
    while (FindWindow::findNext(s.lastIgnoreCaseValue, false, false, start)) {
        control.private_replace(control.SelStart(), control.SelLength(), s.lastReplaceTerm, true, group, false, false);
        ++count;
        // Going on after the insertion keeps inserted text from being searched. With "a" to "ab"
        // on "aa", the first step gives "aba" with the caret at 2, the second "abab" with the
        // caret at 4, and the next search ends the loop. From the old offset it would match the
        // same "a" forever.
        start = control.CaretPos();
        ASSERT_LT(count, 10000);
    }
    control.setIgnoreRepaint(false);
    control.Redraw(false);
    if (count >= 1 && s.CurrentFindWindow) s.CurrentFindWindow->results()->setText(QString::number(count) + " Replaced");
}

TEST_F(RealEditorFind, ReplaceAllEqualsItsLoopOnRandomTexts) {
    std::mt19937 random(4711);
    // So few characters make matches frequent in short texts. The letter pairs exercise case
    // folding, the dot literal matching, and the line break the line marks.
    const std::u32string alphabet = U"aAb\u00e9\u00c9 .\n";
    auto pick = [&](size_t lo, size_t hi) {
        std::u32string s;
        const size_t n = std::uniform_int_distribution<size_t>(lo, hi)(random);
        for (size_t i = 0; i < n; ++i) s += alphabet[random() % alphabet.size()];
        return utf8::fromUtf32(s);
    };
    FindWindow::instance();
    for (int round = 0; round < 120; ++round) {
        const std::string text = pick(0, 30), term = pick(0, 3);
        std::string replacement = pick(0, 3);
        // Every fifth round the replacement begins with the term, so an implementation that
        // searched its own insertions would give a different text or never finish.
        if (round % 5 == 0) replacement = term + replacement;
        FindWindow::shared().lastIgnoreCaseValue = round % 2 == 1;
        FindWindow::shared().lastSearchTerm = term;
        FindWindow::shared().lastReplaceTerm = replacement;
        struct Outcome {
            std::string text;
            int64_t caret;
            int alerts;
            QString status;
            std::vector<int64_t> marks;
            std::string undone;
        };
        // Both variants start from a new control with the same text and terms. The status is
        // preset to "before" because a run without matches must leave it untouched, as the loop
        // does.
        auto run = [&](const std::function<void()>& replaceAll) {
            open(text);
            ownAlerts = 0;
            FindWindow::instance().results()->setText("before");
            replaceAll();
            // The results are taken before Undo, which changes the text, caret and marks.
            Outcome o{control->Text(), control->CaretPos(), alerts(), FindWindow::instance().results()->text(),
                      markedLines(), {}};
            if (control->CanUndo()) control->Undo();
            o.undone = control->Text();
            return o;
        };
        const Outcome expected = run([&] { replaceAllAsALoopOn(*control); });
        const Outcome got = run([] { FindWindow::replaceAll(); });
        const std::string what = "\"" + text + "\" \"" + term + "\" -> \"" + replacement + "\"";
        // A differing text ends the test at once, while the checks after it let the remaining
        // rounds run.
        ASSERT_EQ(got.text, expected.text) << what;
        EXPECT_EQ(got.caret, expected.caret) << what;
        EXPECT_EQ(got.alerts, expected.alerts) << what;
        EXPECT_EQ(got.status, expected.status) << what;
        EXPECT_EQ(got.marks, expected.marks) << what;
        EXPECT_EQ(got.undone, text) << what;
        EXPECT_EQ(expected.undone, text) << what;
    }
}

}  // namespace
}  // namespace vornic::app::test
