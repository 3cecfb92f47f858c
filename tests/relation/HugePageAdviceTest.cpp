// Huge pages asked for where memory is large and long-lived: every range
// page memory hands out (fresh, carved off kept memory, gathered from kept
// pieces) lies in mappings advised for huge pages on whole huge pages; a
// scratch array or a page vector smaller than a huge page stays on the
// heap, a larger one in page memory; a grouping with a group per row whose
// tables grow into page memory still numbers its groups as before. The
// advice is read back from the mappings' flags in /proc/self/smaps; whether
// the system grants the pages depends on its free memory, which the
// end-to-end benchmark reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "PageMemoryTestSupport.h"
#include "relation/GroupTable.h"
#include "relation/PageAllocator.h"
#include "relation/PageMemory.h"
#include "relation/RowFreer.h"
#include "relation/ScratchArray.h"

namespace vornic {
namespace {

using relation_internal::GroupTable;
using relation_internal::PageVector;
using relation_internal::ScratchArray;

using testsupport::kMiB;
using testsupport::onHugePageBoundary;

// Whether this system has transparent huge pages at all (else the advice
// is refused, as it may be).
bool systemHasHugePages() { return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good(); }

// Whether every byte of [p, p + bytes) lies in a mapping whose flags say
// huge pages were asked for ("hg" among the VmFlags of /proc/self/smaps).
bool advisedHuge(const void* p, size_t bytes) {
    const auto from = reinterpret_cast<uintptr_t>(p);
    const uintptr_t to = from + bytes;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    uintptr_t start = 0, end = 0;
    uintptr_t covered = from;  // advised up to here
    while (std::getline(smaps, line)) {
        const size_t dash = line.find('-');
        const size_t space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            start = std::stoull(line.substr(0, dash), nullptr, 16);
            end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            continue;
        }
        if (line.rfind("VmFlags:", 0) != 0 || end <= from || start >= to) continue;
        std::istringstream flags(line.substr(8));
        std::string flag;
        bool hg = false;
        while (flags >> flag) hg = hg || flag == "hg";
        if (!hg) return false;
        if (start > covered) return false;  // a hole before this mapping
        covered = std::max(covered, end);
    }
    return covered >= to;
}

class HugePageAdviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!systemHasHugePages()) GTEST_SKIP() << "this system has no transparent huge pages";
        RowFreer::SetIdleBeforeTrim(std::chrono::hours(1));
        RowFreer::Drain();
        PageMemory::Trim();
    }
    void TearDown() override {
        PageMemory::Trim();
        RowFreer::SetIdleBeforeTrim(std::chrono::seconds(2));
    }
};

// A request of its own mapping (past the chunk small ones come from), a
// pool block's and a zeroed table's: all advised on whole huge pages.
TEST_F(HugePageAdviceTest, FreshMemoryIsAdvisedOnWholeHugePages) {
    for (const size_t bytes : {PageMemory::kHugePage, 3 * kMiB + 5, 48 * kMiB}) {
        for (const bool zeroed : {false, true}) {
            char* const p =
                static_cast<char*>(zeroed ? PageMemory::MapAligned(bytes) : PageMemory::MapUncleared(bytes));
            ASSERT_TRUE(onHugePageBoundary(p));
            EXPECT_TRUE(advisedHuge(p, PageMemory::Span(bytes))) << bytes << (zeroed ? " zeroed" : "");
            std::memset(p, 1, bytes);
            PageMemory::Unmap(p, bytes);
        }
    }
    char* const block = static_cast<char*>(PageMemory::MapUncleared(PageMemory::kHugePage, true));
    EXPECT_TRUE(advisedHuge(block, PageMemory::kHugePage));
    PageMemory::Unmap(block, PageMemory::kHugePage);
}

// Memory handed out again, carved off one kept region or gathered from
// several (moved into a fresh range), keeps the advice it was mapped with.
TEST_F(HugePageAdviceTest, ReusedAndGatheredMemoryStaysAdvised) {
    if (!PageMemory::Recycles()) GTEST_SKIP() << "memory given back is not kept in this build";
    char* const a = static_cast<char*>(PageMemory::MapUncleared(6 * kMiB));
    char* const gap = static_cast<char*>(PageMemory::MapUncleared(PageMemory::kHugePage));
    char* const b = static_cast<char*>(PageMemory::MapUncleared(40 * kMiB));
    std::memset(a, 'a', 6 * kMiB);
    std::memset(b, 'b', 40 * kMiB);
    PageMemory::Unmap(a, 6 * kMiB);
    PageMemory::Unmap(b, 40 * kMiB);
    ASSERT_EQ(PageMemory::Kept(), 46 * kMiB);

    char* const carved = static_cast<char*>(PageMemory::MapUncleared(4 * kMiB));
    EXPECT_EQ(carved, a);  // the smallest written region that holds it
    EXPECT_TRUE(advisedHuge(carved, 4 * kMiB));
    PageMemory::Unmap(carved, 4 * kMiB);

    // More than any piece: the pieces move into one range, fresh after.
    const size_t bytes = 60 * kMiB;
    char* const gathered = static_cast<char*>(PageMemory::MapUncleared(bytes));
    EXPECT_EQ(PageMemory::Kept(), 0u) << "every piece moved in";
    EXPECT_EQ(gathered[0], 'b');
    EXPECT_TRUE(advisedHuge(gathered, bytes));
    PageMemory::Unmap(gathered, bytes);
    PageMemory::Unmap(gap, PageMemory::kHugePage);
}

// A scratch array below a huge page is on the heap: given back, page
// memory keeps nothing of it. One of a huge page or more is page memory,
// advised, and kept when given back. Zeroed arrays read zeroes either way,
// also where written memory is reused.
TEST_F(HugePageAdviceTest, ScratchArraysBelowAHugePageStayOnTheHeap) {
    const size_t small = PageMemory::kHugePage / sizeof(uint64_t) - 1;
    const size_t large = PageMemory::kHugePage / sizeof(uint64_t) * 3;
    {
        ScratchArray<uint64_t> a(small, ScratchArray<uint64_t>::Zeroed);
        EXPECT_EQ(std::count(a.data(), a.data() + small, 0u), static_cast<std::ptrdiff_t>(small));
        std::fill(a.data(), a.data() + small, 7u);
    }
    EXPECT_EQ(PageMemory::Kept(), 0u);
    {
        ScratchArray<uint64_t> a(large, ScratchArray<uint64_t>::Uncleared);
        ASSERT_TRUE(onHugePageBoundary(a.data()));
        EXPECT_TRUE(advisedHuge(a.data(), large * sizeof(uint64_t)));
        std::fill(a.data(), a.data() + large, 7u);
    }
    if (PageMemory::Recycles()) {
        EXPECT_EQ(PageMemory::Kept(), 6 * kMiB);
    }
    ScratchArray<uint64_t> z(large, ScratchArray<uint64_t>::Zeroed);  // the written memory again
    EXPECT_EQ(std::count(z.data(), z.data() + large, 0u), static_cast<std::ptrdiff_t>(large));
    ScratchArray<uint64_t> moved(std::move(z));
    EXPECT_EQ(moved.size(), large);
    EXPECT_EQ(z.size(), 0u);
}

// A page vector grows from the heap into page memory keeping its values;
// its large buffer is aligned, advised and kept when given back.
TEST_F(HugePageAdviceTest, APageVectorGrowsFromTheHeapIntoPageMemory) {
    if (!PageMemory::Recycles()) GTEST_SKIP() << "page vectors stay on the heap in this build";
    {
        PageVector<uint64_t> v;
        for (uint64_t i = 0; i < 1'000'000; ++i) {
            v.push_back(i * 3);
            if (i == 1000) {
                EXPECT_FALSE(onHugePageBoundary(v.data()) && advisedHuge(v.data(), PageMemory::kHugePage));
            }
        }
        ASSERT_TRUE(onHugePageBoundary(v.data()));
        EXPECT_TRUE(advisedHuge(v.data(), v.size() * sizeof(uint64_t)));
        size_t wrong = 0;
        for (uint64_t i = 0; i < v.size(); ++i) wrong += v[i] != i * 3 ? 1 : 0;
        EXPECT_EQ(wrong, 0u);
    }
    EXPECT_GE(PageMemory::Kept(), 8 * kMiB);  // its last buffer, 8 MiB of values
}

// A grouping whose every key opens a group of its own: its slots, keys and
// hashes outgrow the heap into page memory (the slots past 2 MiB at half a
// million groups), and every key still finds its group.
TEST_F(HugePageAdviceTest, AGroupingWithAGroupPerKeyFindsEveryGroup) {
    constexpr size_t kGroups = 700'000;
    std::vector<std::string> texts;
    texts.reserve(kGroups);
    for (size_t i = 0; i < kGroups; ++i) texts.push_back("key" + std::to_string(i * 7919 % 1'000'003));
    GroupTable table(2);
    const std::string_view other = "x";
    size_t wrong = 0;
    for (size_t i = 0; i < kGroups; ++i) {
        const std::string_view key[2] = {texts[i], other};
        wrong += table.groupOf(key) != i ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
    ASSERT_EQ(table.size(), kGroups);
    for (size_t i = 0; i < kGroups; i += 997) {
        const std::string_view key[2] = {texts[i], other};
        wrong += table.groupOf(key) != i ? 1 : 0;
        wrong += table.key(i)[0] != texts[i] ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(table.size(), kGroups);
    if (PageMemory::Recycles()) {
        EXPECT_TRUE(onHugePageBoundary(table.key(0)));
        EXPECT_TRUE(advisedHuge(table.key(0), kGroups * 2 * sizeof(std::string_view)));
    }
}

}  // namespace
}  // namespace vornic
