// DataRange: half-open containment, the two overlap tests, the computed end
// and the LengthChanged hook.
#include "editor/support/DataRange.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vornic::editor {
namespace {

// Cases are written as offset and end; make turns the end into the length DataRange takes, so {5,
// 6} becomes offset 5, length 1.
struct Range {
    int64_t offset, end;
    DataRange make() const { return DataRange(offset, end - offset); }
};

TEST(DataRange, InRangeIsHalfOpen) {
    struct Case {
        Range r;
        int64_t position;
        bool in;
    } cases[] = {
        {{5, 5}, 5, false},  {{5, 6}, 5, true},   {{5, 6}, 6, false}, {{5, 6}, 4, false},
        {{0, 10}, 9, true},  {{0, 10}, 10, false}, {{-3, 0}, -3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.r.make().InRange(c.position), c.in) << c.r.make().DebugDescription() << " " << c.position;
    // A negative length puts the end, 5 - 3 = 2, before the offset. No position is both at least 5
    // and below 2, so the range contains nothing.
    DataRange negative(5, -3);
    EXPECT_EQ(negative.EndOffset(), 2);
    for (int64_t p = 0; p < 8; ++p) EXPECT_FALSE(negative.InRange(p));
}

// An empty range overlaps another only when it lies strictly inside: [5,5) overlaps [3,8) but
// merely touches [5,8) and [3,5). Two equal empty ranges touch without overlapping. Touching
// includes overlapping.
TEST(DataRange, OverlapAndTouchAreSymmetric) {
    struct Case {
        Range a, b;
        bool overlaps, touches;
    } cases[] = {
        {{0, 5}, {5, 10}, false, true},  {{0, 5}, {6, 10}, false, false}, {{0, 5}, {4, 10}, true, true},
        {{5, 5}, {3, 8}, true, true},    {{5, 5}, {5, 8}, false, true},   {{5, 5}, {3, 5}, false, true},
        {{5, 5}, {5, 5}, false, true},   {{0, 10}, {2, 3}, true, true},
    };
    for (const Case& c : cases) {
        DataRange a = c.a.make(), b = c.b.make();
        EXPECT_EQ(a.OverlapsRange(b), c.overlaps) << a.DebugDescription() << b.DebugDescription();
        EXPECT_EQ(b.OverlapsRange(a), c.overlaps) << a.DebugDescription() << b.DebugDescription();
        EXPECT_EQ(a.OverlapsOrTouchesRange(b), c.touches) << a.DebugDescription() << b.DebugDescription();
        EXPECT_EQ(b.OverlapsOrTouchesRange(a), c.touches) << a.DebugDescription() << b.DebugDescription();
    }
}

TEST(DataRange, DebugDescriptionAndDefaults) {
    // The outward bracket at the end marks it as excluded.
    EXPECT_EQ(DataRange().DebugDescription(), "[0,0[");
    EXPECT_EQ(DataRange(3, 5).DebugDescription(), "[3,8[");
    EXPECT_EQ(DataRange(-2, 3).DebugDescription(), "[-2,1[");
}

TEST(DataRange, EndOffsetSaturatesInsteadOfOverflowing) {
    DataRange r(INT64_MAX - 1, 10);
    // INT64_MAX - 1 + 10 does not fit in 64 bits, and signed overflow is undefined in C++, so the
    // end stops at the largest value. The last check is the mirror case at the lower limit.
    EXPECT_EQ(r.EndOffset(), INT64_MAX);
    EXPECT_TRUE(r.InRange(INT64_MAX - 1));
    EXPECT_EQ(DataRange(INT64_MIN + 1, -10).EndOffset(), INT64_MIN);
}

// A subclass that counts LengthChanged and records the length it saw.
class CountingRange : public DataRange {
public:
    using DataRange::DataRange;
    int changes = 0;
    int64_t seen = -1;

protected:
    void LengthChanged() override {
        // Reading Length inside the hook shows whether the new value was already stored when it
        // ran.
        ++changes;
        seen = Length();
    }
};

TEST(DataRange, LengthChangedRunsOnceAfterARealChange) {
    CountingRange r(4, 2);
    EXPECT_EQ(r.changes, 0);  // the constructor raises nothing
    // Setting the length it already has counts as no change.
    r.setLength(2);
    EXPECT_EQ(r.changes, 0);
    r.setLength(7);
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(r.seen, 7);
    // Moving the range leaves its length at 7, so the hook stays quiet and the end follows to 107.
    r.setOffset(100);
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(r.EndOffset(), 107);
}

}  // namespace
}  // namespace vornic::editor
