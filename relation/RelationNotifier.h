// Progress of long relation operations: the receiver interface and the one
// reporting rule that every row-wise pass follows (a report before each
// 4000th row, from 4002 rows on, with the share handled so far in percent).
#pragma once

#include <cstdint>

namespace vornic {

class RelationNotifier {
public:
    virtual ~RelationNotifier() = default;
    // Receives a percentage from 0 to 99 on the worker thread of the run.
    virtual void SetMessage(int64_t percent) = 0;
};

// Applies the reporting rule for one pass over rowCount rows.
class RowProgress {
public:
    static constexpr int64_t kStep = 4000;

    RowProgress(RelationNotifier* notifier, int64_t rowCount)
        : notifier_(rowCount - 1 > kStep ? notifier : nullptr), rowCount_(rowCount) {}

    // Call before handling the row at store position `position`, when
    // `handled` rows of the pass are done (a walk from the back has handled
    // last - position rows, a walk from the front position rows).
    void Before(int64_t position, int64_t handled) const {
        if (notifier_ != nullptr && position % kStep == 0) {
            notifier_->SetMessage(static_cast<int64_t>(static_cast<double>(handled) * 100.0 /
                                                       static_cast<double>(rowCount_)));
        }
    }

private:
    RelationNotifier* notifier_;
    int64_t rowCount_;
};

}  // namespace vornic
