// The hash join's bucket table: the other relation's rows grouped by their
// values in the columns both headers share, built once and then probed by
// every row of the relation the join runs on. Laid out for probes that
// overlap: a slot holds the hash and either the key's one row (the common
// case of joining on a unique key) or its bucket, one run of bytes (its
// size, the key's values, then the bucket's row pointers). A probe touches
// a slot and that row or bucket and nothing else before its matches; when
// the key is one short value of one row (a typical foreign key), the slot
// holds the key itself and the probe touches the slot alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

#include "OrderedDictionary.h"
#include "SameText.h"
#include "ScratchArray.h"
#include "Tuple.h"

namespace vornic::join_internal {

class JoinBuckets {
public:
    // A probe's place in the table between its steps (see below).
    static constexpr size_t kNoSlot = SIZE_MAX;

    // Stand-ins for the rows of a store: the i-th row's is rows[of[i]].
    struct StandIns {
        std::span<const uint16_t> of;
        std::span<const TupleRef> rows;
    };

    // Files the rows of a store (each over any header holding h's names)
    // by their values in columns cols of header h. A bucket's rows keep
    // the store's order. The rows must outlive the table.
    //
    // With standIns, when every key is held in its slot (see
    // countReference), its slot points at its row's stand-in instead of
    // the row, so that a caller that reads only some values of a match,
    // shared by many rows (a dimension's attributes), reads them from a
    // few small rows that stay in cache. holdsStandIns() tells whether
    // they were taken; then no reference may be counted to a match. The
    // stand-ins must outlive the table.
    JoinBuckets(const OrderedDictionary& rows, const Header& h, const std::vector<size_t>& cols,
                const StandIns* standIns = nullptr);
    bool holdsStandIns() const noexcept { return holdsStandIns_; }

    // The hash of a key (one value per common column, in column order).
    // Each value is hashed with the hash so far as the seed, and XXH3 takes
    // a value's length in, so ("1", "11") and ("11", "1") differ; a match is
    // confirmed by comparing the values anyway.
    static uint64_t hashOf(std::span<const std::string_view> key) noexcept {
        uint64_t h = 0x6a09e667f3bcc909ULL;
        for (std::string_view v : key) h = XXH3_64bits_withSeed(v.data(), v.size(), h);
        return h;
    }

    // A key of one value of up to eight bytes as a slot may hold it: the
    // bytes in a word (zero above them) and the length, placed as a slot
    // keeps it (see Slot); any other key gets a length no slot holds.
    struct HeldKey {
        uint64_t word;
        uint64_t length;
    };
    static constexpr size_t kInlineBytes = 8;
    static HeldKey heldKeyOf(std::span<const std::string_view> key) noexcept {
        if (key.size() != 1 || key[0].size() > kInlineBytes) return HeldKey{0, kNoLength};
        const char* const p = key[0].data();
        const size_t n = key[0].size();
        const auto at = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
        uint64_t w = 0;
        if (n == 8) {
            std::memcpy(&w, p, sizeof w);
        } else if (n >= 4) {
            // Two words that may overlap: the bytes they share are the same.
            uint32_t head;
            uint32_t tail;
            std::memcpy(&head, p, sizeof head);
            std::memcpy(&tail, p + n - 4, sizeof tail);
            w = uint64_t{head} | uint64_t{tail} << ((n - 4) * 8);
        } else if (n != 0) {
            w = at(0) | at(n >> 1) << ((n >> 1) * 8) | at(n - 1) << ((n - 1) * 8);
        }
        return HeldKey{w, uint64_t{n} << kLengthShift};
    }

    // The rows of a key, in filing order: a view of its bucket's row
    // pointers, or the key's one row held in the view itself.
    class Matches {
    public:
        Matches() = default;
        Matches(const Tuple* one, size_t counting) noexcept : one_(one), size_(1), counting_(counting) {}
        Matches(const Tuple* const* rows, size_t count) noexcept : rows_(rows), size_(count) {}
        const Tuple* const* begin() const noexcept { return rows_ != nullptr ? rows_ : &one_; }
        const Tuple* const* end() const noexcept { return begin() + size_; }
        size_t size() const noexcept { return size_; }
        bool empty() const noexcept { return size_ == 0; }
        // Whether the rows are a bucket's (not yet fetched by the probe).
        bool inBucket() const noexcept { return rows_ != nullptr; }
        const Tuple* operator[](size_t i) const noexcept { return begin()[i]; }
        // The slot that counts references to the one row (see
        // countReference), or kNoSlot when the row is to be counted as usual.
        size_t counting() const noexcept { return counting_; }

    private:
        const Tuple* one_ = nullptr;
        const Tuple* const* rows_ = nullptr;
        size_t size_ = 0;
        size_t counting_ = kNoSlot;
    };

    // A probe goes in three steps so that probes of several keys can
    // overlap their cache misses: prefetch the key's home slot, later find
    // its candidate slot (prefetching its row or bucket), later still
    // confirm. held is heldKeyOf(key).
    void prefetchSlot(uint64_t hash) const noexcept { __builtin_prefetch(&slots_[home(hash)]); }

    // The first slot at or after the key's home slot that may hold the
    // key, or kNoSlot when the key has no bucket. Asks for the slot's row
    // or bucket meanwhile, unless the slot holds the key itself.
    size_t candidate(uint64_t hash, HeldKey held) const noexcept {
        for (size_t s = home(hash);; s = next(s)) {
            const Slot& slot = slots_[s];
            if (slot.place == 0) return kNoSlot;
            if (!mayHold(slot, hash, held)) continue;
            if (!isHeld(slot.place)) {
                const char* p = isRow(slot.place) ? reinterpret_cast<const char*>(rowOf(slot.place))
                                                  : reinterpret_cast<const char*>(bucketOf(slot.place));
                __builtin_prefetch(p);
                // A short key lies in the first 32 bytes of a row or
                // bucket: the next line only when they run into it.
                if ((reinterpret_cast<uintptr_t>(p) & 63) > 32) __builtin_prefetch(p + 63);
            }
            return s;
        }
    }

    // The rows whose values equal key's, in filing order; empty when none.
    // s is candidate(hash, held) for the same key.
    Matches confirm(size_t s, uint64_t hash, HeldKey held, std::span<const std::string_view> key) const noexcept {
        while (s != kNoSlot) {
            const Slot& slot = slots_[s];
            if (isHeld(slot.place)) return Matches(rowOf(slot.place), s);  // the key itself matched
            if (isRow(slot.place)) {
                if (rowHasKey(*rowOf(slot.place), key)) return Matches(rowOf(slot.place), kNoSlot);
            } else if (const Tuple* const* members = membersIfKey(bucketOf(slot.place), key)) {
                return Matches(members, countOf(bucketOf(slot.place)));
            }
            // Another key of the same hash: go on along the run.
            for (s = next(s);; s = next(s)) {
                if (slots_[s].place == 0) return {};
                if (mayHold(slots_[s], hash, held)) break;
            }
        }
        return {};
    }

    // All three steps for one key.
    Matches find(std::span<const std::string_view> key) const noexcept {
        const uint64_t hash = hashOf(key);
        const HeldKey held = heldKeyOf(key);
        return confirm(candidate(hash, held), hash, held, key);
    }

    // A key of one value of up to kInlineBytes and one row over the
    // table's header, not too deep to be a partner, is held in its slot:
    // its row is found and confirmed without reading it. Rows joined to such a row count their
    // references to it here, one per call, and retainCounted() adds them
    // to the row; until then the row's count is short of its holders.
    void countReference(size_t s) noexcept {
        uint64_t& place = slots_[s].place;
        place += kCountUnit;
        if ((place & kCountBits) == kCountBits) {
            rowOf(place)->retain(static_cast<uint32_t>((place & kCountBits) / kCountUnit));
            place &= ~kCountBits;
        }
    }
    void retainCounted() noexcept;
    // The depth (Tuple::Depth) of the row a held slot points at.
    unsigned depthAt(size_t s) const noexcept { return static_cast<unsigned>(slots_[s].place >> kDepthShift); }

    // Keys held, and of them those whose rows are held in the arena (more
    // than one row, or a row over another header), and those held in their
    // slot; for tests.
    size_t bucketCount() const noexcept { return buckets_; }
    size_t arenaBucketCount() const noexcept { return arenaBuckets_; }
    size_t heldKeyCount() const noexcept { return heldKeys_; }

private:
    // A slot is two words. place is 0 when free, else a place in the low
    // 48 bits: a row's address, or the offset of a bucket in the arena
    // marked by the low bit (rows are 4-byte aligned, buckets 8: the two
    // low bits of a row's address are free). check is the key's
    // hash, except for a key held in its slot (marked by the second bit):
    // check is then the key's word, and the top bits of place hold the
    // row's depth (2 bits), the key's length (4) and the references
    // counted to the row (10), so the key is confirmed by two comparisons.
    //
    // Any other key whose one row is over the table's header is found
    // straight from its slot and confirmed against the row's own values:
    // a probe then touches the slot and the row it joins, nothing between.
    // Any other key's bucket in the arena is: the number of its rows (4
    // bytes), for each key value its length (4 bytes) and its bytes, then,
    // at the next multiple of 8, the row pointers.
    struct Slot {
        uint64_t place;
        uint64_t check;
    };
    static constexpr uint64_t kPlaceBits = (uint64_t{1} << 48) - 1;
    static constexpr uint64_t kBucketBit = 1;
    static constexpr uint64_t kHeldBit = 2;
    static constexpr unsigned kDepthShift = 62;
    static constexpr unsigned kLengthShift = 58;
    static constexpr uint64_t kLengthBits = uint64_t{15} << kLengthShift;
    static constexpr uint64_t kNoLength = kLengthBits;  // no key is 15 bytes held
    static constexpr uint64_t kCountUnit = uint64_t{1} << 48;
    static constexpr uint64_t kCountBits = (uint64_t{1} << kLengthShift) - kCountUnit;

    // The home slot: the hash's low 32 bits scaled to the table's size.
    size_t home(uint64_t hash) const noexcept { return static_cast<size_t>(((hash & 0xffffffffu) * size_) >> 32); }
    size_t next(size_t s) const noexcept { return s + 1 == size_ ? 0 : s + 1; }
    static bool isRow(uint64_t place) noexcept { return (place & kBucketBit) == 0; }
    static bool isHeld(uint64_t place) noexcept { return (place & kHeldBit) != 0; }
    static bool mayHold(const Slot& slot, uint64_t hash, HeldKey held) noexcept {
        if (!isHeld(slot.place)) return slot.check == hash;
        return slot.check == held.word && (slot.place & kLengthBits) == held.length;
    }
    static const Tuple* rowOf(uint64_t place) noexcept {
        return reinterpret_cast<const Tuple*>(static_cast<uintptr_t>(place & kPlaceBits & ~kHeldBit));
    }
    const unsigned char* bucketOf(uint64_t place) const noexcept {
        return arena_.data() + ((place & kPlaceBits) & ~kBucketBit);
    }

    // Files rows whose every key is one value held in its slot, of one row,
    // in a single pass: the usual dimension's unique key. The slots point
    // at the rows' stand-ins when there are any. False, with nothing filed,
    // for any other rows.
    bool fileUniqueHeldKeys(const OrderedDictionary& rows, const Header& h, const StandIns* standIns);

    static uint32_t countOf(const unsigned char* bucket) noexcept {
        uint32_t count;
        std::memcpy(&count, bucket, sizeof count);
        return count;
    }

    // Whether row, over the table's header, holds key in the key columns.
    bool rowHasKey(const Tuple& row, std::span<const std::string_view> key) const noexcept {
        for (size_t k = 0; k < key.size(); ++k) {
            if (!relation_internal::sameText(row.ValueAt(cols_[k]), key[k])) return false;
        }
        return true;
    }

    // The bucket's row pointers when its key is key, else nullptr.
    const Tuple* const* membersIfKey(const unsigned char* bucket, std::span<const std::string_view> key) const noexcept {
        const unsigned char* p = bucket + sizeof(uint32_t);
        for (std::string_view v : key) {
            uint32_t length;
            std::memcpy(&length, p, sizeof length);
            p += sizeof length;
            if (length != v.size() || !relation_internal::sameBytes(p, v.data(), length)) return nullptr;
            p += length;
        }
        const size_t at = (static_cast<size_t>(p - arena_.data()) + 7) & ~size_t{7};
        return std::launder(reinterpret_cast<const Tuple* const*>(arena_.data() + at));
    }

    // The slots, zeroed, from PageMemory: a table of millions of slots
    // reuses what an earlier statement gave back (the other relation's
    // load entries, dropped as the table is made) instead of fresh pages.
    relation_internal::ScratchArray<Slot> slots_;
    size_t size_ = 0;  // slots in slots_
    std::vector<size_t> cols_;  // the key columns in the table's header
    relation_internal::ScratchArray<unsigned char> arena_;
    size_t buckets_ = 0;
    size_t arenaBuckets_ = 0;
    size_t heldKeys_ = 0;
    bool holdsStandIns_ = false;
};

}  // namespace vornic::join_internal
