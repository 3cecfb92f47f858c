// Memory for rows. Rows are small, numerous and made and dropped in bulk, so
// they come from a pool of size classes carved out of 2 MiB blocks instead of one malloc each:
// a row then costs a free-list pop under a lock.
// Freed rows go back to their class and are reused; the blocks go back to
// the system when every row of a large pool is gone.
// Internal to Tuple.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornic::TuplePool {

// At least size bytes, aligned for a Tuple. Large sizes go to the heap.
void* allocate(size_t size);
// Returns memory from allocate(size) with the same size.
void release(void* p, size_t size) noexcept;

// A free row, linked into its size class's list. Rows are 4-byte aligned,
// so the link is read and written as a packed field.
struct [[gnu::packed]] FreeNode {
    FreeNode* next;
};

// Releases gathered and handed back to the pool together, for a caller
// that frees many rows in a row (a dropped list): the freed rows are linked
// into chains per size class outside the pool's lock, and the chains go
// back under one lock per batch instead of one per row, so a thread that
// frees millions of rows and one that makes rows meanwhile seldom meet on
// the lock. A row added stays counted in use until its batch goes back
// (when it fills, or when the batch ends).
class ReleaseBatch {
public:
    ReleaseBatch() noexcept = default;
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;
    ~ReleaseBatch() { flush(); }

    // As release(p, size), deferred.
    void add(void* p, size_t size) noexcept;
    // Hands back what has been added so far.
    void flush() noexcept;

    static constexpr size_t kClassCount = 128;  // size classes of the pool

private:
    static constexpr size_t kClasses = kClassCount;
    static constexpr unsigned kRowsPerBatch = 256;
    static_assert(kClasses % 64 == 0);
    uint64_t classes_[kClasses / 64] = {};  // bit c % 64 of word c / 64: chain c holds rows
    unsigned rows_ = 0;
    size_t bytes_ = 0;
    FreeNode* head_[kClasses];  // valid where classes_ says so
    FreeNode* tail_[kClasses];
};

// Bytes handed out and not yet released (in whole size classes), and bytes
// of blocks taken from the system; for measurements.
struct Usage {
    size_t inUse = 0;
    size_t reserved = 0;
};
Usage usage();

}  // namespace vornic::TuplePool
