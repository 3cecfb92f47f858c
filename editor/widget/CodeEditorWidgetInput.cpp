// The widget's input: keys (translated to the control's key text), input
// method commits, mouse presses, drags, releases, moves and the wheel, the
// contextual menu, drops, and the Edit commands by name. Each handler sets
// the event's modifier keys for the control's keyboard seam and calls the
// control; Qt's double click is a plain press (the control counts clicks
// itself), and while a button is held outside the widget a repeat timer
// replays the last position so dragging keeps scrolling.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "editor/support/EditorGlobals.h"
#include "editor/support/Timer.h"
#include "editor/widget/CodeEditorWidget.h"
#include "editor/widget/QtControlPlatform.h"
#include "editor/widget/QtInputSeams.h"

namespace vornic::editor {

namespace {

// Replays of the last drag position while the pointer is held outside.
constexpr int kDragRepeatMs = 30;
// One wheel notch in angle units (eighths of a degree).
constexpr int kWheelNotch = 120;

int64_t xOf(const QPointF& p) { return static_cast<int64_t>(std::floor(p.x())); }
int64_t yOf(const QPointF& p) { return static_cast<int64_t>(std::floor(p.y())); }

// The control of the widget a drag comes from, when it is an editor: the
// drop event's source, or the widget whose drag run is under way.
const CodeEditor* editorOf(QObject* source) {
    if (!source) source = QtDragService::activeSource();
    if (auto* widget = dynamic_cast<CodeEditorWidget*>(source)) return widget->editor().get();
    return nullptr;
}

}  // namespace

void CodeEditorWidget::setUpInput() {
    mKeyboard = std::make_shared<QtKeyboardState>();
    mPointer = std::make_shared<QtPointerService>(this);
    InputSeams seams;
    seams.keyboard = mKeyboard;
    seams.clipboard = std::make_shared<QtClipboard>();
    seams.drag = std::make_shared<QtDragService>(this);
    seams.editMenu = std::make_shared<QtEditMenuItems>();
    seams.pointer = mPointer;
    mEditor->setInputSeams(std::move(seams));
}

bool CodeEditorWidget::handleMenuCommand(const QString& name) {
    bool handled = false;
    guarded([&] { handled = mEditor->MenuCommand(name.toStdString()); });
    return handled;
}

void CodeEditorWidget::enableMenuItems() {
    guarded([&] { mEditor->Event_EnableMenuItems(); });
}

// ---- Keys and input methods ----

void CodeEditorWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The Menu key opens the contextual menu at the caret, here, so the
        // menu comes once on every road a key takes into the widget.
        const QRect caret = inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, caret.bottomLeft(), mapToGlobal(caret.bottomLeft()),
                               event->modifiers());
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    const KeyTranslation key = translateKey(*event);
    switch (key.kind) {
        case KeyTranslation::Kind::Consumed:
            event->accept();
            return;
        case KeyTranslation::Kind::Ignored:
            QWidget::keyPressEvent(event);
            return;
        case KeyTranslation::Kind::Text:
            break;
    }
    bool handled = true;
    guarded([&] {
        QtKeyboardState::EventScope scope(*mKeyboard, event->modifiers());
        handled = mEditor->Event_KeyDown(key.text);
    });
    // A control that keeps Tab keeps it also when it leaves it unhandled:
    // passed on, the window would take it as a step to the next control.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    event->setAccepted(handled || (tab && mPlatform->acceptsTabs()));
}

namespace {

// The caret line's text without its line end, and the caret's column in it.
QString caretLineText(CodeEditor& e, int64_t& column) {
    const int64_t line = e.CaretLine();
    const int64_t start = e.LineOffset(line);
    column = e.CaretPos() - start;
    QString text = QString::fromStdString(e.GetLine(line));
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
    return text;
}

// UTF-16 units of the first count characters (code points) of text.
qsizetype unitsOf(const QString& text, int64_t count) {
    qsizetype units = 0;
    for (int64_t i = 0; i < count && units < text.size(); ++i) {
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    }
    return units;
}

// Characters (code points) in the first units UTF-16 units of text.
int64_t codePointsIn(const QString& text, qsizetype units) {
    return static_cast<int64_t>(text.left(units).toUcs4().size());
}

}  // namespace

void CodeEditorWidget::inputMethodEvent(QInputMethodEvent* event) {
    // A commit is typed text, replacing first the text around the caret
    // that the input method names (in UTF-16 units of the caret's line);
    // the preedit text is left to the input method's own window.
    const QString commit = event->commitString();
    const int replaceFrom = event->replacementStart();
    const int replaceLength = event->replacementLength();
    if (!commit.isEmpty() || replaceLength > 0) {
        guarded([&] {
            QtKeyboardState::EventScope scope(*mKeyboard, Qt::NoModifier);
            if (replaceLength > 0) {
                int64_t column = 0;
                const QString line = caretLineText(*mEditor, column);
                const qsizetype caretUnits = unitsOf(line, column);
                const qsizetype from = std::clamp<qsizetype>(caretUnits + replaceFrom, 0, line.size());
                const qsizetype to = std::clamp<qsizetype>(from + replaceLength, from, line.size());
                const int64_t lineStart = mEditor->CaretPos() - column;
                mEditor->setSelStart(lineStart + codePointsIn(line, from));
                mEditor->setSelLength(codePointsIn(line, to) - codePointsIn(line, from));
                if (commit.isEmpty() && mEditor->SelLength() > 0) mEditor->Event_KeyDown("\x7f");
            }
            if (!commit.isEmpty()) mEditor->Event_KeyDown(commit.toStdString());
        });
    }
    event->accept();
}

QVariant CodeEditorWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
        case Qt::ImCursorRectangle: {
            double x = 0;
            double y = 0;
            double height = 0;
            guarded([&] {
                mEditor->XYAtCharPos(mEditor->CaretPos(), x, y);
                height = mEditor->TextHeight();
            });
            // y is the bottom of the caret's row.
            return QRect(static_cast<int>(x), static_cast<int>(y - height), 1, static_cast<int>(height));
        }
        case Qt::ImSurroundingText:
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition: {
            // The caret's line, positions in its UTF-16 units.
            QString line;
            qsizetype caretUnits = 0;
            guarded([&] {
                int64_t column = 0;
                line = caretLineText(*mEditor, column);
                caretUnits = unitsOf(line, column);
            });
            if (query == Qt::ImSurroundingText) return line;
            return static_cast<int>(caretUnits);
        }
        case Qt::ImCurrentSelection: {
            QString selected;
            guarded([&] { selected = QString::fromStdString(mEditor->SelText()); });
            return selected;
        }
        default:
            return QWidget::inputMethodQuery(query);
    }
}

// ---- Mouse ----

void CodeEditorWidget::mousePressEvent(QMouseEvent* event) {
    const bool contextual = event->button() == Qt::RightButton;
    bool taken = false;
    guarded([&] {
        QtKeyboardState::EventScope scope(*mKeyboard, event->modifiers());
        mPointer->setContextualPress(contextual);
        taken = mEditor->Event_MouseDown(xOf(event->position()), yOf(event->position()));
        mPointer->setContextualPress(false);
    });
    // Only a press the control takes gets its drag and release events.
    mPressTaken = taken && event->button() == Qt::LeftButton;
    mLastDragPoint = event->position().toPoint();
    event->setAccepted(taken);
}

void CodeEditorWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CodeEditorWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    guarded([&] {
        QtKeyboardState::EventScope scope(*mKeyboard, event->modifiers());
        if (mPressTaken && (event->buttons() & Qt::LeftButton)) {
            mLastDragPoint = point;
            const uint64_t drags = QtDragService::runCount();
            mEditor->Event_MouseDrag(point.x(), point.y());
            // A text drag ran and took the release with it.
            if (QtDragService::runCount() != drags) mPressTaken = false;
        } else {
            mEditor->Event_MouseMove(point.x(), point.y());
        }
    });
    // Outside the widget with the button held, the drag goes on by itself.
    const bool outside = mPressTaken && (event->buttons() & Qt::LeftButton) && !rect().contains(point);
    guarded([&] { setDragRepeat(outside); });
}

void CodeEditorWidget::setDragRepeat(bool on) {
    if (!on) {
        if (mDragRepeat) mDragRepeat->setMode(TimerMode::Off);
        return;
    }
    if (!mDragRepeat) {
        mDragRepeat = EditorGlobals::makeTimer();
        mDragRepeat->setPeriod(kDragRepeatMs);
        mDragRepeat->setAction([this] { repeatDrag(); });
    }
    mDragRepeat->setMode(TimerMode::Multiple);  // a running timer keeps its beat
}

void CodeEditorWidget::repeatDrag() {
    if (!mPressTaken || rect().contains(mLastDragPoint)) {
        setDragRepeat(false);
        return;
    }
    guarded([&] { mEditor->Event_MouseDrag(mLastDragPoint.x(), mLastDragPoint.y()); });
}

void CodeEditorWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !mPressTaken) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    mPressTaken = false;
    guarded([&] {
        setDragRepeat(false);
        QtKeyboardState::EventScope scope(*mKeyboard, event->modifiers());
        mEditor->Event_MouseUp(xOf(event->position()), yOf(event->position()));
    });
}

void CodeEditorWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    guarded([&] { mEditor->Event_MouseExit(); });
}

void CodeEditorWidget::wheelEvent(QWheelEvent* event) {
    // One notch (120 units) makes as many of the control's steps as the
    // desktop scrolls lines per notch. The angle is kept times that number,
    // so a step is a whole 120 and a touchpad's partial deltas add up until
    // they make one. Turning the wheel away from the user scrolls up.
    const int lines = QApplication::wheelScrollLines();
    mWheelX += event->angleDelta().x() * lines;
    mWheelY += event->angleDelta().y() * lines;
    const int stepsX = mWheelX / kWheelNotch;
    const int stepsY = mWheelY / kWheelNotch;
    mWheelX -= stepsX * kWheelNotch;
    mWheelY -= stepsY * kWheelNotch;
    if (stepsX != 0 || stepsY != 0) {
        guarded([&] {
            QtKeyboardState::EventScope scope(*mKeyboard, event->modifiers());
            mEditor->Event_MouseWheel(xOf(event->position()), yOf(event->position()), -stepsX, -stepsY);
        });
    }
    // Taken here: a parent scrolling as well would scroll twice.
    event->accept();
}

// ---- Contextual menu ----

void CodeEditorWidget::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    bool show = false;
    guarded([&] {
        mEditor->Event_EnableMenuItems();
        QtContextMenu base(&menu, [this](const QString& name) { handleMenuCommand(name); });
        show = mEditor->Event_ConstructContextualMenu(base, event->pos().x(), event->pos().y());
    });
    if (show && !menu.isEmpty()) QtContextMenu::exec(menu, event->globalPos());
    event->accept();
}

// ---- Drag and drop ----

namespace {

// What the control registered for when it opened: text, and raw data of
// the types it named.
bool acceptable(const QtControlPlatform& platform, const QMimeData* data) {
    if (!data) return false;
    if (data->hasText() && platform.acceptsText()) return true;
    for (const QString& type : platform.rawDropTypes()) {
        if (data->hasFormat(type)) return true;
    }
    return false;
}

}  // namespace

void CodeEditorWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptable(*mPlatform, event->mimeData())) {
        event->ignore();
        return;
    }
    bool refused = false;
    guarded([&] {
        QtDragItem item(event->mimeData(), editorOf(event->source()));
        refused = mEditor->Event_DragEnter(item, event->proposedAction());
    });
    if (refused) {
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
}

void CodeEditorWidget::dragMoveEvent(QDragMoveEvent* event) {
    bool refused = false;
    guarded([&] {
        QtDragItem item(event->mimeData(), editorOf(event->source()));
        refused = mEditor->Event_DragOver(xOf(event->position()), yOf(event->position()), item,
                                          event->proposedAction());
    });
    if (refused) {
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
}

void CodeEditorWidget::dropEvent(QDropEvent* event) {
    guarded([&] {
        QtDragItem item(event->mimeData(), editorOf(event->source()));
        mEditor->Event_DropObject(item, event->proposedAction());
    });
    event->acceptProposedAction();
}

}  // namespace vornic::editor
