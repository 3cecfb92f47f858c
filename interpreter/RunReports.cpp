// A mutex-guarded vector is the whole hand-off: the worker appends, the
// window swaps the vector out. Reports are rare (line progress at most once
// a millisecond), so the lock is never contended for long.
#include "RunReports.h"

#include <utility>

namespace vornic {

RunReports::RunReports(std::function<void()> wake) : wake_(std::move(wake)) {}

void RunReports::Progress(int64_t lineIndex) { AddUserInterfaceUpdate({"value", lineIndex}); }

void RunReports::RelationProgress(int64_t percent) { AddUserInterfaceUpdate({"relationvalue", percent}); }

void RunReports::Beep(const std::string& melody) { AddUserInterfaceUpdate({"beep", melody}); }

void RunReports::Notice(const std::string& text) { AddUserInterfaceUpdate({"notice", text}); }

void RunReports::AddUserInterfaceUpdate(UIUpdate update) {
    bool first;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        first = queue_.empty();
        queue_.push_back(std::move(update));
    }
    if (first && wake_) wake_();
}

std::vector<UIUpdate> RunReports::TakeUpdates() {
    std::vector<UIUpdate> batch;
    const std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(queue_);
    return batch;
}

}  // namespace vornic
