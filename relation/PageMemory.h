// Memory straight from the system for the row pool's blocks and large row
// indexes: aligned to a huge page and offered huge pages, so a table or a
// block of 2 MiB costs one page-table entry and one fault. The system hands
// the pages out zeroed.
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
