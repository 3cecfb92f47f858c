// How the program ends where its display cannot be had: one that goes at
// any moment from its launch on (a logout, a dropped forwarded display),
// and one that is not there when the program starts.
#pragma once

#include <QtGlobal>

namespace vornic::app {

// Watches the X display the toolkit is to draw on (DISPLAY names one, and
// QT_QPA_PLATFORM is empty or names xcb), from before the application
// object is made: where the display goes at any moment (the GL driver
// faulting on its dead connection, a write to its socket, the toolkit's
// or the X library's own end), the program says in one line that it lost
// the display and ends with status 1; a fault with the display there still
// ends the program as it would have.
void WatchDisplay();

// Held while the application object is made: where the toolkit cannot
// reach a display to make it on (none is named, or the one named does not
// answer, or goes before the toolkit connects), the program says so in one
// line and ends with status 1, rather than the toolkit's abort with its
// advice to reinstall. The toolkit's other start-up messages are passed on
// once the object is made.
class DisplayStart {
public:
    DisplayStart();
    ~DisplayStart();
    DisplayStart(const DisplayStart&) = delete;
    DisplayStart& operator=(const DisplayStart&) = delete;

private:
    QtMessageHandler previous_;
};

}  // namespace vornic::app
