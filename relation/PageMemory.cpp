// Aligned mappings: map one huge page more than asked and cut the unaligned
// ends off, so that the rest starts on a boundary.
#include "PageMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace vornic::PageMemory {

void* MapAligned(size_t bytes) {
    const size_t mapped = bytes + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    char* const start = static_cast<char*>(raw);
    char* const aligned =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
    char* const tail = aligned + bytes;
    if (tail < start + mapped) munmap(tail, static_cast<size_t>(start + mapped - tail));
    return aligned;
}

void Unmap(void* p, size_t bytes) noexcept { munmap(p, bytes); }

}  // namespace vornic::PageMemory
