// An array for a pass over a large relation (a join's build tables, one
// entry per row, and its slot table), from PageMemory and back to it when
// the pass is done, so that what the run makes next reuses it. From the
// heap it would stay resident as free heap through the rest of the run,
// some MB at its peak. Untouched pages cost nothing, so it may be sized for
// the worst case. An array smaller than a huge page comes from the heap:
// in PageMemory its first touch would fault in a whole huge page, 2 MiB
// zeroed for a join of a few rows. Internal to the relation operators.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "PageMemory.h"

namespace vornic::relation_internal {

template <typename T>
class ScratchArray {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(alignof(T) <= alignof(std::max_align_t), "the heap's alignment serves small arrays");

public:
    enum Start { Zeroed, Uncleared };
    ScratchArray() noexcept = default;
    ScratchArray(size_t count, Start start) : count_(count), bytes_(count == 0 ? 1 : count * sizeof(T)) {
        if (!Mapped(bytes_)) {
            void* const p = start == Zeroed ? std::calloc(1, bytes_) : std::malloc(bytes_);
            if (p == nullptr) throw std::bad_alloc();
            data_ = static_cast<T*>(p);
            return;
        }
        data_ = static_cast<T*>(start == Zeroed ? PageMemory::MapAligned(bytes_) : PageMemory::MapUncleared(bytes_));
    }
    ~ScratchArray() {
        if (data_ == nullptr) return;
        if (Mapped(bytes_)) PageMemory::Unmap(data_, bytes_);
        else std::free(data_);
    }
    // Whether an array of bytes lies in PageMemory (else on the heap).
    static constexpr bool Mapped(size_t bytes) noexcept { return bytes >= PageMemory::kHugePage; }
    ScratchArray(ScratchArray&& o) noexcept
        : count_(std::exchange(o.count_, 0)), bytes_(std::exchange(o.bytes_, 0)), data_(std::exchange(o.data_, nullptr)) {}
    ScratchArray& operator=(ScratchArray&& o) noexcept {
        if (this != &o) {
            ScratchArray gone(std::move(*this));
            count_ = std::exchange(o.count_, 0);
            bytes_ = std::exchange(o.bytes_, 0);
            data_ = std::exchange(o.data_, nullptr);
        }
        return *this;
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T& operator[](size_t i) noexcept { return data_[i]; }
    const T& operator[](size_t i) const noexcept { return data_[i]; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    size_t size() const noexcept { return count_; }
    std::span<const T> view() const noexcept { return {data_, count_}; }

private:
    size_t count_ = 0;
    size_t bytes_ = 0;
    T* data_ = nullptr;
};

}  // namespace vornic::relation_internal
