// An array for a pass over a large relation (a join's build tables, one
// entry per row, and its slot table), from PageMemory and back to it when
// the pass is done, so that what the run makes next reuses it. From the
// heap it would stay resident as free heap through the rest of the run,
// some MB at its peak. Untouched pages cost nothing, so it may be sized for
// the worst case. Internal to the relation operators.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>

#include "PageMemory.h"

namespace vornic::relation_internal {

template <typename T>
class ScratchArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    enum Start { Zeroed, Uncleared };
    ScratchArray() noexcept = default;
    ScratchArray(size_t count, Start start) : count_(count), bytes_(count == 0 ? 1 : count * sizeof(T)) {
        data_ = static_cast<T*>(start == Zeroed ? PageMemory::MapAligned(bytes_) : PageMemory::MapUncleared(bytes_));
    }
    ~ScratchArray() {
        if (data_ != nullptr) PageMemory::Unmap(data_, bytes_);
    }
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
    size_t size() const noexcept { return count_; }
    std::span<const T> view() const noexcept { return {data_, count_}; }

private:
    size_t count_ = 0;
    size_t bytes_ = 0;
    T* data_ = nullptr;
};

}  // namespace vornic::relation_internal
