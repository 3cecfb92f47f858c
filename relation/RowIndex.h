// The hash index of a row store: finds the slot of a row equal to a given
// one. Open addressing with linear probing over one 64-bit word per entry
// (the upper half of the row hash and the slot); a hash match is confirmed
// by comparing the rows, so no collision can merge two rows. Internal to
// OrderedDictionary.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Tuple.h"

namespace vornic {

class RowIndex {
public:
    static constexpr uint32_t npos = UINT32_MAX;

    RowIndex() = default;
    RowIndex(const RowIndex&) = default;
    RowIndex& operator=(const RowIndex&) = default;
    // A moved-from index is empty, not stale.
    RowIndex(RowIndex&& o) noexcept
        : table_(std::move(o.table_)), mask_(std::exchange(o.mask_, 0)), count_(std::exchange(o.count_, 0)) {}
    RowIndex& operator=(RowIndex&& o) noexcept {
        table_ = std::move(o.table_);
        o.table_.clear();
        mask_ = std::exchange(o.mask_, 0);
        count_ = std::exchange(o.count_, 0);
        return *this;
    }

    // The slot of the row equal to key, or npos.
    uint32_t find(const Tuple& key, const std::vector<TupleRef>& slots) const { return find(key, key.Hash(), slots); }
    // The same with key's hash worked out by the caller (rows keep none).
    uint32_t find(const Tuple& key, uint64_t hash, const std::vector<TupleRef>& slots) const;
    // Files a slot whose row the index does not hold yet.
    void insert(uint32_t slot, uint64_t hash);
    // Removes the entry of a slot that the index holds.
    void erase(uint32_t slot, uint64_t hash);
    // Indexes every slot anew (all slots must hold rows, all distinct).
    void rebuild(const std::vector<TupleRef>& slots);
    void reserve(size_t rows);
    void clear();
    size_t size() const noexcept { return count_; }

private:
    static uint32_t tagOf(uint64_t hash) noexcept { return static_cast<uint32_t>(hash >> 32); }
    void resize(size_t capacity);
    void place(uint64_t entry);

    std::vector<uint64_t> table_;  // 0 = free, else tag << 32 | (slot + 1)
    size_t mask_ = 0;
    size_t count_ = 0;
};

}  // namespace vornic
