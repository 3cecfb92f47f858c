// Growing and freeing the projection's group table; the probe is inline.
#include "GroupTable.h"

#include "base/RunControl.h"

namespace vornic::relation_internal {

GroupTable::~GroupTable() {
    GiveBackLarge(std::move(keys_));
    GiveBackLarge(std::move(hashes_));
    GiveBackLarge(std::move(slots_));
}

// Capacity must be a power of two, as capacity - 1 is the mask, and exceed the number of groups,
// or a probe might never meet a free slot.
void GroupTable::rehash(size_t capacity) {
    PageVector<uint32_t> fresh;
    fresh.reserve(capacity);
    const size_t perSlice = kGrowthSlice / sizeof(uint32_t);
    while (fresh.size() < capacity) {
        if (!fresh.empty()) yieldPoint();
        fresh.resize(std::min(capacity, fresh.size() + perSlice));
    }
    const size_t mask = capacity - 1;
    for (size_t g = 0; g < hashes_.size(); ++g) {
        // The groups are known to differ, so stored hashes place them without comparing keys: hash
        // 100 starts at slot 36 of 64, but at slot 100 of 128.
        size_t s = hashes_[g] & mask;
        while (fresh[s] != 0) s = (s + 1) & mask;
        fresh[s] = static_cast<uint32_t>(g + 1);
        if ((g & 0xffff) == 0xffff) yieldPoint();
    }
    GiveBackLarge(std::move(slots_));
    slots_ = std::move(fresh);
    // Changes together with slots_, since groupOf wraps its probe by this mask.
    mask_ = mask;
}

}  // namespace vornic::relation_internal
