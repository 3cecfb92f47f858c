// An allocator for the growing tables of a pass (a grouping's slots, keys
// and running totals): an allocation of a huge page or more comes from
// PageMemory, where the system may back it by huge pages and where it is
// handed out again once given back; a smaller one from the heap. With a
// group per row such a table reaches hundreds of megabytes and is probed
// all over. Not under AddressSanitizer, which sees overruns on the heap
// only (as with row lists). Internal to the relation operators.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "PageMemory.h"

namespace vornic::relation_internal {

template <typename T>
struct PageAllocator {
    static_assert(alignof(T) <= alignof(std::max_align_t), "the heap's alignment serves small buffers");
    using value_type = T;

    PageAllocator() noexcept = default;
    template <typename U>
    PageAllocator(const PageAllocator<U>&) noexcept {}

    // Whether n elements lie in PageMemory (else on the heap).
    static bool Mapped(size_t n) noexcept { return PageMemory::Recycles() && n >= kMappedCount; }

    T* allocate(size_t n) {
        if (n > kMaxCount) throw std::bad_array_new_length();
        if (Mapped(n)) return static_cast<T*>(PageMemory::MapUncleared(n * sizeof(T)));
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        if (Mapped(n)) PageMemory::Unmap(p, n * sizeof(T));
        else ::operator delete(p);
    }

    template <typename U>
    bool operator==(const PageAllocator<U>&) const noexcept { return true; }

private:
    static constexpr size_t kMappedCount = (PageMemory::kHugePage + sizeof(T) - 1) / sizeof(T);
    static constexpr size_t kMaxCount = ~size_t{0} / sizeof(T);
};

// A vector whose large buffers lie in PageMemory.
template <typename T>
using PageVector = std::vector<T, PageAllocator<T>>;

}  // namespace vornic::relation_internal
