// CodeEditorWidget: the thin QWidget that shows a CodeEditor. It hands
// paint events to the control through a QtGraphics over its QPainter,
// tells it its size and its focus, wires the host's scroll bars, and turns
// the control's repaint requests into update(). The key, mouse, wheel,
// drag-and-drop and contextual-menu overrides live in
// CodeEditorWidgetInput.cpp. The host opens the control once
// (editor()->Event_Open()) and closes it (Event_Close()).
//
// No exception leaves a Qt handler: each goes to the last-resort hook of
// EditorGlobals.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "editor/control/CodeEditor.h"

class QScrollBar;

namespace vornic::editor {

class QtControlPlatform;
class QtKeyboardState;
class QtPointerService;
class Timer;

class CodeEditorWidget : public QWidget {
public:
    explicit CodeEditorWidget(QWidget* parent = nullptr);
    ~CodeEditorWidget() override;

    const std::shared_ptr<CodeEditor>& editor() const { return mEditor; }
    QtControlPlatform& platform() const { return *mPlatform; }

    // The host's bars: the control drives their ranges and values, and
    // their value changes scroll the control. Either may be null.
    void attachScrollBars(QScrollBar* horizontal, QScrollBar* vertical);

    // A repaint of the whole control, asked from any thread: the widget's
    // answer to AskRedraw until the host attaches its own.
    void requestRepaint();

    // Runs f, handing any exception to the last-resort hook.
    static void guarded(const std::function<void()>& f) noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab stays in the control once it accepts Tab.
    bool focusNextPrevChild(bool next) override;

    // ---- Input (CodeEditorWidgetInput.cpp) ----

public:
    // The Edit commands by item name ("EditCut", "EditCopy", "EditPaste",
    // "EditClear", "EditSelectAll"): true when the control handled it. The
    // application's menu dispatch calls this for the focused editor.
    bool handleMenuCommand(const QString& name);
    // The control's enabling of the Edit items (before a menu shows and
    // before a command runs).
    void enableMenuItems();
    // The input method's questions: enabled, hints, the caret's rectangle.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Gives the control the Qt input seams; the constructor calls it.
    void setUpInput();
    // Turns the drag's repeat timer on (a running one keeps its beat) or
    // off. It is the editor's Timer (tests drive it by hand), made on the
    // first drag outside the widget.
    void setDragRepeat(bool on);
    // The repeat timer's step: the last drag position again.
    void repeatDrag();

    std::shared_ptr<QtKeyboardState> mKeyboard;
    std::shared_ptr<QtPointerService> mPointer;
    std::unique_ptr<Timer> mDragRepeat;
    QPoint mLastDragPoint;
    bool mPressTaken = false;  // the control took the left press: drags and the release go to it
    int mWheelX = 0;           // wheel angle times lines per notch not yet making a whole step
    int mWheelY = 0;

private:
    std::shared_ptr<QtControlPlatform> mPlatform;
    std::shared_ptr<CodeEditor> mEditor;
};

}  // namespace vornic::editor
