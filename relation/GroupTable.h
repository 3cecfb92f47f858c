// The groups of a grouped projection, numbered in order of first appearance
// and found by a row's values in the grouping columns: one hash probe,
// confirmed by comparing the values. A group keeps its first row's values
// as views: the rows outlive the table. Its arrays lie in PageMemory once
// they are large (PageAllocator): with a group per row they are hundreds of
// megabytes, probed all over. Internal to the relation operators.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

#include "PageAllocator.h"
#include "SameText.h"
#include "YieldingGrowth.h"

namespace vornic::relation_internal {

class GroupTable {
public:
    explicit GroupTable(size_t width) : width_(width) { rehash(64); }
    // With a group per row the table is hundreds of megabytes, whose
    // release would hold up the end of the projection, or a stop.
    ~GroupTable();
    GroupTable(const GroupTable&) = delete;
    GroupTable& operator=(const GroupTable&) = delete;

    // The number of the group of key (width values); a key unlike every
    // earlier one opens the next group.
    uint32_t groupOf(const std::string_view* key) {
        const uint64_t hash = hashOf(key);
        size_t s = hash & mask_;
        for (;; s = (s + 1) & mask_) {
            const uint32_t g = slots_[s];
            if (g == 0) break;
            if (hashes_[g - 1] == hash && std::equal(key, key + width_, keys_.data() + (g - 1) * width_, sameText)) {
                return g - 1;
            }
        }
        const auto g = static_cast<uint32_t>(hashes_.size());
        // When every row is a group of its own, the keys reach hundreds of
        // megabytes: they grow with stop checks.
        MakeRoom(keys_, width_);
        MakeRoom(hashes_, 1);
        keys_.insert(keys_.end(), key, key + width_);
        hashes_.push_back(hash);
        slots_[s] = g + 1;
        if (hashes_.size() * 2 > slots_.size()) rehash(slots_.size() * 2);
        return g;
    }

    size_t size() const noexcept { return hashes_.size(); }
    // The values of group g in the grouping columns.
    const std::string_view* key(size_t g) const { return keys_.data() + g * width_; }

private:
    // XXH3 of each value, seeded with the hash so far; it takes a value's
    // length in, so value boundaries count.
    uint64_t hashOf(const std::string_view* key) const {
        uint64_t k = 0x6a09e667f3bcc909ULL;
        for (size_t c = 0; c < width_; ++c) k = XXH3_64bits_withSeed(key[c].data(), key[c].size(), k);
        return k;
    }
    // The new slots are cleared and filled with stop checks on the way;
    // the table stays as it was until they are complete.
    void rehash(size_t capacity);

    const size_t width_;
    PageVector<uint32_t> slots_;  // 0 = free, else group + 1
    size_t mask_ = 0;
    PageVector<std::string_view> keys_;  // width_ per group
    PageVector<uint64_t> hashes_;
};

}  // namespace vornic::relation_internal
