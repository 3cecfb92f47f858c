// The hash index of a row store: finds the slot of a row equal to a given
// one. Open addressing with linear probing over one 64-bit word per entry
// (the upper half of the row hash and the slot); a hash match is confirmed
// by comparing the rows, so no collision can merge two rows. Internal to
// OrderedDictionary. A large table is mapped on its own (PageMemory), so
// freeing it gives its pages straight back.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>
#include <cstddef>

#include "Tuple.h"

namespace vornic {

class RowIndex {
public:
    static constexpr uint32_t npos = UINT32_MAX;

    RowIndex() = default;
    RowIndex(const RowIndex& o);
    RowIndex& operator=(const RowIndex& o);
    // A moved-from index is empty, not stale.
    RowIndex(RowIndex&& o) noexcept
        : table_(std::exchange(o.table_, nullptr)),
          capacity_(std::exchange(o.capacity_, 0)),
          mask_(std::exchange(o.mask_, 0)),
          count_(std::exchange(o.count_, 0)),
          mapped_(std::exchange(o.mapped_, false)) {}
    RowIndex& operator=(RowIndex&& o) noexcept {
        if (this != &o) {
            release();
            table_ = std::exchange(o.table_, nullptr);
            capacity_ = std::exchange(o.capacity_, 0);
            mask_ = std::exchange(o.mask_, 0);
            count_ = std::exchange(o.count_, 0);
            mapped_ = std::exchange(o.mapped_, false);
        }
        return *this;
    }
    ~RowIndex() { release(); }

    // The slot of the row equal to key, or npos.
    uint32_t find(const Tuple& key, std::span<const TupleRef> slots) const { return find(key, key.Hash(), slots); }
    // The same with key's hash worked out by the caller (rows keep none).
    uint32_t find(const Tuple& key, uint64_t hash, std::span<const TupleRef> slots) const;
    // Starts loading the entry where a probe for hash begins, so that a
    // batch of probes overlaps its cache misses.
    void prefetch(uint64_t hash) const noexcept { prefetchTag(tagOf(hash)); }
    void prefetchTag(uint32_t tag) const noexcept {
        if (capacity_ != 0) __builtin_prefetch(table_ + (tag & mask_));
    }
    static uint32_t tagOf(uint64_t hash) noexcept { return static_cast<uint32_t>(hash >> 32); }
    // The slot of the first entry with tag on the probe for it, the row a
    // probe most likely compares (no row is read), or npos: for asking for
    // that row ahead of the probe.
    uint32_t firstMatch(uint32_t tag) const noexcept {
        if (count_ == 0) return npos;
        for (size_t i = tag & mask_;; i = (i + 1) & mask_) {
            const uint64_t e = table_[i];
            if (e == 0) return npos;
            if (static_cast<uint32_t>(e >> 32) == tag) return static_cast<uint32_t>(e) - 1;
        }
    }
    // Files a slot whose row the index does not hold yet.
    void insert(uint32_t slot, uint64_t hash);
    // A batch of hashes with their places in the batch, in the order of
    // the table entries their probes begin at, equal hashes in their order
    // in the batch. Probes made in that order sweep the table from one end
    // to the other instead of jumping about in it: in a table far larger
    // than the caches, neighbouring probes then share pages and their
    // translations. Call with room reserved for the batch.
    // Only the hash's upper half, the tag, reaches the index.
    struct Probe {
        uint32_t tag;
        uint32_t at;
    };
    std::vector<Probe> probeOrder(std::span<const uint64_t> hashes) const;
    // The slot of a row equal to slots[keySlot] (whose hash has tag; the
    // row is read only when an entry's tag matches); when there is none,
    // keySlot is filed (as insert does) at the end of the probe run just
    // walked, and npos returned.
    uint32_t findOrInsert(uint32_t keySlot, uint32_t tag, std::span<const TupleRef> slots);
    // Files the entry of a slot, whose hash has tag, under another slot
    // (its row moved).
    void relabel(uint32_t from, uint32_t to, uint32_t tag);
    // Removes the entry of a slot that the index holds.
    void erase(uint32_t slot, uint64_t hash);
    // Gives every entry the slot its row moves to when the holes among
    // the slots are swept out (shift), and fits the table to the entries:
    // the tags are kept, so no row is read. A large table is shrunk where
    // it lies, its tail given back; a stop on the way (or a failure) must
    // be met by clear(), the entries being half moved.
    struct SlotShift;
    void renumber(const SlotShift& shift);
    // Indexes every slot anew (all slots must hold rows, all distinct).
    void rebuild(std::span<const TupleRef> slots);
    // Room for rows entries without growing: no probe position moves until
    // the count passes it.
    void reserve(size_t rows);
    void clear();
    size_t size() const noexcept { return count_; }
    // The entries of a table made for rows (a power of two): reserve(rows)
    // on an empty index makes it so large.
    static size_t capacityFor(size_t rows);

private:
    // The slot whose entry has tag and for which same(slot) holds,
    // or npos: the probe loop of find.
    template <typename Same>
    uint32_t probe(uint32_t tag, Same same) const;
    void resize(size_t capacity);
    void place(uint64_t entry);
    // A zeroed table of capacity entries in table_; release() gives it back.
    void allocate(size_t capacity);
    void release() noexcept;

    uint64_t* table_ = nullptr;  // 0 = free, else tag << 32 | (slot + 1)
    size_t capacity_ = 0;
    size_t mask_ = 0;
    size_t count_ = 0;
    bool mapped_ = false;  // taken from the system directly (a large table)
};

// The slot a row moves to when the holes among the slots are swept out:
// those before the first hole stay; past it each moves up by the holes
// before it, counted from a bit per slot (live[], from the first hole on)
// and the live slots of the words before (before[]).
struct RowIndex::SlotShift {
    size_t firstHole = 0;
    std::vector<uint64_t> live;
    std::vector<uint32_t> before;

    // Counts the live slots of slots (an empty ref is a hole) from
    // firstHole on; the number of live slots from there.
    size_t count(std::span<const TupleRef> slots, size_t from);
    uint32_t operator()(uint32_t slot) const noexcept {
        if (slot < firstHole) return slot;
        const size_t i = slot - firstHole;
        const uint64_t lower = live[i >> 6] & ((uint64_t{1} << (i & 63)) - 1);
        return static_cast<uint32_t>(firstHole + before[i >> 6] + static_cast<uint32_t>(std::popcount(lower)));
    }
};

}  // namespace vornic
