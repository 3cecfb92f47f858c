// The row pool gives its memory back once every row of a large relation is
// gone, and keeps a small reserve when rows come and go one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "relation/TuplePool.h"

namespace vornic {
namespace {

TEST(TuplePool, ReturnsBlocksWhenTheLastRowOfMuchMemoryIsFreed) {
    const size_t before = TuplePool::usage().reserved;
    void* probe = TuplePool::allocate(64);
    if (TuplePool::usage().reserved == 0) {
        TuplePool::release(probe, 64);
        GTEST_SKIP() << "rows are plain heap allocations in this build";
    }
    std::vector<void*> rows;
    for (int i = 0; i < 200'000; ++i) rows.push_back(TuplePool::allocate(512));  // about 100 MB
    EXPECT_GT(TuplePool::usage().reserved, size_t{64} << 20);
    for (void* p : rows) TuplePool::release(p, 512);
    EXPECT_GT(TuplePool::usage().reserved, 0u);  // the probe row still lives
    TuplePool::release(probe, 64);
    // Other tests' rows may still be alive; then nothing is returned yet.
    if (TuplePool::usage().inUse == 0) {
        EXPECT_EQ(TuplePool::usage().reserved, 0u);
    }
    // A small pool is kept when it empties.
    void* one = TuplePool::allocate(32);
    TuplePool::release(one, 32);
    EXPECT_LE(TuplePool::usage().reserved, std::max(before, size_t{2} << 20));
}

}  // namespace
}  // namespace vornic
