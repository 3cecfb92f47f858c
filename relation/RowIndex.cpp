// Linear probing with backward-shift deletion, so removals leave no
// tombstones and lookups stay short however many rows come and go.
#include "RowIndex.h"

#include <bit>

#include "expression/Errors.h"

namespace vornic {

namespace {

constexpr size_t kMinCapacity = 16;

// The number of entries for rows at a load of at most one half.
size_t capacityFor(size_t rows) { return std::bit_ceil(std::max(kMinCapacity, rows * 2)); }

}  // namespace

uint32_t RowIndex::find(const Tuple& key, uint64_t hash, const std::vector<TupleRef>& slots) const {
    if (count_ == 0) return npos;
    const uint32_t tag = tagOf(hash);
    for (size_t i = tag & mask_;; i = (i + 1) & mask_) {
        const uint64_t e = table_[i];
        if (e == 0) return npos;
        if (static_cast<uint32_t>(e >> 32) == tag) {
            const uint32_t slot = static_cast<uint32_t>(e) - 1;
            if (Tuple::SameRow(*slots[slot], key)) return slot;
        }
    }
}

void RowIndex::place(uint64_t entry) {
    size_t i = (entry >> 32) & mask_;
    while (table_[i] != 0) i = (i + 1) & mask_;
    table_[i] = entry;
}

void RowIndex::insert(uint32_t slot, uint64_t hash) {
    if (slot >= npos - 1) throw InvalidArgumentError("Row store full");
    if ((count_ + 1) * 2 > table_.size()) resize(capacityFor(count_ + 1));
    place(static_cast<uint64_t>(tagOf(hash)) << 32 | (slot + 1));
    ++count_;
}

void RowIndex::erase(uint32_t slot, uint64_t hash) {
    const uint64_t wanted = static_cast<uint64_t>(tagOf(hash)) << 32 | (slot + 1);
    size_t i = (wanted >> 32) & mask_;
    while (table_[i] != wanted) {
        if (table_[i] == 0) return;  // not indexed: nothing to do
        i = (i + 1) & mask_;
    }
    // Pull later entries of the probe run back over the gap, so that every
    // entry stays reachable from its home position without tombstones.
    for (size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
        const uint64_t e = table_[j];
        if (e == 0) break;
        const size_t home = (e >> 32) & mask_;
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            table_[i] = e;
            i = j;
        }
    }
    table_[i] = 0;
    --count_;
}

void RowIndex::resize(size_t capacity) {
    std::vector<uint64_t> old = std::move(table_);
    table_.assign(capacity, 0);
    mask_ = capacity - 1;
    for (uint64_t e : old) {
        if (e != 0) place(e);
    }
}

void RowIndex::reserve(size_t rows) {
    if (rows * 2 > table_.size()) resize(capacityFor(rows));
}

void RowIndex::rebuild(const std::vector<TupleRef>& slots) {
    table_.assign(capacityFor(slots.size()), 0);
    mask_ = table_.size() - 1;
    count_ = 0;
    for (size_t s = 0; s < slots.size(); ++s) {
        place(static_cast<uint64_t>(tagOf(slots[s]->Hash())) << 32 | (s + 1));
        ++count_;
    }
}

void RowIndex::clear() {
    table_.clear();
    mask_ = 0;
    count_ = 0;
}

}  // namespace vornic
