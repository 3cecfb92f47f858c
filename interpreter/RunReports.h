// The worker-thread side of a run's reports to its window: each line
// progress, relation progress, beep and notice becomes one UI update (a key
// and a value) in a locked queue, and the window takes what has queued up as
// one batch, in order, on its own thread. The application's window adapter
// supplies the wake-up call (one queued call to its main thread); the
// interpreter core only fills the queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "LineHandlerThread.h"

namespace vornic {

class LineHandler;

// One UI update dictionary of a single entry.
struct UIUpdate {
    std::string key;  // "value", "relationvalue", "beep" or "notice"
    std::variant<int64_t, std::string> value;
    bool operator==(const UIUpdate&) const = default;
};

class RunReports : public LineHandlerThread {
public:
    // wake is called, outside the lock, whenever an update lands in an empty
    // queue: once per batch, not once per update. It may be empty.
    explicit RunReports(std::function<void()> wake = {});

    // {"value": lineIndex}
    void Progress(int64_t lineIndex) override;
    // {"relationvalue": percent}, unchanged even outside 0 to 100.
    void RelationProgress(int64_t percent) override;
    // {"beep": melody}, blanks and all.
    void Beep(const std::string& melody) override;
    // {"notice": text}
    void Notice(const std::string& text) override;

    // Queues one update; the window's own run body posts "value" at the
    // start and the end of a run through it.
    void AddUserInterfaceUpdate(UIUpdate update);
    // Everything queued since the last call, oldest first; the queue is
    // then empty. Called on the window's thread.
    std::vector<UIUpdate> TakeUpdates();

    // When the window started the run (microseconds of its clock; 0 before).
    double starttime = 0;
    // The interpreter of the current run, whose partial Result a stop shows.
    std::shared_ptr<LineHandler> lh;

private:
    std::function<void()> wake_;
    std::mutex mutex_;
    std::vector<UIUpdate> queue_;
};

}  // namespace vornic
