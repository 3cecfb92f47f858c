// Building the hash join's bucket table: the rows are grouped by key in a
// first pass (a scratch table of bucket numbers, confirmed through the
// rows), then each bucket of several rows is written once into the arena
// and the probe table is sized on the buckets, not the rows, so a column
// of few keys makes a small table however many rows it has.
#include "JoinBuckets.h"

#include <algorithm>
#include <array>
#include <new>

#include "ScratchArray.h"
#include "base/RunControl.h"

namespace vornic::join_internal {

using relation_internal::ScratchArray;

namespace {

size_t tableSize(size_t entries) {
    size_t capacity = 16;
    while (capacity < entries * 2) capacity <<= 1;
    return capacity;
}

size_t roundUp8(size_t n) { return (n + 7) & ~size_t{7}; }

// Rows or buckets whose table entries are asked for ahead of filing them.
constexpr size_t kBatch = 16;

}  // namespace

JoinBuckets::JoinBuckets(const OrderedDictionary& rows, const Header& h, const std::vector<size_t>& cols,
                         const StandIns* standIns)
    : cols_(cols) {
    // The rows are read here once and their relation is done with after
    // the join (popped, or replaced by the result): the entries its load
    // left for an index are given back first, so the table below can take
    // their memory. Should the relation be searched after all (the join
    // failed), its index is made by hashing its rows.
    rows.ForgetLoadEntries();
    if (fileUniqueHeldKeys(rows, h, standIns)) {
        holdsStandIns_ = standIns != nullptr;
        return;
    }
    const size_t width = cols.size();
    const auto keyOf = [&](const Tuple& row, std::string_view* key) {
        for (size_t k = 0; k < width; ++k) key[k] = row.ValueIn(h, cols[k]);
    };

    // Pass 1: each row's bucket, buckets numbered in order of their first
    // row, through a scratch table of (tag, bucket number + 1).
    struct Bucket {
        const Tuple* first;
        uint64_t hash;
        uint64_t count;
        uint64_t at;  // the bucket's place in the arena, then where its next row pointer goes
    };
    struct Entry {
        uint32_t tag;
        uint32_t bucket;  // 0: free
    };
    const auto rowCount = static_cast<size_t>(rows.Count());
    ScratchArray<Bucket> buckets(rowCount, ScratchArray<Bucket>::Uncleared);
    size_t bucketCount = 0;
    ScratchArray<uint32_t> bucketOf(rowCount, ScratchArray<uint32_t>::Uncleared);
    {
        const size_t entries = tableSize(rowCount);
        const size_t mask = entries - 1;
        ScratchArray<Entry> table(entries, ScratchArray<Entry>::Zeroed);  // all free
        // The rows go in batches: the keys of a batch are hashed and their
        // home entries asked for first, then the rows are filed in order,
        // so the table's cache misses overlap.
        std::vector<std::string_view> keys(kBatch * width), other(width);
        std::array<const Tuple*, kBatch> batch{};
        std::array<uint64_t, kBatch> hashes{};
        size_t i = 0;
        auto it = rows.begin();
        while (i < rowCount) {
            const size_t n = std::min(kBatch, rowCount - i);
            for (size_t r = 0; r < n; ++r, ++it) {
                batch[r] = it->get();
                std::string_view* key = keys.data() + r * width;
                keyOf(*batch[r], key);
                hashes[r] = hashOf(std::span<const std::string_view>(key, width));
                __builtin_prefetch(&table[hashes[r] & mask]);
            }
            for (size_t r = 0; r < n; ++r) {
                const std::string_view* key = keys.data() + r * width;
                const uint64_t hash = hashes[r];
                const auto tag = static_cast<uint32_t>(hash >> 32);
                size_t s = hash & mask;
                uint32_t b = UINT32_MAX;
                for (; table[s].bucket != 0; s = (s + 1) & mask) {
                    if (table[s].tag != tag) continue;
                    keyOf(*buckets[table[s].bucket - 1].first, other.data());
                    if (std::equal(key, key + width, other.begin(), relation_internal::sameText)) {
                        b = table[s].bucket - 1;
                        break;
                    }
                }
                if (b == UINT32_MAX) {
                    b = static_cast<uint32_t>(bucketCount++);
                    buckets[b] = Bucket{batch[r], hash, 0, 0};
                    table[s] = Entry{tag, b + 1};
                }
                ++buckets[b].count;
                bucketOf[i++] = b;
                yieldPoint();
            }
        }
    }
    buckets_ = bucketCount;

    // A bucket of one row over h needs no place in the arena: its slot
    // points at the row.
    const auto direct = [&](const Bucket& b) {
        return b.count == 1 && b.first->IsOver(h) && (reinterpret_cast<uintptr_t>(b.first) & ~kPlaceBits) == 0;
    };

    // Pass 2: the other buckets' places in the arena, then their sizes,
    // keys and rows written in.
    std::vector<std::string_view> key(width);
    size_t bytes = 0;
    for (size_t n = 0; n < bucketCount; ++n) {
        Bucket& b = buckets[n];
        if (direct(b)) continue;
        ++arenaBuckets_;
        keyOf(*b.first, key.data());
        b.at = bytes;
        bytes += sizeof(uint32_t);
        for (std::string_view v : key) bytes += sizeof(uint32_t) + v.size();
        bytes = roundUp8(bytes) + b.count * sizeof(const Tuple*);
    }
    if (bytes > kPlaceBits) throw std::bad_alloc();  // past what a slot can point at
    if (bytes != 0) arena_ = ScratchArray<unsigned char>(bytes, ScratchArray<unsigned char>::Uncleared);
    unsigned char* const base = arena_.data();
    for (size_t n = 0; n < bucketCount; ++n) {
        Bucket& b = buckets[n];
        if (direct(b)) continue;
        keyOf(*b.first, key.data());
        unsigned char* p = base + b.at;
        const auto count = static_cast<uint32_t>(b.count);
        std::memcpy(p, &count, sizeof count);
        p += sizeof count;
        for (std::string_view v : key) {
            const auto length = static_cast<uint32_t>(v.size());
            std::memcpy(p, &length, sizeof length);
            p += sizeof length;
            if (length != 0) std::memcpy(p, v.data(), length);
            p += length;
        }
        // The padding before the row pointers is never read; zero it so
        // the arena holds no indeterminate bytes.
        unsigned char* const members = base + roundUp8(static_cast<size_t>(p - base));
        std::memset(p, 0, static_cast<size_t>(members - p));
        b.at = static_cast<uint64_t>(members - base);
        yieldPoint();
    }
    if (arenaBuckets_ != 0) {
        size_t i = 0;
        for (const TupleRef& row : rows) {
            Bucket& b = buckets[bucketOf[i++]];
            if (!direct(b)) {
                new (base + b.at) const Tuple*(row.get());
                b.at += sizeof(const Tuple*);
            }
            yieldPoint();
        }
    }

    // Pass 3: the probe table, sized on the buckets (about 60 % full, so
    // a probe for a missing key ends after a few slots): a slot per
    // bucket, pointing at its row or its place in the arena (where the
    // previous arena bucket's rows end). A row at an address past 48 bits
    // cannot sit in a slot: its bucket goes to the arena like any other.
    // A direct row's key of one short value is held in the slot itself
    // when the row can be a partner (see countReference).
    size_ = std::max<size_t>(16, bucketCount + bucketCount * 2 / 3);
    slots_ = ScratchArray<Slot>(size_, ScratchArray<Slot>::Zeroed);
    uint64_t start = 0;
    for (size_t n = 0; n < bucketCount; ++n) {
        // The home slot of a bucket further on is asked for now.
        if (n + kBatch < bucketCount) __builtin_prefetch(&slots_[home(buckets[n + kBatch].hash)]);
        const Bucket& b = buckets[n];
        size_t s = home(b.hash);
        while (slots_[s].place != 0) s = next(s);
        if (direct(b)) {
            const auto row = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b.first));
            const unsigned depth = b.first->Depth();
            HeldKey held{0, kNoLength};
            if (depth < Tuple::kMaxDepth) {
                keyOf(*b.first, key.data());
                held = heldKeyOf(key);
            }
            if (held.length != kNoLength) {
                slots_[s] = Slot{row | kHeldBit | held.length | uint64_t{depth} << kDepthShift, held.word};
                ++heldKeys_;
            } else {
                slots_[s] = Slot{row, b.hash};
            }
        } else {
            slots_[s] = Slot{start | kBucketBit, b.hash};
            start = b.at;
        }
        yieldPoint();
    }
}

bool JoinBuckets::fileUniqueHeldKeys(const OrderedDictionary& rows, const Header& h,
                                     const StandIns* standIns) {
    if (cols_.size() != 1) return false;
    const auto rowCount = static_cast<size_t>(rows.Count());
    if (standIns != nullptr && standIns->of.size() != rowCount) return false;
    // The table the general filing makes when every key has one row.
    size_ = std::max<size_t>(16, rowCount + rowCount * 2 / 3);
    slots_ = ScratchArray<Slot>(size_, ScratchArray<Slot>::Zeroed);
    std::array<const Tuple*, kBatch> batch{};
    std::array<uint64_t, kBatch> hashes{};
    std::array<HeldKey, kBatch> held{};
    const auto giveUp = [&] {
        slots_ = {};
        size_ = 0;
        return false;
    };
    size_t i = 0;
    auto it = rows.begin();
    while (i < rowCount) {
        // The keys of a batch are read and their home slots asked for,
        // then the rows are filed in order.
        const size_t n = std::min(kBatch, rowCount - i);
        for (size_t r = 0; r < n; ++r, ++it) {
            const Tuple* row = it->get();
            batch[r] = standIns == nullptr ? row : standIns->rows[standIns->of[i + r]].get();
            if (!row->IsOver(h) || batch[r]->Depth() >= Tuple::kMaxDepth ||
                (reinterpret_cast<uintptr_t>(batch[r]) & ~kPlaceBits) != 0) {
                return giveUp();
            }
            const std::string_view key[1] = {row->ValueAt(cols_[0])};
            held[r] = heldKeyOf(key);
            if (held[r].length == kNoLength) return giveUp();
            hashes[r] = hashOf(key);
            prefetchSlot(hashes[r]);
        }
        for (size_t r = 0; r < n; ++r, ++i) {
            size_t s = home(hashes[r]);
            for (; slots_[s].place != 0; s = next(s)) {
                if (mayHold(slots_[s], hashes[r], held[r])) return giveUp();  // a key of two rows
            }
            const auto row = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(batch[r]));
            slots_[s] = Slot{row | kHeldBit | held[r].length | uint64_t{batch[r]->Depth()} << kDepthShift, held[r].word};
            yieldPoint();
        }
    }
    buckets_ = rowCount;
    heldKeys_ = rowCount;
    return true;
}

void JoinBuckets::retainCounted() noexcept {
    if (heldKeys_ == 0) return;
    // The rows lie anywhere: those of slots further on are asked for ahead.
    constexpr size_t kAhead = 16;
    const auto counted = [](const Slot& slot) { return isHeld(slot.place) && (slot.place & kCountBits) != 0; };
    for (size_t s = 0; s < size_; ++s) {
        if (s + kAhead < size_ && counted(slots_[s + kAhead])) __builtin_prefetch(rowOf(slots_[s + kAhead].place));
        uint64_t& place = slots_[s].place;
        if (!isHeld(place) || (place & kCountBits) == 0) continue;
        rowOf(place)->retain(static_cast<uint32_t>((place & kCountBits) / kCountUnit));
        place &= ~kCountBits;
    }
}

}  // namespace vornic::join_internal
