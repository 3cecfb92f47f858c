// Memory straight from the system for the row pool's blocks and large row
// indexes, aligned to a huge-page boundary and handed out zeroed. The
// mappings ask for no huge pages: the system's own policy decides. On the
// virtual machines we run on, a huge page that the guest has not touched
// lately costs up to 2.7 s per GiB to fault in (its host backs it lazily),
// against ~0.45 s per GiB in 4 KiB pages, and the fewer TLB misses of huge
// pages win back far less than that on a run of ten million rows. The
// alignment still lets a system that backs all memory by huge pages do so.
#pragma once

#include <cstddef>

namespace vornic::PageMemory {

constexpr size_t kHugePage = size_t{1} << 21;

// bytes of zeroed memory starting on a huge-page boundary; std::bad_alloc
// when the system refuses.
void* MapAligned(size_t bytes);
// Gives back what MapAligned handed out.
void Unmap(void* p, size_t bytes) noexcept;

}  // namespace vornic::PageMemory
