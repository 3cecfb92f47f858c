// The real find window, offscreen: its first opening, Return and Enter as
// Next in both fields and in the window, closing and reopening (terms,
// options, lists and position return; the status does not), one window at
// a time, and File > Close (Ctrl+W) with it in front.
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "../../base/HangCeiling.h"
#include "FindFixture.h"
#include "app/services/CommandWindow.h"
#include "app/services/MenuBar1.h"
#include "app/services/MenuDispatch.h"

namespace vornic::app::test {
namespace {

// A document window as far as File > Close goes.
class OtherWindow : public QWidget, public CommandWindow {
public:
    OtherWindow() {
        // The handler counts its calls and closes nothing, so a test can tell whether File > Close
        // reached this window and how often.
        menuHandlers().add("FileClose", [this] {
            ++closes;
            return true;
        });
        joinWindowList();
    }
    QWidget* widget() override { return this; }
    QString Title() const override { return "doc.vnx"; }
    int closes = 0;
};

using FindWindowTest = FindFixture;

TEST_F(FindWindowTest, FirstOpening) {
    FindWindow& w = FindWindow::instance();
    EXPECT_EQ(&w, &FindWindow::instance()) << "one find window at a time";
    EXPECT_EQ(S().CurrentFindWindow, &w);
    EXPECT_EQ(w.windowTitle(), "Find");
    EXPECT_EQ(w.size(), QSize(527, 154));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";
    EXPECT_FALSE(w.isModal());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w.txtToFind()->currentText(), "");
    EXPECT_EQ(w.txtToFind()->count(), 0);
    EXPECT_EQ(w.txtToReplace()->count(), 0);
    // Qt gives an editable combo box a completer by default, which would finish typed text from
    // earlier entries and so change the search term.
    EXPECT_EQ(w.txtToFind()->completer(), nullptr);
    // Under Qt's default policy, Return would append the field's text to the list by itself.
    EXPECT_EQ(w.txtToFind()->insertPolicy(), QComboBox::NoInsert);
    EXPECT_TRUE(w.ignoreCase()->isChecked());
    EXPECT_TRUE(w.wrapAround()->isChecked());
    EXPECT_EQ(w.results()->text(), "");
    // Qt reads a single & in button text as a shortcut mark, so the doubled one shows as one
    // ampersand.
    EXPECT_EQ(w.btnReplaceAndFind()->text(), "Replace && Find");
    EXPECT_TRUE(w.btnNext()->isDefault());
}

TEST_F(FindWindowTest, ReturnAndEnterPressNextEverywhere) {
    // Seven x characters at the even offsets 0 to 12 meet eight key presses, four targets with two
    // keys each, so the last search has to wrap.
    StandInEditor& e = focus(U"x x x x x x x");
    FindWindow& w = FindWindow::instance();
    QSignalSpy next(w.btnNext(), &QPushButton::clicked);
    w.txtToFind()->setEditText("x");
    int expected = 0;
    for (QWidget* target : {static_cast<QWidget*>(w.txtToFind()->lineEdit()),
                            static_cast<QWidget*>(w.txtToReplace()->lineEdit()), static_cast<QWidget*>(w.wrapAround()),
                            static_cast<QWidget*>(&w)}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            // Enter on the number pad carries KeypadModifier, while the main Return key carries
            // none.
            QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            ++expected;
            EXPECT_EQ(next.count(), expected) << target->objectName().toStdString() << " key " << key;
        }
    }
    EXPECT_EQ(e.finds, expected);
    // With eight presses this is 2 * (7 % 7) = 0: the seventh selected the x at 12, and the eighth
    // wrapped to the first.
    EXPECT_EQ(e.selStart, 2 * ((expected - 1) % 7)) << "each Next found the next x";
    EXPECT_EQ(e.utf8(), "x x x x x x x") << "Return in Replace With does not replace";
    EXPECT_EQ(w.txtToFind()->count(), 1) << "Return adds no row of its own";
    QTest::keyClicks(w.txtToReplace()->lineEdit(), "ab");
    EXPECT_EQ(S().lastReplaceTerm, "ab") << "other keys type as usual";
    EXPECT_EQ(next.count(), expected);
}

TEST_F(FindWindowTest, CloseAndReopenRestoresTermsOptionsListsAndPlace) {
    focus(U"red green blue");
    {
        FindWindow& w = FindWindow::instance();
        w.txtToFind()->setEditText("green");
        w.txtToReplace()->setEditText("GREEN");
        // Terms enter the lists when an operation uses them, as "green" and "blue" do here. "typed
        // only" is never searched for, so the find list stays at two rows.
        FindWindow::findNext();
        FindWindow::replace();
        w.txtToFind()->setEditText("blue");
        FindWindow::findNext();
        w.txtToFind()->setEditText("typed only");
        w.ignoreCase()->setChecked(false);
        w.wrapAround()->setChecked(false);
        w.move(140, 90);
        ASSERT_EQ(w.txtToFind()->count(), 2);
        EXPECT_EQ(w.txtToFind()->currentText(), "typed only") << "recording keeps the field's text";
        w.close();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(S().CurrentFindWindow, nullptr);
    EXPECT_EQ(S().lastSearchTerm, "typed only");
    FindWindow& w = FindWindow::instance();
    EXPECT_EQ(w.txtToFind()->currentText(), "typed only");
    EXPECT_EQ(w.txtToReplace()->currentText(), "GREEN");
    ASSERT_EQ(w.txtToFind()->count(), 2) << "a typed term is not recorded";
    EXPECT_EQ(w.txtToFind()->itemText(0), "green");
    EXPECT_EQ(w.txtToFind()->itemText(1), "blue");
    ASSERT_EQ(w.txtToReplace()->count(), 1);
    EXPECT_EQ(w.txtToReplace()->itemText(0), "GREEN");
    EXPECT_FALSE(w.ignoreCase()->isChecked());
    EXPECT_FALSE(w.wrapAround()->isChecked());
    EXPECT_EQ(w.results()->text(), "");
    // Wayland gives clients no way to place their own top-level windows, so the position is
    // checked on other platforms only.
    if (QGuiApplication::platformName() != "wayland") {
        EXPECT_EQ(w.pos(), QPoint(140, 90));
    }
}

TEST_F(FindWindowTest, ANegativeEdgeIsNotRestoredOnItsAxis) {
    // Each axis is judged alone: the negative left must not keep the top of 77 from being
    // restored.
    S().lastLeft = -20;
    S().lastTop = 77;
    FindWindow& w = FindWindow::instance();
    const int placedX = w.x();
    EXPECT_EQ(w.y(), 77);
    EXPECT_EQ(w.x(), placedX);
    w.close();
    // Set after close(), so nothing that closing stores can overwrite them before the next
    // opening. Now the top is negative and the left is 0, the lowest value that is restored.
    S().lastLeft = 0;
    S().lastTop = -1;
    EXPECT_EQ(FindWindow::instance().x(), 0) << "0 is a position";
}

TEST_F(FindWindowTest, CtrlWWithTheFindWindowInFrontClosesOnlyIt) {
    OtherWindow doc;
    doc.show();
    FindWindow& w = FindWindow::instance();  // in front of doc
    ASSERT_EQ(MenuDispatch::instance().window(0), &w);
    w.activateWindow();
    // Activation is asynchronous, so the key press has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, testsupport::kHangCeilingMs));
    QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(S().CurrentFindWindow, nullptr) << "the find window closed";
    EXPECT_EQ(doc.closes, 0) << "the document window saw nothing";
    EXPECT_EQ(MenuDispatch::instance().window(0), &doc);
    // This shows that the handler was reachable, so the zero above means the command stopped at
    // the find window and not that nothing was listening.
    MenuDispatch::instance().choose("FileClose", 0);
    EXPECT_EQ(doc.closes, 1) << "with the document in front it reaches the document";
}

}  // namespace
}  // namespace vornic::app::test
