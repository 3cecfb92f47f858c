// Memory for rows. Rows are small, numerous and made and dropped in bulk, so
// they come from a pool of size classes carved out of 2 MiB blocks instead of one malloc each:
// a row then costs a free-list pop under a lock.
// Freed rows go back to their class and are reused; the blocks go back to
// the system when every row of a large pool is gone.
// Internal to Tuple.
#pragma once

#include <cstddef>

namespace vornic::TuplePool {

// At least size bytes, aligned for a Tuple. Large sizes go to the heap.
void* allocate(size_t size);
// Returns memory from allocate(size) with the same size.
void release(void* p, size_t size) noexcept;

// Bytes handed out and not yet released (in whole size classes), and bytes
// of blocks taken from the system; for measurements.
struct Usage {
    size_t inUse = 0;
    size_t reserved = 0;
};
Usage usage();

}  // namespace vornic::TuplePool
