// Editor hosting: the window's answers to its editor, the redraw timer
// that turns repaint requests into one refresh, and the focus timer.
#include <QMetaObject>
#include <QTimer>

#include "app/window/DemoWindow.h"

namespace vornic::app {

void DemoWindow::TestField_AskRedraw() {
    // The first request arms the timer; the ones until it fires ride along
    // (the first deadline is kept, so steady typing still repaints). Safe
    // from any thread: only the atomic flag is touched here, the timer is
    // started on the window's thread.
    if (redrawArmed_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { Redrawtimer_->start(); }, Qt::QueuedConnection);
}

void DemoWindow::Redrawtimer_Action() {
    redrawArmed_ = false;
    ++redrawCount_;
    TestField_->update();
}

void DemoWindow::keepFocusInTextfieldTimer_Action() {
    TestField_->setFocus();
    keepFocusInTextfieldTimer_->stop();
}

}  // namespace vornic::app
