// Huge pages asked for where memory is large and long-lived: every range
// page memory hands out (fresh, carved off kept memory, gathered from kept
// pieces) lies in mappings advised for huge pages on whole huge pages. The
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

#include "relation/PageMemory.h"
#include "relation/RowFreer.h"

namespace vornic {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

bool aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % PageMemory::kHugePage == 0; }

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
            ASSERT_TRUE(aligned(p));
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

}  // namespace
}  // namespace vornic
