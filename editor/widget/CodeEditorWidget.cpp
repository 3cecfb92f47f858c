// The widget's painting, size, focus, scroll bars and repaint requests:
// each handler a few lines that call the control.
#include "editor/widget/CodeEditorWidget.h"

#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <vector>

#include "editor/qt/QtGraphics.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/Timer.h"
#include "editor/widget/QtControlPlatform.h"
#include "editor/widget/QtScrollBar.h"

namespace vornic::editor {

// mPlatform is declared before mEditor in the class, so it is already built when
// CodeEditor::create receives it. Keep that order.
CodeEditorWidget::CodeEditorWidget(QWidget* parent)
    : QWidget(parent), mPlatform(std::make_shared<QtControlPlatform>(this)), mEditor(CodeEditor::create(mPlatform)) {
    // Qt no longer clears the background before a paint event, so the control has to cover every
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends mouse moves only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    mEditor->setSize(width(), height());
    mEditor->Events.AskRedraw = [this] { requestRepaint(); };
    setUpInput();
}

// Defined here because the header only forward-declares Timer, and destroying the unique_ptr to it
// needs the full type.
CodeEditorWidget::~CodeEditorWidget() = default;

// Being noexcept, an exception thrown by the hook itself ends the program.
void CodeEditorWidget::guarded(const std::function<void()>& f) noexcept {
    try {
        f();
    } catch (...) {
        EditorGlobals::handleUncaughtException(std::current_exception());
    }
}

void CodeEditorWidget::attachScrollBars(QScrollBar* horizontal, QScrollBar* vertical) {
    mEditor->SetScrollbars(horizontal ? std::make_shared<QtScrollBar>(horizontal) : nullptr,
                           vertical ? std::make_shared<QtScrollBar>(vertical) : nullptr);
    // With this widget as the connection's context, Qt drops the connection when either the bar or
    // the widget is destroyed.
    if (horizontal)
        connect(horizontal, &QScrollBar::valueChanged, this,
                [this](int value) { guarded([&] { mEditor->setScrollPositionX(value); }); });
    if (vertical)
        connect(vertical, &QScrollBar::valueChanged, this,
                [this](int value) { guarded([&] { mEditor->setScrollPosition(value); }); });
}

void CodeEditorWidget::requestRepaint() {
    // QWidget::update may only be called on the widget's own thread.
    if (QThread::currentThread() == thread()) {
        update();
        return;
    }
    // From another thread: queued to the widget's; dropped with the widget.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void CodeEditorWidget::paintEvent(QPaintEvent* event) {
    guarded([&] {
        // The painter lives inside the lambda, so it ends before the handler returns, also when
        // painting throws.
        QPainter painter(this);
        QtGraphics g(painter, width(), height());
        std::vector<PaintArea> areas;
        // The region may consist of several separate rectangles; they are passed on singly instead
        // of as one bounding box.
        for (const QRect& r : event->region()) areas.push_back({r.x(), r.y(), r.width(), r.height()});
        mEditor->Event_Paint(g, areas);
    });
}

void CodeEditorWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    guarded([&] { mEditor->setSize(width(), height()); });
}

void CodeEditorWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    guarded([&] { mEditor->Event_GotFocus(); });
}

void CodeEditorWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    guarded([&] { mEditor->Event_LostFocus(); });
}

bool CodeEditorWidget::focusNextPrevChild(bool next) {
    // False tells Qt that focus did not move, so it goes on to deliver the key. This covers
    // Shift+Tab too, where next is false.
    if (mPlatform->acceptsTabs()) return false;  // Tab reaches keyPressEvent
    return QWidget::focusNextPrevChild(next);
}

}  // namespace vornic::editor
