// The tuple stack as stack and queue, its clone, and the empty error.
#include <gtest/gtest.h>

#include "expression/Errors.h"
#include "relation/TupleStack.h"

namespace vornic {
namespace {

TEST(TupleStack, EmptyStackRaisesOnBothEnds) {
    TupleStack s;
    EXPECT_TRUE(s.Empty());
    // The first pass takes from the back, the second from the front; a call that returns instead
    // of throwing falls through to ADD_FAILURE.
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0) s.Pop();
            else s.Shift();
            ADD_FAILURE();
        } catch (const XPError& e) {
            EXPECT_STREQ(e.what(), "stack pop empty");
            EXPECT_EQ(e.number(), 44);
        }
    }
}

TEST(TupleStack, PopTakesTheLastShiftTheFirst) {
    const HeaderRef h = Header::Make({"v"});
    const TupleRef a = Tuple::Make(h, {"a"}), b = Tuple::Make(h, {"b"}), c = Tuple::Make(h, {"c"});
    TupleStack s;
    s.Push(a);
    s.Push(b);
    s.Push(c);
    // Comparing addresses requires the very row object that was pushed, not an equal copy.
    EXPECT_EQ(s.Pop().get(), c.get());
    EXPECT_EQ(s.Shift().get(), a.get());
    EXPECT_EQ(s.Shift().get(), b.get());
    EXPECT_TRUE(s.Empty());
    s.Push(a);
    s.Push(a);  // the same row twice
    // This removes just one of the two entries, so the row is still there for the Pop below.
    s.Shift();
    EXPECT_FALSE(s.Empty());
    EXPECT_EQ(s.Pop().get(), a.get());
    EXPECT_TRUE(s.Empty());
}

TEST(TupleStack, CloneEmptiesWithoutTouchingTheOriginal) {
    const HeaderRef h = Header::Make({"v"});
    TupleStack bucket;
    for (int i = 0; i < 100; ++i) bucket.Push(Tuple::Make(h, {std::to_string(i)}));
    // The second pass clones again after the first clone was drained, so it fails if shifting a
    // clone also consumed the bucket's rows.
    for (int probe = 0; probe < 2; ++probe) {
        TupleStack matches = bucket.Clone();
        for (int i = 0; i < 100; ++i) {
            const TupleRef t = matches.Shift();
            ASSERT_EQ(t.get(), bucket[static_cast<size_t>(i)].get());
        }
        EXPECT_TRUE(matches.Empty());
    }
    EXPECT_EQ(bucket.size(), 100u);
    // Mixing both ends after many shifts.
    for (int i = 0; i < 60; ++i) bucket.Shift();
    // Shifting 60 of the 100 leaves rows 60 to 99; taking one from each end leaves 61 to 98, which
    // is 38.
    EXPECT_EQ(bucket.Pop()->ValueAt(0), "99");
    EXPECT_EQ(bucket.Shift()->ValueAt(0), "60");
    EXPECT_EQ(bucket.size(), 38u);
}

}  // namespace
}  // namespace vornic
