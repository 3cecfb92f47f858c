// The window with the program's editor (the editor control on its widget):
// the caret line's band as painted, Comment and Uncomment in CR, LF and
// CR+LF documents, saving the control's text, keys typed into the window.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "../WaitFor.h"
#include "WindowTestSupport.h"
#include "app/run/ResultView.h"
#include "editor/widget/InfoBar.h"

namespace vornic::app::testing {
namespace {

class RealEditor : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        w = new DemoWindow();
        w->show();
        spin(50);
    }
    void TearDown() override { closeAllWindows(); }
    editor::CodeEditor& e() { return w->TestField(); }
    // The field as painted after the redraw timer's refresh.
    QImage painted() {
        spin(150);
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

TEST_F(RealEditor, TheCaretLinesBandIsPaintedAndFollowsTheCaret) {
    e().setText("a\nb\nc\nd");
    select(*w, 2, 0);  // line 1
    QImage image = painted();
    const int x = image.width() - 20;  // right of every character
    auto rows = column(image, x);
    auto [top, bottom] = band(rows);
    ASSERT_GE(top, 1);
    ASSERT_GT(bottom, top + 2);
    for (int y = top + 1; y < bottom; ++y) EXPECT_EQ(rows[y], 0xFFFEE4u) << y;
    EXPECT_EQ(rows[top - 1], 0xFFFFFFu);      // line 0 above it: plain background
    EXPECT_EQ(rows[bottom + 1], 0xFFFFFFu);   // line 2 below it
    const int height = bottom - top + 1;
    // The caret two lines further down moves the band by two of its heights.
    select(*w, 6, 0);  // line 3
    auto [top3, bottom3] = band(column(painted(), x));
    EXPECT_EQ(top3, top + 2 * height);
    EXPECT_EQ(bottom3, bottom + 2 * height);
}

TEST_F(RealEditor, CommentAndUncommentInEveryLineEnding) {
    struct Case {
        const char* text;
        int64_t start, length;
        const char* commented;
    } cases[] = {
        {"a\rb\rc", 0, 3, "// a\r// b\rc"},
        {"a\nb\nc", 0, 3, "// a\n// b\nc"},
        {"a\r\nb\r\nc", 0, 4, "// a\r\n// b\r\nc"},
        {"a\nb\nc", 0, 4, "// a\n// b\n// c"},
    };
    for (const Case& c : cases) {
        e().setText(c.text);
        select(*w, c.start, c.length);
        w->_ProgramComment_Action();
        EXPECT_EQ(e().Text(), c.commented) << c.text;
        EXPECT_EQ(e().SelLength(), 0);
        EXPECT_TRUE(w->isWindowModified());
        select(*w, 0, e().TextLength());
        w->_ProgramUncomment_Action();
        EXPECT_EQ(e().Text(), c.text) << c.text;
        e().Undo();
        EXPECT_EQ(e().Text(), c.commented) << "one undo step each";
    }
}

TEST_F(RealEditor, SaveWritesTheControlsTextAndCleansTheWindow) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vornic-realsave-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    e().setText("relation a\rinsert 1");
    select(*w, e().TextLength(), 0);
    e().setSelText("\rprint");
    EXPECT_TRUE(w->isWindowModified());
    fakes().dialogs->saveAnswers.push_back(QString::fromStdString((dir / "s.vnx").string()));
    EXPECT_FALSE(w->_FileSave_Action());
    std::ifstream in(dir / "s.vnx", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "relation a\rinsert 1\rprint");
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_FALSE(e().CanUndo());
    EXPECT_EQ(w->Title(), "s.vnx");
    fs::remove_all(dir);
}

TEST_F(RealEditor, EditsUndoAndTheInfoBarFollowTheControl) {
    e().setText("select x\nprint");
    EXPECT_FALSE(w->isWindowModified());  // a whole-text assignment is clean
    select(*w, 10, 3);  // "rin"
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

TEST_F(RealEditor, KeysTypedIntoTheWindowReachTheText) {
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
TEST_F(RealEditor, TheFocusComesBackToTheEditorAfterARun) {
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

TEST_F(RealEditor, TheInfoBarsSymbolEventsReachTheWindow) {
    e().setText("select x\nprogram report\n  print\nend program");
    for (int i = 0; i < 100 && e().SymbolCount() == 0; ++i) spin(10);  // the highlighter finds it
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

TEST_F(RealEditor, EditShortcutsActOnceOnTheFocusedEditor) {
    // Shortcuts reach the menu's items only in the active window.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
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

TEST_F(RealEditor, TabCompletesAWordFromTheWindowsTrie) {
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
