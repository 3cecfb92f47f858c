// Page memory handed out again: what was given back is reused (carved into
// aligned pieces, merged with its neighbours), a zeroed request gets zeroes
// even from memory that was written, a stop while such memory is zeroed
// keeps nothing, memory faulted in ahead keeps its bytes, the bound on
// kept memory holds, and a trim gives it all back, as the freer does once
// idle; the freer's thread keeps nothing. Row lists large enough to sit in
// such memory keep every row and count through growth, reordering, copies
// and drops.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "../base/HangCeiling.h"
#include "PageMemoryTestSupport.h"
#include "base/RunControl.h"
#include "relation/PageMemory.h"
#include "relation/RowFreer.h"
#include "relation/RowList.h"

namespace vornic {
namespace {

using testsupport::kMiB;
using testsupport::onHugePageBoundary;

// Maps bytes, writes every one of them with fill and gives them back, so
// that the next request of that size is served from written pages. The
// address is only compared with later ones, never read through.
char* writeAndGiveBack(size_t bytes, int fill) {
    char* const p = static_cast<char*>(PageMemory::MapUncleared(bytes));
    std::memset(p, fill, bytes);
    PageMemory::Unmap(p, bytes);
    return p;
}

// The tests below read what is kept, so the freer waits an hour before it
// trims (but for the test of that); other tests of this binary run before
// or after, never alongside.
class PageMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        RowFreer::SetIdleBeforeTrim(std::chrono::hours(1));
        RowFreer::Drain();
        PageMemory::Trim();
        if (!PageMemory::Recycles()) GTEST_SKIP() << "memory given back is not kept in this build";
    }
    void TearDown() override {
        PageMemory::Trim();
        RowFreer::SetIdleBeforeTrim(std::chrono::seconds(2));
    }
};

TEST_F(PageMemoryTest, MemoryGivenBackIsHandedOutAgainInAlignedPieces) {
    char* const big = static_cast<char*>(PageMemory::MapUncleared(8 * kMiB));
    ASSERT_TRUE(onHugePageBoundary(big));
    std::memset(big, 0x5a, 8 * kMiB);
    PageMemory::Unmap(big, 8 * kMiB);
    EXPECT_EQ(PageMemory::Kept(), 8 * kMiB);

    // Four blocks carved out of it, none overlapping, all aligned.
    std::vector<char*> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(static_cast<char*>(PageMemory::MapUncleared(PageMemory::kHugePage)));
    std::vector<char*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(sorted[i], big + i * PageMemory::kHugePage);
        EXPECT_TRUE(onHugePageBoundary(sorted[i]));
    }
    EXPECT_EQ(PageMemory::Kept(), 0u);

    // Given back one by one, out of order, they merge into one region
    // again: a request of all of it is served from it.
    for (char* b : {blocks[2], blocks[0], blocks[3], blocks[1]}) PageMemory::Unmap(b, PageMemory::kHugePage);
    EXPECT_EQ(PageMemory::Kept(), 8 * kMiB);
    char* const again = static_cast<char*>(PageMemory::MapUncleared(7 * kMiB + 1));
    EXPECT_EQ(again, big);
    PageMemory::Unmap(again, 7 * kMiB + 1);
}

TEST_F(PageMemoryTest, ZeroedRequestsGetZeroesFromWrittenMemory) {
    for (const size_t bytes : {PageMemory::kHugePage, 20 * kMiB + 4096}) {
        PageMemory::Trim();
        char* const p = writeAndGiveBack(bytes, 0xff);
        char* const z = static_cast<char*>(PageMemory::MapAligned(bytes));
        EXPECT_EQ(z, p);  // the written memory, reused
        EXPECT_TRUE(onHugePageBoundary(z));
        EXPECT_EQ(std::count(z, z + bytes, 0), static_cast<std::ptrdiff_t>(bytes)) << bytes;
        PageMemory::Unmap(z, bytes);
    }
}

// Memory given back in pieces that no one of them holds a request is moved
// into the request's range, largest first, with fresh memory after: the
// pieces are no longer kept (not resident twice), a zeroed request reads
// zeroes throughout, an uncleared one keeps the pieces' bytes at its front
// and the gathered range is given back whole. Two of the pieces were made
// by one mapping each and a third by two neighbouring mappings merged, so
// a piece may span more than one of the system's mappings.
TEST_F(PageMemoryTest, ARequestLargerThanAnyPieceKeptGathersThePieces) {
    for (const bool zeroed : {false, true}) {
        PageMemory::Trim();
        const size_t hp = PageMemory::kHugePage;
        // Pieces of 6, 4 and 2 MiB given back, with live memory between them
        // so that they stay apart.
        char* const a = static_cast<char*>(PageMemory::MapUncleared(6 * kMiB));
        char* const gapA = static_cast<char*>(PageMemory::MapUncleared(hp));
        char* const b1 = static_cast<char*>(PageMemory::MapUncleared(32 * kMiB));  // a mapping of its own
        char* const b2 = static_cast<char*>(PageMemory::MapUncleared(32 * kMiB));
        char* const c = static_cast<char*>(PageMemory::MapUncleared(2 * kMiB));
        std::memset(a, 'a', 6 * kMiB);
        std::memset(b1, 'b', 32 * kMiB);
        std::memset(b2, 'b', 32 * kMiB);
        std::memset(c, 'c', 2 * kMiB);
        PageMemory::Unmap(a, 6 * kMiB);
        PageMemory::Unmap(c, 2 * kMiB);
        PageMemory::Unmap(b1, 32 * kMiB);
        PageMemory::Unmap(b2, 32 * kMiB);
        const size_t keptBefore = PageMemory::Kept();
        ASSERT_EQ(keptBefore, 72 * kMiB);

        // 80 MiB: more than any piece (64 MiB when b1 and b2 merged).
        const size_t bytes = 80 * kMiB - 100;
        char* const p = static_cast<char*>(zeroed ? PageMemory::MapAligned(bytes) : PageMemory::MapUncleared(bytes));
        ASSERT_TRUE(onHugePageBoundary(p));
        EXPECT_EQ(PageMemory::Kept(), 0u) << "every piece moved in";
        if (zeroed) {
            EXPECT_EQ(std::count(p, p + bytes, 0), static_cast<std::ptrdiff_t>(bytes));
        } else {
            // The largest piece first: the merged 64 MiB, then 6, then 2;
            // the rest fresh.
            EXPECT_EQ(std::count(p, p + 64 * kMiB, 'b'), static_cast<std::ptrdiff_t>(64 * kMiB));
            EXPECT_EQ(std::count(p + 64 * kMiB, p + 70 * kMiB, 'a'), static_cast<std::ptrdiff_t>(6 * kMiB));
            EXPECT_EQ(std::count(p + 70 * kMiB, p + 72 * kMiB, 'c'), static_cast<std::ptrdiff_t>(2 * kMiB));
            EXPECT_EQ(std::count(p + 72 * kMiB, p + bytes, 0), static_cast<std::ptrdiff_t>(bytes - 72 * kMiB));
        }
        std::memset(p, 'p', bytes);  // all of it is ours to write
        PageMemory::Unmap(p, bytes);
        EXPECT_EQ(PageMemory::Kept(), PageMemory::Span(bytes));
        PageMemory::Unmap(gapA, hp);
    }
}

// Reused memory past what was asked for (to the end of its last huge
// page) goes back to the system instead of staying resident unused: it
// reads as fresh zeroes, while the part asked for is the reused memory.
TEST_F(PageMemoryTest, ReusedPagesPastTheBytesAskedForGoBack) {
    const size_t span = 8 * kMiB;
    char* const p = writeAndGiveBack(span, 0x7f);
    const size_t asked = 6 * kMiB + 100;
    char* const q = static_cast<char*>(PageMemory::MapUncleared(asked));
    ASSERT_EQ(q, p);
    EXPECT_EQ(q[0], 0x7f);
    EXPECT_EQ(q[asked - 1], 0x7f);
    const size_t tail = 6 * kMiB + 4096;  // the first page past the bytes asked for
    EXPECT_EQ(std::count(q + tail, q + span, 0), static_cast<std::ptrdiff_t>(span - tail));
    PageMemory::Unmap(q, asked);
}

TEST_F(PageMemoryTest, AStopWhileReusedMemoryIsZeroedKeepsNothing) {
    const size_t bytes = 64 * kMiB;
    writeAndGiveBack(bytes, 1);
    std::atomic<bool> stop{true};
    {
        StopFlagScope scope(stop);
        EXPECT_THROW(PageMemory::MapAligned(bytes), RunStopped);
    }
    EXPECT_EQ(PageMemory::Kept(), bytes);  // given back, not lost
    char* const z = static_cast<char*>(PageMemory::MapAligned(bytes));
    EXPECT_EQ(std::count(z, z + bytes, 0), static_cast<std::ptrdiff_t>(bytes));
    PageMemory::Unmap(z, bytes);
}

// Faulting memory in ahead (an extend's room for the rows a stop would
// give up) makes every page resident and keeps what the written ones hold;
// a stop is checked between huge pages and leaves the memory the caller's.
TEST_F(PageMemoryTest, FaultingInMakesPagesResidentKeepsTheirBytesAndStops) {
    const size_t bytes = 6 * kMiB;  // three huge pages
    char* const p = static_cast<char*>(PageMemory::MapUncleared(bytes));
    std::memset(p, 5, kMiB);  // the first page written, the others untouched
    const auto residentPages = [p, bytes] {
        std::vector<unsigned char> in(bytes / 4096);
        EXPECT_EQ(mincore(p, bytes, in.data()), 0);
        return std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
    };
    ASSERT_LT(residentPages(), static_cast<std::ptrdiff_t>(bytes / 4096));
    std::atomic<bool> stop{true};
    {
        StopFlagScope scope(stop);
        EXPECT_THROW(PageMemory::FaultIn(p, bytes), RunStopped);
    }
    PageMemory::FaultIn(p, bytes);
    EXPECT_EQ(residentPages(), static_cast<std::ptrdiff_t>(bytes / 4096));
    EXPECT_EQ(std::count(p, p + kMiB, 5), static_cast<std::ptrdiff_t>(kMiB));
    EXPECT_EQ(std::count(p + 2 * kMiB, p + bytes, 0), static_cast<std::ptrdiff_t>(bytes - 2 * kMiB));
    PageMemory::Unmap(p, bytes);
}

TEST_F(PageMemoryTest, AThreadThatKeepsNothingGivesMemoryBackToTheSystem) {
    void* const p = PageMemory::MapUncleared(4 * kMiB, true);
    std::thread([p] {
        PageMemory::KeepNothingOnThisThread();
        PageMemory::Unmap(p, 4 * kMiB);
    }).join();
    EXPECT_EQ(PageMemory::Kept(), 0u);
    void* const q = PageMemory::MapUncleared(4 * kMiB);
    PageMemory::Unmap(q, 4 * kMiB);  // this thread still keeps it
    EXPECT_EQ(PageMemory::Kept(), 4 * kMiB);
}

// Kept memory nobody asks for goes back once the freer has been idle a
// while: kept under the fixture's hour, then, the while cut short, given
// back by the freer's thread (waited for).
TEST_F(PageMemoryTest, TheFreerTrimsKeptMemoryOnceIdle) {
    void* const p = PageMemory::MapUncleared(4 * kMiB, true);
    PageMemory::Unmap(p, 4 * kMiB);
    EXPECT_EQ(PageMemory::Kept(), 4 * kMiB);
    RowFreer::SetIdleBeforeTrim(std::chrono::milliseconds(1));
    EXPECT_TRUE(testsupport::pollUntil([] { return PageMemory::Kept() == 0; }));
    EXPECT_EQ(PageMemory::Kept(), 0u);
}

TEST_F(PageMemoryTest, KeptMemoryIsBoundedAndTrimmed) {
    // Mappings never written cost nothing; they stand for written ones.
    std::vector<void*> maps;
    for (int i = 0; i < 12; ++i) maps.push_back(PageMemory::MapUncleared(40 * kMiB));
    for (void* m : maps) PageMemory::Unmap(m, 40 * kMiB);
    EXPECT_GT(PageMemory::Kept(), 0u);
    EXPECT_LE(PageMemory::Kept(), 256 * kMiB);
    PageMemory::Trim();
    EXPECT_EQ(PageMemory::Kept(), 0u);
}

// A list of more than half a million rows has its slots mapped: grown,
// reordered, copied for a second holder, cut down and dropped, it holds
// the rows it should, and every row's count comes back to one.
TEST(RowListPages, LargeListsKeepTheirRowsAndCounts) {
    const HeaderRef header = Header::Make({"k"});
    constexpr size_t kRows = 700'000;
    std::vector<TupleRef> made;
    made.reserve(kRows);
    for (size_t i = 0; i < kRows; ++i) made.push_back(Tuple::Make(header, {std::string_view(std::to_string(i))}));
    const auto valueAt = [](const RowList& l, size_t slot) { return std::string(l[slot]->ValueAt(0)); };
    {
        RowList list;
        list.Reserve(1000);
        for (const TupleRef& r : made) list.Append(r);  // grows from the heap into mapped slots
        ASSERT_EQ(list.size(), kRows);
        EXPECT_EQ(valueAt(list, 0), "0");
        EXPECT_EQ(valueAt(list, kRows - 1), std::to_string(kRows - 1));

        std::vector<uint32_t> reversed(kRows);
        std::iota(reversed.rbegin(), reversed.rend(), 0u);
        list.Permute(reversed);
        EXPECT_EQ(valueAt(list, 0), std::to_string(kRows - 1));
        EXPECT_EQ(valueAt(list, kRows - 1), "0");

        RowList other = list.Share();
        other.Append(made[0]);  // a counted copy of its own
        EXPECT_EQ(other.size(), kRows + 1);
        EXPECT_EQ(list.size(), kRows);
        EXPECT_EQ(valueAt(other, 1), std::to_string(kRows - 2));

        list.KeepSlots(100, 600'100);  // long run kept in place, the rest to the freer
        ASSERT_EQ(list.size(), 600'000u);
        EXPECT_EQ(valueAt(list, 0), std::to_string(kRows - 101));
        list.KeepSlots(10, 20);  // a short run moves to a small list of its own
        ASSERT_EQ(list.size(), 10u);
        EXPECT_EQ(valueAt(list, 9), std::to_string(kRows - 120));
    }
    RowFreer::Drain();
    size_t wrong = 0;
    for (const TupleRef& r : made) wrong += r->useCount() != 1 ? 1 : 0;
    EXPECT_EQ(wrong, 0u);
    PageMemory::Trim();
}

}  // namespace
}  // namespace vornic
