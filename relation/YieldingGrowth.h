// Room in a growing buffer for what comes next. A writer's text, or a
// grouping's table of keys, can grow to hundreds of megabytes, and each time
// it outgrows its buffer everything so far is copied into a new one at once:
// a quarter of a gigabyte with no stop check on the way. Grown here, a large
// buffer is copied in slices with a stop check between them, and its old
// memory is given back on the freer's thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "RowFreer.h"
#include "base/RunControl.h"

namespace vornic {

// The slice copied between two stop checks.
inline constexpr size_t kGrowthSlice = size_t{8} << 20;

// Makes room for at least more bytes past text's end (the next value of a
// row, say), so that appending them does not reallocate. Raises RunStopped
// when the run is stopped while a large text is copied; text is then as it
// was.
inline void MakeRoom(std::string& text, size_t more);

// The growth behind MakeRoom: at least doubles the buffer, copying slice
// bytes at a time. For tests, which grow small texts in small slices.
void GrowText(std::string& text, size_t more, size_t slice = kGrowthSlice);

inline void MakeRoom(std::string& text, size_t more) {
    if (text.capacity() - text.size() < more) [[unlikely]] GrowText(text, more);
}

// Gives a large vector's memory back on the freer's thread (v is left
// empty); a small one is left to its owner.
template <typename T, typename A>
void GiveBackLarge(std::vector<T, A>&& v) noexcept {
    if (v.capacity() * sizeof(T) >= kGrowthSlice) RowFreer::HandValue(std::move(v));
}

// The same for a vector of plain values: room for more elements past its
// end, so that growing it by up to more never reallocates. A stop while a
// large vector is copied leaves it as it was.
template <typename T, typename A>
void GrowVector(std::vector<T, A>& v, size_t more, size_t slice = kGrowthSlice) {
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t size = v.size();
    const size_t wanted = std::max(size + more, v.capacity() * 2);
    const size_t perSlice = std::max<size_t>(1, slice / sizeof(T));
    if (size <= perSlice) {
        v.reserve(wanted);
        return;
    }
    std::vector<T, A> bigger(v.get_allocator());
    struct Partial {
        std::vector<T, A>* v;
        ~Partial() {
            if (v != nullptr) GiveBackLarge(std::move(*v));
        }
    } partial{&bigger};
    bigger.reserve(wanted);
    for (size_t at = 0; at < size; at += perSlice) {
        if (at != 0) yieldPoint();
        const size_t n = std::min(perSlice, size - at);
        bigger.insert(bigger.end(), v.begin() + static_cast<std::ptrdiff_t>(at),
                      v.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    v.swap(bigger);  // bigger, now the old buffer, goes as partial ends
}

template <typename T, typename A>
inline void MakeRoom(std::vector<T, A>& v, size_t more) {
    if (v.capacity() - v.size() < more) [[unlikely]] GrowVector(v, more);
}

}  // namespace vornic
