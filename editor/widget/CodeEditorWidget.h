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

private:
    std::shared_ptr<QtControlPlatform> mPlatform;
    std::shared_ptr<CodeEditor> mEditor;
};

}  // namespace vornic::editor
