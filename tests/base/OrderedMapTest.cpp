// The insertion-ordered map: order of first insertion, replacement in
// place, removal moving later entries up, lookups after growth and after
// removals, copies and moves that stay independent, and keys that differ
// only slightly or are empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/OrderedMap.h"

namespace vornic {
namespace {

std::vector<std::string> keysOf(const OrderedMap<int>& m) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : m) keys.push_back(k);
    return keys;
}

TEST(OrderedMap, OrderReplacementAndRemoval) {
    OrderedMap<int> m;
    EXPECT_EQ(m.find("a"), nullptr);
    EXPECT_FALSE(m.erase("a"));
    for (const char* k : {"b", "a", "", "ab", "ba"}) m.set(k, static_cast<int>(m.size()));
    m.set("a", 10);  // keeps its place
    EXPECT_EQ(keysOf(m), (std::vector<std::string>{"b", "a", "", "ab", "ba"}));
    EXPECT_EQ(*m.find("a"), 10);
    EXPECT_EQ(*m.find(""), 2);
    EXPECT_TRUE(m.contains(std::string_view("abc").substr(0, 2)));
    EXPECT_TRUE(m.erase("a"));
    EXPECT_EQ(keysOf(m), (std::vector<std::string>{"b", "", "ab", "ba"}));
    EXPECT_EQ(m.find("a"), nullptr);
    EXPECT_EQ(*m.find("ba"), 4);
    EXPECT_EQ(m.at(2).first, "ab");
    m.set("a", 5);  // back, at the end
    EXPECT_EQ(keysOf(m).back(), "a");
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.find("b"), nullptr);
    m.set("b", 1);
    EXPECT_EQ(*m.find("b"), 1);
}

TEST(OrderedMap, ManyKeysThroughGrowthRemovalCopyAndMove) {
    OrderedMap<int> m;
    constexpr int kKeys = 5000;
    for (int i = 0; i < kKeys; ++i) m.set("key:" + std::to_string(i), i);
    for (int i = 0; i < kKeys; i += 3) ASSERT_TRUE(m.erase("key:" + std::to_string(i)));
    OrderedMap<int> copy = m;
    copy.set("key:1", -1);
    copy.set("extra", 7);
    for (int i = 0; i < kKeys; ++i) {
        const int* v = m.find("key:" + std::to_string(i));
        if (i % 3 == 0) {
            ASSERT_EQ(v, nullptr) << i;
        } else {
            ASSERT_NE(v, nullptr) << i;
            ASSERT_EQ(*v, i);
        }
    }
    EXPECT_EQ(m.size(), size_t{kKeys - (kKeys + 2) / 3});
    EXPECT_EQ(m.find("extra"), nullptr) << "the copy is a map of its own";
    EXPECT_EQ(*m.find("key:1"), 1);
    // In order: the remaining keys ascending.
    int last = -1;
    for (const auto& [k, v] : m) {
        ASSERT_GT(v, last);
        last = v;
    }
    const OrderedMap<int> moved = std::move(copy);
    EXPECT_EQ(*moved.find("key:1"), -1);
    EXPECT_EQ(*moved.find("extra"), 7);
    EXPECT_EQ(moved.size(), m.size() + 1);
}

}  // namespace
}  // namespace vornic
