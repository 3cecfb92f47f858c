// How the program ends where its display cannot be had: one that goes
// while the program runs (a logout, a dropped forwarded display), and one
// that is not there when the program starts.
#pragma once

#include <QtGlobal>

namespace vornic::app {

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
