// Growing a writer's text or a table of plain values: every growth keeps
// the contents and leaves the room asked for; a stop while a large buffer is
// copied leaves it as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "base/RunControl.h"
#include "relation/YieldingGrowth.h"

namespace vornic {
namespace {

std::string patterned(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

TEST(YieldingGrowth, GrowingKeepsTheTextAndMakesTheRoom) {
    // Sizes below, at and above the slice, and more room than the text.
    const struct {
        size_t size, more, slice;
    } cases[] = {{0, 1, 16}, {10, 100, 16}, {16, 1, 16}, {17, 5, 16}, {1000, 3, 16}, {1000, 5000, 64}, {4096, 1, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " more " << c.more << " slice " << c.slice);
        const std::string expected = patterned(c.size);
        std::string text = expected;
        GrowText(text, c.more, c.slice);
        EXPECT_EQ(text, expected);
        EXPECT_GE(text.capacity() - text.size(), c.more);
    }
}

TEST(YieldingGrowth, AppendsAfterMakeRoomNeverReallocate) {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        const std::string value = std::to_string(i * 7919);
        MakeRoom(text, value.size() + 1);
        const char* before = text.data();
        text += value;
        text += ',';
        ASSERT_EQ(text.data(), before) << "at value " << i;
    }
}

TEST(YieldingGrowth, AStopWhileALargeTextIsCopiedLeavesItWhole) {
    const std::string expected = patterned(100000);
    std::string text = expected;
    const size_t capacity = text.capacity();
    std::atomic<bool> stop{true};
    StopFlagScope scope(stop);
    EXPECT_THROW(GrowText(text, 1, 1000), RunStopped);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.capacity(), capacity);
    // A text within one slice grows without a stop check.
    std::string small = patterned(500);
    EXPECT_NO_THROW(GrowText(small, 1000, 1000));
    EXPECT_EQ(small, patterned(500));
}

TEST(YieldingGrowth, VectorsKeepTheirValuesAndAStopLeavesThemWhole) {
    for (const size_t size : {0, 1, 7, 8, 9, 100, 1000}) {
        SCOPED_TRACE(size);
        std::vector<uint64_t> expected(size);
        std::iota(expected.begin(), expected.end(), uint64_t{1});
        std::vector<uint64_t> values = expected;
        GrowVector(values, 3, 64);  // eight values a slice
        EXPECT_EQ(values, expected);
        EXPECT_GE(values.capacity() - values.size(), 3u);
    }
    std::vector<uint64_t> expected(1000);
    std::iota(expected.begin(), expected.end(), uint64_t{1});
    std::vector<uint64_t> values = expected;
    const size_t capacity = values.capacity();
    std::atomic<bool> stop{true};
    StopFlagScope scope(stop);
    EXPECT_THROW(GrowVector(values, 1, 64), RunStopped);
    EXPECT_EQ(values, expected);
    EXPECT_EQ(values.capacity(), capacity);
}

}  // namespace
}  // namespace vornic
