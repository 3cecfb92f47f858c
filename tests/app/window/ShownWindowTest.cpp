// The document window on screen: the caret line's band as painted, edits
// and undo as the control reports them, keys and shortcuts typed into the
// window, Tab completion, the focus after a run, the info bar's symbol
// events.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include "../WaitFor.h"
#include "WindowTestSupport.h"
#include "app/run/ResultView.h"
#include "editor/widget/InfoBar.h"

namespace vornic::app::testing {
namespace {

class ShownWindow : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        w = new DemoWindow();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kHangCeilingMs));
        ASSERT_TRUE(focusTimerDone(*w));
        spin();
    }
    void TearDown() override { closeAllWindows(); }
    editor::CodeEditor& e() { return w->TestField(); }
    // The field as painted after the redraw timer's refresh: the timer,
    // armed through a queued call, has fired once it is no longer active.
    QImage painted() {
        spin();
        EXPECT_TRUE(waitFor([&] { return !w->Redrawtimer()->isActive(); }));
        spin();
        return w->TestFieldWidget()->grab().toImage();
    }
    DemoWindow* w = nullptr;
};

// The rows of column x in image, as RGB values.
std::vector<QRgb> column(const QImage& image, int x) {
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y) out.push_back(image.pixel(x, y) & 0xFFFFFF);
    return out;
}

// The first and last row of the band between two rule rows in a column,
// or {-1, -1}.
std::pair<int, int> band(const std::vector<QRgb>& rows) {
    int first = -1, last = -1;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        if (rows[y] == 0xCCCCCC) {
            if (first < 0) first = y;
            last = y;
        }
    }
    return {first, last};
}

TEST_F(ShownWindow, TheCaretLinesBandIsPaintedAndFollowsTheCaret) {
    e().setText("a\nb\nc\nd");
    select(*w, 2, 0);  // line 1
    QImage image = painted();
    const int x = image.width() - 20;  // right of every character
    auto rows = column(image, x);
    auto [top, bottom] = band(rows);
    ASSERT_GE(top, 1);
    ASSERT_GT(bottom, top + 2);
    for (int y = top + 1; y < bottom; ++y) EXPECT_EQ(rows[y], 0xFFFEE4u) << y;
    EXPECT_EQ(rows[top - 1], 0xFFFFFFu);     // line 0 above it: plain background
    EXPECT_EQ(rows[bottom + 1], 0xFFFFFFu);  // line 2 below it
    const int height = bottom - top + 1;
    // The caret two lines further down moves the band by two of its heights.
    select(*w, 6, 0);  // line 3
    auto [top3, bottom3] = band(column(painted(), x));
    EXPECT_EQ(top3, top + 2 * height);
    EXPECT_EQ(bottom3, bottom + 2 * height);
}

TEST_F(ShownWindow, EditsUndoAndTheInfoBarFollowTheControl) {
    e().setText("select x\nprint");
    EXPECT_FALSE(w->isWindowModified());  // a whole-text assignment is clean
    select(*w, 10, 3);                    // "rin"
    EXPECT_EQ(w->fieldInfo()->TextSelectionInfo(), "2:1 (3)");
    select(*w, 9, 0);
    e().setSelText("// ");
    EXPECT_EQ(e().Text(), "select x\n// print");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(enabled("EditUndo"));
    EXPECT_TRUE(enabled("ProgramRun"));
    MenuDispatch::instance().choose("EditUndo", 0);
    EXPECT_EQ(e().Text(), "select x\nprint");
    EXPECT_FALSE(w->isWindowModified());  // back at the clean state
    EXPECT_FALSE(enabled("EditUndo"));
    EXPECT_TRUE(enabled("EditRedo"));
    // The gutter's click near its edge sets a bookmark on the control.
    e().SelectLine(1, false);
    w->TestField_GutterClicked(1, 4, 3);
    EXPECT_TRUE(e().LineHasBookmark(1));
    EXPECT_EQ(w->bookmarkIndexes, std::vector<int64_t>{1});
}

TEST_F(ShownWindow, KeysTypedIntoTheWindowReachTheText) {
    w->TestFieldWidget()->setFocus();
    QTest::keyClicks(w->TestFieldWidget(), "print");
    EXPECT_EQ(e().Text(), "print");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_EQ(w->fieldInfo()->TextSelectionInfo(), "1:5");
    EXPECT_TRUE(enabled("ProgramRun"));
    EXPECT_TRUE(enabled("EditUndo"));
}

// A run disables the editor from start to end; Qt moves the focus away
// meanwhile, and keys typed after the run must reach the editor again,
// unless the user put the focus somewhere else during the run.
TEST_F(ShownWindow, TheFocusComesBackToTheEditorAfterARun) {
    QWidget* field = w->TestFieldWidget();
    field->setFocus();
    ASSERT_TRUE(waitFor([&] { return w->focusWidget() == field; }));
    w->SetEditorEnabled(false);
    EXPECT_NE(w->focusWidget(), field);
    w->SetEditorEnabled(true);
    EXPECT_EQ(w->focusWidget(), field);
    QTest::keyClicks(field, "ok");
    EXPECT_EQ(e().Text(), "ok");

    // Run from the result page: the focus stays with the page (the engine
    // may hand it on to a widget of its own, so only "not the editor" is
    // checked).
    w->Notebook()->setFocus();
    ASSERT_TRUE(waitFor([&] { return w->focusWidget() != nullptr && w->focusWidget() != field; }));
    w->SetEditorEnabled(false);
    w->SetEditorEnabled(true);
    EXPECT_NE(w->focusWidget(), field);
}

TEST_F(ShownWindow, TheInfoBarsSymbolEventsReachTheWindow) {
    e().setText("select x\nprogram report\n  print\nend program");
    ASSERT_TRUE(waitFor([&] { return e().SymbolCount() != 0; })) << "the highlighter finds it";
    editor::EditorInfoBar* bar = w->fieldInfo();
    ASSERT_TRUE(bar->GetSymbols);
    const std::vector<editor::DocumentSymbol> symbols = bar->GetSymbols();
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].Type, "Program");
    bar->SymbolSelected(symbols[0]);
    EXPECT_EQ(e().SelText(), "program report");  // its line, selected
    // The caret moving onto the declaration's line from another line
    // refreshes the bar's symbol.
    select(*w, 0, 0);
    w->TestField_HighlightingComplete();  // symbols known: the bar keeps what it has
    select(*w, 12, 0);
    ASSERT_TRUE(bar->currentSymbol());
    EXPECT_EQ(bar->currentSymbol()->Type, "Program");
}

TEST_F(ShownWindow, EditShortcutsActOnceOnTheFocusedEditor) {
    // Shortcuts reach the menu's items only in the active window.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, kHangCeilingMs));
    QWidget* field = w->TestFieldWidget();
    field->setFocus();
    // A person's keys come event-loop turns apart: the enabling pass that
    // a selection change asks for has run before the next key.
    auto key = [field](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(field, k, m);
        spin();
    };
    QTest::keyClicks(field, "ab");
    spin();
    key(Qt::Key_A, Qt::ControlModifier);  // Select All
    EXPECT_EQ(e().SelLength(), 2);
    QGuiApplication::clipboard()->clear();
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ab");
    key(Qt::Key_Right);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e().Text(), "abab");  // pasted once
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e().Text(), "ab");
}

TEST_F(ShownWindow, TabCompletesAWordFromTheWindowsTrie) {
    QWidget* field = w->TestFieldWidget();
    field->setFocus();
    QTest::keyClicks(field, "transa");
    spin();
    QTest::keyClick(field, Qt::Key_Tab);
    spin();
    EXPECT_EQ(e().Text(), "transaction");
    // A word no keyword begins with: nothing is completed (with the whole
    // text kept indented the editor leaves Tab to the platform).
    QTest::keyClicks(field, " zq");
    spin();
    QTest::keyClick(field, Qt::Key_Tab);
    spin();
    EXPECT_EQ(e().Text(), "transaction zq");
}

}  // namespace
}  // namespace vornic::app::testing
