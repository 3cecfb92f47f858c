// Size classes of 4 bytes up to 512, one free list each, refilled by
// bumping through 2 MiB blocks; one lock, since rows may be dropped on
// another thread than the one that made them. A row needs only 4-byte
// alignment (it reads its 8-byte fields through memcpy): a finer step
// wastes half as much per row, about 3 bytes of a ten-million-row file's
// ~77. When the last row is freed
// and the pool holds much memory, the blocks go back to the system. Under
// AddressSanitizer every row is its own heap allocation, so use-after-free
// is still caught.
#include "TuplePool.h"

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <thread>
#include <new>
#include <vector>

#include "PageMemory.h"
#include "base/Sanitizers.h"

namespace vornic::TuplePool {

namespace {

constexpr bool kPooled = !kAddressSanitizer;

constexpr size_t kGranule = 4;
constexpr size_t kMaxPooled = 512;
constexpr size_t kClasses = kMaxPooled / kGranule;
constexpr size_t kBlock = PageMemory::kHugePage;
// Below this the blocks are kept when the pool empties, so a few rows made
// and dropped in turn do not map and unmap a block each time.
constexpr size_t kKeptWhenEmpty = size_t{64} << 20;

// The pool's lock, held for the few instructions of a pop or a push (and
// rarely for a block's mapping): one atomic exchange to take it and a plain
// store to let it go, where a mutex costs two atomic operations and two
// calls per row. A waiter reads until it looks free, yielding meanwhile.
class SpinLock {
public:
    void lock() noexcept {
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

struct Pool {
    SpinLock lock;
    FreeNode* free[kClasses] = {};
    char* bump = nullptr;
    char* bumpEnd = nullptr;
    std::vector<char*> blocks;
    Usage counts;

    void* take(size_t cls) {
        const std::lock_guard<SpinLock> guard(lock);
        const size_t bytes = (cls + 1) * kGranule;
        if (FreeNode* n = free[cls]) {
            free[cls] = n->next;
            counts.inUse += bytes;
            return n;
        }
        // Counted only once it is had: a refused block throws, and a row
        // never handed out must not keep the pool from emptying.
        if (static_cast<size_t>(bumpEnd - bump) < bytes) newBlock();
        void* p = bump;
        bump += bytes;
        counts.inUse += bytes;
        return p;
    }

    void give(void* p, size_t cls) noexcept {
        const std::lock_guard<SpinLock> guard(lock);
        counts.inUse -= (cls + 1) * kGranule;
        auto* n = static_cast<FreeNode*>(p);
        n->next = free[cls];
        free[cls] = n;
        if (counts.inUse == 0 && counts.reserved > kKeptWhenEmpty) releaseAll();
    }

    // Chains of freed rows, one per class set in classes, linked by the
    // caller; bytes is what they held in all.
    void giveChains(FreeNode* const* heads, FreeNode* const* tails, const uint64_t* classes, size_t bytes) noexcept {
        const std::lock_guard<SpinLock> guard(lock);
        counts.inUse -= bytes;
        for (size_t word = 0; word < kClasses / 64; ++word) {
            for (uint64_t bits = classes[word]; bits != 0; bits &= bits - 1) {
                const size_t cls = word * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
                tails[cls]->next = free[cls];
                free[cls] = heads[cls];
            }
        }
        if (counts.inUse == 0 && counts.reserved > kKeptWhenEmpty) releaseAll();
    }

    // Every row is free: the free lists only point into the blocks, so all
    // of it can go back to the system at once.
    void releaseAll() noexcept {
        for (char* block : blocks) PageMemory::Unmap(block, kBlock);
        blocks.clear();
        for (FreeNode*& head : free) head = nullptr;
        bump = bumpEnd = nullptr;
        counts.reserved = 0;
    }

    // The rest of the old block is left unused (under one class size).
    // A block is one huge page's size, aligned to it; rows are written
    // before they are read, so it need not come zeroed (it may be memory
    // a dropped list or index gave back, see PageMemory), and the rows
    // fill it soon, so its fresh pages are faulted in at once. Out of
    // line: a row's allocation then saves and restores only the few
    // registers of a pop.
    [[gnu::noinline, gnu::cold]] void newBlock() {
        char* const block = static_cast<char*>(PageMemory::MapUncleared(kBlock, true));
        try {
            blocks.push_back(block);
        } catch (const std::bad_alloc&) {
            PageMemory::Unmap(block, kBlock);
            throw;
        }
        bump = block;
        bumpEnd = block + kBlock;
        counts.reserved += kBlock;
    }
};

[[gnu::always_inline]] inline Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: rows may outlive static destruction
    return *p;
}

// A free row holds its list's link, so no class is below a pointer's size.
size_t classOf(size_t size) { return (std::max(size, sizeof(FreeNode)) + kGranule - 1) / kGranule - 1; }

}  // namespace

void* allocate(size_t size) {
    if (!kPooled || size > kMaxPooled) return ::operator new(size);
    return pool().take(classOf(size));
}

void release(void* p, size_t size) noexcept {
    if (!kPooled || size > kMaxPooled) {
        ::operator delete(p);
        return;
    }
    pool().give(p, classOf(size));
}

static_assert(ReleaseBatch::kClassCount == kClasses, "a batch keeps a chain per size class");

void ReleaseBatch::add(void* p, size_t size) noexcept {
    if (!kPooled || size > kMaxPooled) {
        ::operator delete(p);
        return;
    }
    const size_t cls = classOf(size);
    auto* n = static_cast<FreeNode*>(p);
    uint64_t& word = classes_[cls / 64];
    const uint64_t bit = uint64_t{1} << (cls % 64);
    if ((word & bit) == 0) {
        word |= bit;
        tail_[cls] = n;
        n->next = nullptr;
    } else {
        n->next = head_[cls];
    }
    head_[cls] = n;
    bytes_ += (cls + 1) * kGranule;
    if (++rows_ == kRowsPerBatch) flush();
}

void ReleaseBatch::flush() noexcept {
    if (rows_ == 0) return;
    pool().giveChains(head_, tail_, classes_, bytes_);
    classes_[0] = 0;
    classes_[1] = 0;
    rows_ = 0;
    bytes_ = 0;
}

Usage usage() {
    if (!kPooled) return {};
    Pool& p = pool();
    const std::lock_guard<SpinLock> guard(p.lock);
    return p.counts;
}

}  // namespace vornic::TuplePool
