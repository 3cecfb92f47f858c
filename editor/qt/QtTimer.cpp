// The QTimer behind the editor's Timer: single-shot for Single, repeating
// for Multiple; the timeout runs Timer::fire, which keeps exceptions in.
#include "editor/qt/QtTimer.h"

#include <QTimer>
#include <algorithm>
#include <climits>

#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

QtTimer::QtTimer() : timer_(new QTimer) {
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
        firing_ = true;
        if (fire()) firing_ = false;  // false: the action destroyed this timer
    });
}

QtTimer::~QtTimer() {
    timer_->stop();
    QObject::disconnect(timer_, nullptr, nullptr, nullptr);
    // Destroyed by its own action: the QTimer is still emitting its
    // timeout, so it goes once the event loop is back.
    if (firing_)
        timer_->deleteLater();
    else
        delete timer_;
}

void QtTimer::start() {
    timer_->setSingleShot(mode() == TimerMode::Single);
    timer_->start(static_cast<int>(std::min<int64_t>(period(), INT_MAX)));
}

void QtTimer::stop() { timer_->stop(); }

void installQtTimers() {
    EditorGlobals::setTimerFactory([] { return std::make_unique<QtTimer>(); });
}

}  // namespace vornic::editor
