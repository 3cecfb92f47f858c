// The splitter handle's mouse events.
#include "app/window/SplitterHandle.h"

#include <QMouseEvent>

namespace vornic::app {

// Lets MouseDown's result decide whether a press starts a drag; later moves then reach MouseDrag
// in the label's own coordinates.
SplitterHandle::SplitterHandle(QWidget* parent) : QLabel("|||", parent) {}

void SplitterHandle::enterEvent(QEnterEvent*) {
    if (MouseEnter) MouseEnter();
}

void SplitterHandle::leaveEvent(QEvent*) {
    if (MouseExit) MouseExit();
}

void SplitterHandle::mousePressEvent(QMouseEvent* event) {
    QPoint p = event->position().toPoint();
    dragging_ = MouseDown && MouseDown(p.x(), p.y());
}

void SplitterHandle::mouseMoveEvent(QMouseEvent* event) {
    // dragging_ stays set after a release, so the button test is what drops moves made with the
    // left button up.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    QPoint p = event->position().toPoint();
    if (MouseDrag) MouseDrag(p.x(), p.y());
}

}  // namespace vornic::app
