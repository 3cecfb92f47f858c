// The interpreter's one way out to its host while a run goes on: line
// progress ("value"), the progress of a long relation operation
// ("relationvalue"), beeps ("beep") and notices of a wait ("notice"). The application implements it over
// its window's update queue; the harness and the tests use their own.
// Stopping does not pass through here: the host sets the run's stop flag
// (base/RunControl.h) and the next yield point ends the run.
#pragma once

#include <cstdint>
#include <string>

namespace vornic {

class LineHandlerThread {
public:
    virtual ~LineHandlerThread() = default;

    // The 0-based index of the script line about to run (top-level runs only,
    // at most once per millisecond).
    virtual void Progress(int64_t lineIndex) = 0;
    // A percentage of a long relation operation, passed on unchanged.
    virtual void RelationProgress(int64_t percent) = 0;
    // A melody text, passed on unchanged.
    virtual void Beep(const std::string& melody) = 0;
    // A word to the user while the run waits on something outside it (a
    // transaction of another run in the same folder), said once a wait, so
    // that the wait is not taken for a hang. Not part of the output. The
    // default says nothing.
    virtual void Notice(const std::string& text);
    // The pause after a beep, which paces a melody of several beep lines.
    // The default sleeps; a test host may only record it.
    virtual void Sleep(int64_t milliseconds);
};

}  // namespace vornic
