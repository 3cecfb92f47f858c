// The widget's input, offscreen: typing through QKeyEvents, the key
// translation, input-method commits, press-drag-release, the repeat timer
// while the pointer is held outside, the wheel, the clipboard, the
// contextual menu, synthetic drops, and the end of a QDrag run.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <string>
#include <vector>

#include "editor/qt/QtTimer.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"
#include "editor/widget/CodeEditorWidget.h"
#include "editor/widget/QtControlPlatform.h"
#include "editor/widget/QtInputSeams.h"

namespace vornic::editor {
namespace {

class WidgetInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorGlobals::resetForTests();
        installTimers();
        widget = std::make_unique<CodeEditorWidget>();
        widget->resize(400, 200);
        editor()->Event_Open();
        editor()->setTextFont("Monaco");  // the document window's
        editor()->setTextSize(13);
        editor()->setIgnoreRepaint(false);
        widget->show();
        widget->setFocus();
    }
    void TearDown() override {
        QtDragService::setExecForTests(nullptr);
        QtContextMenu::setExecForTests(nullptr);
        editor()->Event_Close();
        widget.reset();
        EditorGlobals::resetForTests();
    }

    // The timers of the control and the widget: Qt's, on the real loop.
    virtual void installTimers() { installQtTimers(); }

    CodeEditor* editor() const { return widget->editor().get(); }

    // A point in the left quarter of the character cell at offset (the
    // hit test takes the nearer side of a character), in the widget.
    QPoint pointAt(int64_t offset) const {
        double x0 = 0;
        double y = 0;
        editor()->XYAtCharPos(offset, x0, y);
        double x1 = x0;
        double y1 = y;
        if (offset < editor()->TextLength()) editor()->XYAtCharPos(offset + 1, x1, y1);
        if (y1 != y) x1 = x0;  // the last character of its line
        return QPoint(static_cast<int>(x0 + (x1 - x0) / 4), static_cast<int>(y - editor()->TextHeight() / 2));
    }

    void sendKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(widget.get(), &press);
    }

    void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(widget.get(), &event);
    }

    void sendWheel(QPoint angle) {
        const QPointF at(10, 10);
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget.get(), &event);
    }

    // A drop of data at offset, entering, moving and dropping.
    void sendDrop(QMimeData& data, int64_t offset) {
        const QPointF at = pointAt(offset);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &drop);
    }

    std::unique_ptr<CodeEditorWidget> widget;
};

// The same widget with its timers on a hand-cranked loop and its control's
// clock on that loop's: time passes only when the test moves it.
class WidgetInputByHandTest : public WidgetInputTest {
protected:
    void SetUp() override {
        WidgetInputTest::SetUp();
        // Sixty ticks a second, from ten seconds in (as a steady clock is
        // well past zero).
        widget->platform().setTicksForTests([this] { return 600 + loop.now() * 60 / 1000; });
    }
    void installTimers() override { loop.install(); }
    ManualEventLoop loop;
};

TEST_F(WidgetInputTest, TypingArrowsBackspaceDeleteAndReturnEditTheText) {
    QTest::keyClicks(widget.get(), "helo");
    QTest::keyClick(widget.get(), Qt::Key_Left);
    QTest::keyClick(widget.get(), Qt::Key_L);
    QTest::keyClick(widget.get(), Qt::Key_End);  // scrolls only
    QTest::keyClick(widget.get(), Qt::Key_Right);
    QTest::keyClick(widget.get(), Qt::Key_Return);
    QTest::keyClicks(widget.get(), "wrld");
    QTest::keyClick(widget.get(), Qt::Key_Left, Qt::ControlModifier);  // the line's start
    QTest::keyClick(widget.get(), Qt::Key_Delete);
    QTest::keyClick(widget.get(), Qt::Key_W);
    QTest::keyClick(widget.get(), Qt::Key_O);
    QTest::keyClick(widget.get(), Qt::Key_Backspace);
    EXPECT_EQ(editor()->Text(), "hello\nwrld");
    EXPECT_EQ(editor()->CaretPos(), 7);
}

TEST_F(WidgetInputTest, CtrlAndAltKeysAreNoTextButAltGrCharactersAreAndDeadKeysAreConsumed) {
    sendKey(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    sendKey(Qt::Key_B, Qt::AltModifier, QStringLiteral("b"));
    EXPECT_EQ(editor()->Text(), "");
    sendKey(Qt::Key_E, Qt::GroupSwitchModifier, QString::fromUtf8("\xE2\x82\xAC"));  // AltGr+E
    EXPECT_EQ(editor()->Text(), "\xE2\x82\xAC");
    QKeyEvent dead(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, QString());
    QApplication::sendEvent(widget.get(), &dead);
    EXPECT_TRUE(dead.isAccepted());
    EXPECT_EQ(editor()->Text(), "\xE2\x82\xAC");
}

TEST_F(WidgetInputTest, AnInputMethodCommitIsTypedText) {
    EXPECT_TRUE(widget->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(widget->inputMethodQuery(Qt::ImEnabled).toBool());
    QInputMethodEvent preedit(QStringLiteral("ka"), {});
    QApplication::sendEvent(widget.get(), &preedit);
    EXPECT_EQ(editor()->Text(), "");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
    QApplication::sendEvent(widget.get(), &commit);
    EXPECT_EQ(editor()->Text(), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(editor()->CaretPos(), 2);
    // The input method's window goes to the caret.
    const QRect caret = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_GT(caret.x(), pointAt(0).x() - 2);
    EXPECT_GT(caret.height(), 0);
}

TEST_F(WidgetInputTest, AnInputMethodReplacesTheTextItNamesAroundTheCaret) {
    editor()->setText("x\n\xF0\x9F\x98\x80" "ab");  // an emoji: two UTF-16 units, one character
    editor()->setSelStart(5);                      // after "ab" on line 1
    EXPECT_EQ(widget->inputMethodQuery(Qt::ImSurroundingText).toString(), QString::fromUtf8("\xF0\x9F\x98\x80" "ab"));
    EXPECT_EQ(widget->inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);
    QInputMethodEvent event;
    event.setCommitString(QStringLiteral("Z"), -2, 2);  // "ab"
    QApplication::sendEvent(widget.get(), &event);
    EXPECT_EQ(editor()->Text(), "x\n\xF0\x9F\x98\x80Z");
    QInputMethodEvent removal;
    removal.setCommitString(QString(), -1, 1);
    QApplication::sendEvent(widget.get(), &removal);
    EXPECT_EQ(editor()->Text(), "x\n\xF0\x9F\x98\x80");
    // The emoji's two units are one character of the editor.
    QInputMethodEvent emoji;
    emoji.setCommitString(QStringLiteral("E"), -2, 2);
    QApplication::sendEvent(widget.get(), &emoji);
    EXPECT_EQ(editor()->Text(), "x\nE");
    EXPECT_EQ(editor()->CaretPos(), 3);
}

TEST_F(WidgetInputTest, PressDragReleaseSelectsAndADoubleClickEventIsAPlainPress) {
    editor()->setText("alpha beta gamma");
    sendMouse(QEvent::MouseButtonPress, pointAt(2), Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, pointAt(8), Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, pointAt(8), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(editor()->SelStart(), 2);
    EXPECT_EQ(editor()->SelLength(), 6);
    // Qt's own double-click event places the caret like any press; the
    // control counts the releases itself.
    sendMouse(QEvent::MouseButtonPress, pointAt(12), Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, pointAt(12), Qt::LeftButton, Qt::NoButton);
    sendMouse(QEvent::MouseButtonDblClick, pointAt(12), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(editor()->SelStart(), 12);
    sendMouse(QEvent::MouseButtonRelease, pointAt(12), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(editor()->SelStart(), 11);
    EXPECT_EQ(editor()->SelLength(), 5);
}

TEST_F(WidgetInputTest, ARightPressLeavesTheCaretAndOpensTheContextualMenu) {
    editor()->setText("abc def");
    editor()->setSelStart(4);
    editor()->setSelLength(3);
    QStringList shown;
    QtContextMenu::setExecForTests([&](QMenu& menu) {
        for (QAction* a : menu.actions()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
        for (QAction* a : menu.actions()) {
            if (a->objectName() == "EditCopy") a->trigger();
        }
    });
    sendMouse(QEvent::MouseButtonPress, pointAt(1), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(editor()->SelStart(), 4);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pointAt(1), widget->mapToGlobal(pointAt(1)));
    QApplication::sendEvent(widget.get(), &menuEvent);
    EXPECT_EQ(shown, (QStringList{"Cu&t", "&Copy", "&Paste", "&Delete", "-", "Select &All"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "def");
}

TEST_F(WidgetInputTest, TheMenuKeyOpensTheContextualMenuAndCtrlClickIsAPlainClick) {
    editor()->setText("abc def");
    int shown = 0;
    QtContextMenu::setExecForTests([&](QMenu&) { ++shown; });
    QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier, QString());
    QApplication::sendEvent(widget.get(), &menuKey);
    EXPECT_EQ(shown, 1);
    sendMouse(QEvent::MouseButtonPress, pointAt(5), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    sendMouse(QEvent::MouseButtonRelease, pointAt(5), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(editor()->CaretPos(), 5);
    EXPECT_EQ(editor()->Text(), "abc def");
}

TEST_F(WidgetInputByHandTest, HeldOutsideTheWidgetTheDragGoesOnScrolling) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line\n";
    editor()->setText(text);
    sendMouse(QEvent::MouseButtonPress, pointAt(0), Qt::LeftButton, Qt::LeftButton);
    const QPoint below(20, widget->height() + 30);
    sendMouse(QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    const int64_t afterMove = editor()->ScrollPosition();
    // No further event comes from the pointer: as time passes, the repeat
    // timer keeps extending and scrolling.
    loop.turn();
    EXPECT_EQ(editor()->ScrollPosition(), afterMove) << "no time, no repeat";
    loop.advance(1000);
    EXPECT_GT(editor()->ScrollPosition(), afterMove + 2);
    sendMouse(QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    const int64_t atRelease = editor()->ScrollPosition();
    loop.advance(60'000);
    EXPECT_EQ(editor()->ScrollPosition(), atRelease) << "the release ends the repeats";
    EXPECT_EQ(editor()->SelStart(), 0);
    EXPECT_GT(editor()->SelLength(), 0);
}

// One notch (120 units) scrolls as many lines as the desktop scrolls per
// notch; a touchpad's partial deltas add up, a line for every 120 / lines
// units. Turning the wheel away from the user scrolls up.
TEST_F(WidgetInputTest, AWheelNotchScrollsTheDesktopsLinesPerNotch) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line\n";
    editor()->setText(text);
    struct Turn {
        int angle;
        int64_t position;  // ScrollPosition afterwards
    };
    struct Case {
        int linesPerNotch;
        std::vector<Turn> turns;
    } cases[] = {
        {3, {{-120, 3}, {-20, 3}, {-20, 4}, {-60, 5}, {-60, 7}, {240, 1}}},
        {1, {{-120, 1}, {-60, 1}, {-60, 2}, {240, 0}}},
        {5, {{-120, 5}, {-24, 6}, {-360, 21}, {240, 11}}},
    };
    const int desktop = QApplication::wheelScrollLines();
    for (const Case& c : cases) {
        QApplication::setWheelScrollLines(c.linesPerNotch);
        editor()->setScrollPosition(0);
        for (const Turn& t : c.turns) {
            sendWheel(QPoint(0, t.angle));
            EXPECT_EQ(editor()->ScrollPosition(), t.position) << c.linesPerNotch << " lines a notch, turn " << t.angle;
        }
    }
    QApplication::setWheelScrollLines(desktop);
}

// Sideways a step is 5 px, and a notch as many steps as a notch scrolls
// lines.
TEST_F(WidgetInputTest, ASidewaysNotchScrollsAsManySteps) {
    editor()->setText(std::string(300, 'x') + "\nshort");
    const int desktop = QApplication::wheelScrollLines();
    QApplication::setWheelScrollLines(3);
    sendWheel(QPoint(-120, 0));
    EXPECT_EQ(editor()->ScrollPositionX(), 15);
    sendWheel(QPoint(60, 0));
    EXPECT_EQ(editor()->ScrollPositionX(), 10);
    sendWheel(QPoint(60, 0));
    EXPECT_EQ(editor()->ScrollPositionX(), 0);
    QApplication::setWheelScrollLines(desktop);
}

TEST_F(WidgetInputTest, ClipboardRoundTripThroughQClipboard) {
    editor()->setText(std::string("ab\x01" "cd"));
    editor()->setSelStart(1);
    editor()->setSelLength(3);
    EXPECT_TRUE(widget->handleMenuCommand("EditCopy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("b\0c", 3));
    editor()->setSelStart(5);
    EXPECT_TRUE(widget->handleMenuCommand("EditPaste"));
    EXPECT_EQ(editor()->Text(), std::string("ab\x01" "cdb\x01" "c"));
    // Enabling reaches the Edit items.
    editor()->setSelLength(0);
    widget->enableMenuItems();
    EXPECT_FALSE(QtEditMenuItems::item("EditCopy")->isEnabled());
    EXPECT_TRUE(QtEditMenuItems::item("EditPaste")->isEnabled());
    EXPECT_FALSE(widget->handleMenuCommand("FileSave"));
}

TEST_F(WidgetInputTest, AForeignDropInsertsAndSelectsItsText) {
    editor()->setText("abcdef");
    QMimeData data;
    data.setText("XY");
    sendDrop(data, 3);
    EXPECT_EQ(editor()->Text(), "abcXYdef");
    EXPECT_EQ(editor()->SelStart(), 3);
    EXPECT_EQ(editor()->SelLength(), 2);
    // Raw "objectID" data alone is accepted and inserts nothing.
    QMimeData raw;
    raw.setData(kObjectIDMimeType, QByteArray("id"));
    sendDrop(raw, 1);
    EXPECT_EQ(editor()->Text(), "abcXYdef");
}

TEST_F(WidgetInputTest, AnOwnDragMovesTheTextAndItsStateEndsWithTheDragRun) {
    editor()->setText("abcdef");
    editor()->setSelStart(0);
    editor()->setSelLength(2);
    QString dragged;
    bool hadObjectID = false;
    QtDragService::setExecForTests([&](QDrag& drag) {
        dragged = drag.mimeData()->text();
        hadObjectID = drag.mimeData()->hasFormat(kObjectIDMimeType);
        // The drop lands in the same widget while the run lasts.
        const QPointF at = pointAt(5);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &move);
        QDropEvent drop(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(widget.get(), &drop);
        return Qt::MoveAction;
    });
    sendMouse(QEvent::MouseButtonPress, pointAt(1), Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, pointAt(1) + QPoint(12, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dragged, "ab");
    EXPECT_TRUE(hadObjectID);
    EXPECT_EQ(editor()->Text(), "cdeabf");
    // No release reaches the widget after a drag; a later foreign drop must
    // not count as part of the old one.
    QMimeData data;
    data.setText("Z");
    sendDrop(data, 0);
    EXPECT_EQ(editor()->Text(), "Zcdeabf");
}

}  // namespace
}  // namespace vornic::editor
