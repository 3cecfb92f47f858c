#include "YieldingGrowth.h"

#include <algorithm>

#include "RowFreer.h"
#include "base/RunControl.h"

namespace vornic {

void GrowText(std::string& text, size_t more, size_t slice) {
    const size_t size = text.size();
    const size_t wanted = std::max(size + more, text.capacity() * 2);
    if (size <= slice) {
        text.reserve(wanted);
        return;
    }
    std::string bigger;
    {
        // A stop while copying leaves text whole and gives back what was
        // copied so far off the run's thread.
        RowFreer::TextGuard partial(bigger);
        bigger.reserve(wanted);
        for (size_t at = 0; at < size; at += slice) {
            if (at != 0) yieldPoint();
            bigger.append(text, at, std::min(slice, size - at));
        }
        partial.release();
    }
    text.swap(bigger);
    RowFreer::TextGuard old(bigger);
}

}  // namespace vornic
