// The progress rule: which rows report and with which percentages.
#include <gtest/gtest.h>

#include "relation/RelationNotifier.h"

namespace vornic {
namespace {

struct PercentRecorder : RelationNotifier {
    void SetMessage(int64_t percent) override { calls.push_back(percent); }
    std::vector<int64_t> calls;
};

// The percentages sent by a walk over count rows, from the back (as select
// walks) or from the front.
std::vector<int64_t> walk(int64_t count, bool fromBack, RelationNotifier* n) {
    RowProgress progress(n, count);
    const int64_t last = count - 1;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t position = fromBack ? last - i : i;
        progress.Before(position, i);
    }
    return n == nullptr ? std::vector<int64_t>{} : static_cast<PercentRecorder*>(n)->calls;
}

TEST(RowProgress, ReportsEvery4000thRowFrom4002Rows) {
    struct Case {
        int64_t count;
        bool fromBack;
        std::vector<int64_t> percents;
    };
    const Case cases[] = {
        {4001, false, {}},
        {4001, true, {}},
        {4002, false, {0, 99}},
        {4002, true, {0, 99}},  // before positions 4000 and 0
        {10001, true, {19, 59, 99}},  // before positions 8000, 4000 and 0
        {12001, false, {0, 33, 66, 99}},
        {8001, true, {0, 49, 99}},
    };
    for (const Case& c : cases) {
        PercentRecorder r;
        EXPECT_EQ(walk(c.count, c.fromBack, &r), c.percents) << c.count << (c.fromBack ? " back" : " front");
    }
    EXPECT_TRUE(walk(10001, true, nullptr).empty());
}

}  // namespace
}  // namespace vornic
