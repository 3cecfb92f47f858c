// QtTimer: the editor's Timer over a QTimer of the main thread's event
// loop; a period of 0 fires at the loop's next turn. installQtTimers makes
// it the timer that EditorGlobals hands out.
#pragma once

#include "editor/support/Timer.h"

class QTimer;

namespace vornic::editor {

class QtTimer final : public Timer {
public:
    QtTimer();
    ~QtTimer() override;

protected:
    void start() override;
    void stop() override;

private:
    QTimer* timer_;
    bool firing_ = false;  // inside fire(): the QTimer is mid-signal
};

// Called once by the application on the main thread, after the
// QApplication exists.
void installQtTimers();

}  // namespace vornic::editor
