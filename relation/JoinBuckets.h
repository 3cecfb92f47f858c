// The hash join's bucket table: the other relation's rows grouped by their
// values in the columns both headers share, built once and then probed by
// every row of the relation the join runs on. Laid out for probes that
// overlap: a slot holds the hash tag and either the key's one row (the
// common case of joining on a unique key) or its bucket, one run of bytes
// (its size, the key's values, then the bucket's row pointers). A probe
// touches a slot and that row or bucket and nothing else before its
// matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

#include "OrderedDictionary.h"
#include "SameText.h"
#include "Tuple.h"

namespace vornic::join_internal {

class JoinBuckets {
public:
    // A probe's place in the table between its steps (see below).
    static constexpr size_t kNoSlot = SIZE_MAX;

    // Files the rows of a store (each over any header holding h's names)
    // by their values in columns cols of header h. A bucket's rows keep
    // the store's order. The rows must outlive the table.
    JoinBuckets(const OrderedDictionary& rows, const Header& h, const std::vector<size_t>& cols);

    // The hash of a key (one value per common column, in column order).
    // Each value is hashed with the hash so far as the seed, and XXH3 takes
    // a value's length in, so ("1", "11") and ("11", "1") differ; a match is
    // confirmed by comparing the values anyway.
    static uint64_t hashOf(std::span<const std::string_view> key) noexcept {
        uint64_t h = 0x6a09e667f3bcc909ULL;
        for (std::string_view v : key) h = XXH3_64bits_withSeed(v.data(), v.size(), h);
        return h;
    }

    // The rows of a key, in filing order: a view of its bucket's row
    // pointers, or the key's one row held in the view itself.
    class Matches {
    public:
        Matches() = default;
        explicit Matches(const Tuple* one) noexcept : one_(one), size_(1) {}
        Matches(const Tuple* const* rows, size_t count) noexcept : rows_(rows), size_(count) {}
        const Tuple* const* begin() const noexcept { return rows_ != nullptr ? rows_ : &one_; }
        const Tuple* const* end() const noexcept { return begin() + size_; }
        size_t size() const noexcept { return size_; }
        bool empty() const noexcept { return size_ == 0; }
        // Whether the rows are a bucket's (not yet fetched by the probe).
        bool inBucket() const noexcept { return rows_ != nullptr; }
        const Tuple* operator[](size_t i) const noexcept { return begin()[i]; }

    private:
        const Tuple* one_ = nullptr;
        const Tuple* const* rows_ = nullptr;
        size_t size_ = 0;
    };

    // A probe goes in three steps so that probes of several keys can
    // overlap their cache misses: prefetch the key's home slot, later find
    // its candidate slot (prefetching its row or bucket), later still
    // confirm.
    void prefetchSlot(uint64_t hash) const noexcept { __builtin_prefetch(&slots_[home(hash)]); }

    // The first slot at or after the key's home slot whose tag is the
    // hash's, or kNoSlot when the key has no bucket. Asks for the slot's
    // row or bucket meanwhile.
    size_t candidate(uint64_t hash) const noexcept {
        const uint64_t tag = tagOf(hash);
        for (size_t s = home(hash);; s = next(s)) {
            const uint64_t slot = slots_[s];
            if (slot == 0) return kNoSlot;
            if ((slot & kTagBits) == tag) {
                const char* p = isRow(slot) ? reinterpret_cast<const char*>(rowOf(slot))
                                            : reinterpret_cast<const char*>(bucketOf(slot));
                __builtin_prefetch(p);
                // A short key lies in the first 32 bytes of a row or
                // bucket: the next line only when they run into it.
                if ((reinterpret_cast<uintptr_t>(p) & 63) > 32) __builtin_prefetch(p + 63);
                return s;
            }
        }
    }

    // The rows whose values equal key's, in filing order; empty when none.
    // s is candidate(hash) for the same key.
    Matches confirm(size_t s, uint64_t hash, std::span<const std::string_view> key) const noexcept {
        const uint64_t tag = tagOf(hash);
        while (s != kNoSlot) {
            const uint64_t slot = slots_[s];
            if (isRow(slot)) {
                if (rowHasKey(*rowOf(slot), key)) return Matches(rowOf(slot));
            } else if (const Tuple* const* members = membersIfKey(bucketOf(slot), key)) {
                return Matches(members, countOf(bucketOf(slot)));
            }
            // A tag collision: go on along the run.
            for (s = next(s);; s = next(s)) {
                if (slots_[s] == 0) return {};
                if ((slots_[s] & kTagBits) == tag) break;
            }
        }
        return {};
    }

    // All three steps for one key.
    Matches find(std::span<const std::string_view> key) const noexcept {
        const uint64_t hash = hashOf(key);
        return confirm(candidate(hash), hash, key);
    }

    // Keys held, and of them those whose rows are held in the arena (more
    // than one row, or a row over another header); for tests.
    size_t bucketCount() const noexcept { return buckets_; }
    size_t arenaBucketCount() const noexcept { return arenaBuckets_; }

private:
    // A slot is one word: 0 when free, else a tag of the key's hash in the
    // top 16 bits and a place in the low 48. A key whose one row is over
    // the table's header is found straight from its slot (the place is the
    // row's address) and confirmed against the row's own values: a probe
    // then touches the slot and the row it joins, nothing between. Any
    // other key's place is its bucket's offset in the arena, marked by the
    // low bit (rows are 8-byte aligned): the number of its rows (4 bytes),
    // for each key value its length (4 bytes) and its bytes, then, at the
    // next multiple of 8, the row pointers.
    static constexpr uint64_t kTagBits = ~uint64_t{0} << 48;
    static constexpr uint64_t kPlaceBits = ~kTagBits;
    static constexpr uint64_t kBucketBit = 1;

    static uint64_t tagOf(uint64_t hash) noexcept { return hash & kTagBits; }
    // The home slot: the hash's low 32 bits scaled to the table's size.
    size_t home(uint64_t hash) const noexcept { return static_cast<size_t>(((hash & 0xffffffffu) * size_) >> 32); }
    size_t next(size_t s) const noexcept { return s + 1 == size_ ? 0 : s + 1; }
    static bool isRow(uint64_t slot) noexcept { return (slot & kBucketBit) == 0; }
    static const Tuple* rowOf(uint64_t slot) noexcept {
        return reinterpret_cast<const Tuple*>(static_cast<uintptr_t>(slot & kPlaceBits));
    }
    const unsigned char* bucketOf(uint64_t slot) const noexcept {
        return arena_.get() + ((slot & kPlaceBits) & ~kBucketBit);
    }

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
        const size_t at = (static_cast<size_t>(p - arena_.get()) + 7) & ~size_t{7};
        return std::launder(reinterpret_cast<const Tuple* const*>(arena_.get() + at));
    }

    std::vector<uint64_t> slots_;
    size_t size_ = 0;  // slots_.size()
    std::vector<size_t> cols_;  // the key columns in the table's header
    std::unique_ptr<unsigned char[]> arena_;
    size_t buckets_ = 0;
    size_t arenaBuckets_ = 0;
};

}  // namespace vornic::join_internal
