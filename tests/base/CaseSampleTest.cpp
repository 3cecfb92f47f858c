// The sample of a large table that the sanitizer build runs: the tables'
// loops end at the first case past the end that runs, so every stretch of
// a stride's length must hold one, and the sample must look at every part
// of a table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CaseSample.h"

namespace vornic::testsupport {
namespace {

TEST(CaseSample, EveryStretchOfAStrideRunsOneCaseAndTheFirstRuns) {
    for (const size_t stride : {size_t{1}, size_t{3}, size_t{8}}) {
        for (const char* table : {"kill local", "failure sshfs", ""}) {
            const CaseSample sample(table, stride);
            const std::string label = std::string(table) + " by " + std::to_string(stride);
            EXPECT_TRUE(sample.runs(0)) << label;
            for (size_t from = 1; from + stride <= 400; ++from) {
                size_t running = 0;
                for (size_t i = from; i < from + stride; ++i) running += sample.runs(i) ? 1 : 0;
                ASSERT_EQ(running, 1u) << label << " from " << from;
            }
        }
    }
}

// For each first index (a failure, say), one of every stride of the second
// (a kill after it); across first indices, every second index's place in
// the stride and every distance between the two, so that no call is left
// out as a kill point; and not the same offset for every table.
TEST(CaseSample, PairsTryEveryFirstIndexAndEveryDistance) {
    constexpr size_t kStride = 8;
    std::set<size_t> firstOffsets;
    for (const char* table : {"failure then kill local", "failure then kill neither", "plant local"}) {
        const CaseSample sample(table, kStride);
        std::set<size_t> places;
        std::set<size_t> distances;
        for (size_t i = 0; i < 64; ++i) {
            for (size_t from = i + 1; from + kStride <= i + 200; ++from) {
                size_t running = 0;
                for (size_t j = from; j < from + kStride; ++j) {
                    if (!sample.runs(i, j)) continue;
                    ++running;
                    places.insert(j % kStride);
                    distances.insert((j - i) % kStride);
                }
                ASSERT_EQ(running, 1u) << table << ": " << i << " from " << from;
            }
        }
        EXPECT_EQ(places.size(), kStride) << table;
        EXPECT_EQ(distances.size(), kStride) << table;
        for (size_t j = 0; j < kStride; ++j) {
            if (sample.runs(0, j)) firstOffsets.insert(j);
        }
    }
    EXPECT_GT(firstOffsets.size(), 1u) << "each table picks its own points";
}

}  // namespace
}  // namespace vornic::testsupport
