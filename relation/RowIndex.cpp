// Linear probing with backward-shift deletion, so removals leave no
// tombstones and lookups stay short however many rows come and go. Tables
// of 2 MiB and more are mapped on their own (PageMemory); the system hands
// them out zeroed, so they are not cleared a second time.
#include "RowIndex.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "PageMemory.h"
#include "base/RunControl.h"
#include "expression/Errors.h"

namespace vornic {

namespace {

constexpr size_t kMinCapacity = 16;

// Loaded up to three quarters. The tag in each entry turns away nearly
// every other row's entry without reading the row, and a probe run at that
// load is a few entries, mostly within the cache line of its first one, so
// a fuller table costs its probes little; at ten million rows a table kept
// at most half full would take 256 MiB of fresh pages instead of 128.
bool overloaded(size_t count, size_t capacity) { return count * 4 > capacity * 3; }

}  // namespace

size_t RowIndex::capacityFor(size_t rows) { return std::bit_ceil(std::max(kMinCapacity, (rows * 4 + 2) / 3)); }

template <typename Same>
uint32_t RowIndex::probe(uint32_t tag, Same same) const {
    if (count_ == 0) return npos;
    for (size_t i = tag & mask_;; i = (i + 1) & mask_) {
        const uint64_t e = table_[i];
        if (e == 0) return npos;
        if (static_cast<uint32_t>(e >> 32) == tag) {
            const uint32_t slot = static_cast<uint32_t>(e) - 1;
            if (same(slot)) return slot;
        }
    }
}

uint32_t RowIndex::find(const Tuple& key, uint64_t hash, std::span<const TupleRef> slots) const {
    return probe(tagOf(hash), [&](uint32_t slot) { return Tuple::SameRow(*slots[slot], key); });
}

RowIndex::RowIndex(const RowIndex& o) : mask_(o.mask_), count_(o.count_) {
    if (o.capacity_ == 0) return;
    allocate(o.capacity_);
    std::memcpy(table_, o.table_, capacity_ * sizeof(uint64_t));
}

RowIndex& RowIndex::operator=(const RowIndex& o) {
    if (this != &o) *this = RowIndex(o);
    return *this;
}

void RowIndex::allocate(size_t capacity) {
    const size_t bytes = capacity * sizeof(uint64_t);
    const bool mapped = bytes >= PageMemory::kHugePage;
    auto* const table =
        static_cast<uint64_t*>(mapped ? PageMemory::MapAligned(bytes) : std::calloc(capacity, sizeof(uint64_t)));
    if (table == nullptr) throw std::bad_alloc();
    if (mapped) {
        // The system zeroes a page when it is first written. Probes land
        // anywhere in the table, so the first few hundred inserts would
        // fault in every page of it between two yields: at ten million
        // rows 128 MiB, which took half a second on a fresh machine. The
        // pages are faulted in here instead, with a yield every few.
        try {
            constexpr size_t kPage = 4096;
            constexpr size_t kSlice = size_t{8} << 20;
            char* const p = reinterpret_cast<char*>(table);
            for (size_t at = 0; at < bytes; at += kPage) {
                static_cast<volatile char*>(p)[at] = 0;
                if ((at + kPage) % kSlice == 0) yieldPoint();
            }
        } catch (...) {
            PageMemory::Unmap(table, bytes);
            throw;
        }
    }
    table_ = table;
    mapped_ = mapped;
    capacity_ = capacity;
    mask_ = capacity - 1;
}

void RowIndex::release() noexcept {
    if (table_ == nullptr) return;
    if (mapped_) {
        PageMemory::Unmap(table_, capacity_ * sizeof(uint64_t));
    } else {
        std::free(table_);
    }
    table_ = nullptr;
    capacity_ = 0;
    mapped_ = false;
}

void RowIndex::place(uint64_t entry) {
    size_t i = (entry >> 32) & mask_;
    while (table_[i] != 0) i = (i + 1) & mask_;
    table_[i] = entry;
}

void RowIndex::insert(uint32_t slot, uint64_t hash) {
    if (slot >= npos - 1) throw InvalidArgumentError("Row store full");
    if (overloaded(count_ + 1, capacity_)) resize(capacityFor(count_ + 1));
    place(static_cast<uint64_t>(tagOf(hash)) << 32 | (slot + 1));
    ++count_;
}

uint32_t RowIndex::findOrInsert(uint32_t keySlot, uint32_t tag, std::span<const TupleRef> slots) {
    if (keySlot >= npos - 1) throw InvalidArgumentError("Row store full");
    if (overloaded(count_ + 1, capacity_)) resize(capacityFor(count_ + 1));
    for (size_t i = tag & mask_;; i = (i + 1) & mask_) {
        const uint64_t e = table_[i];
        if (e == 0) {
            table_[i] = static_cast<uint64_t>(tag) << 32 | (keySlot + 1);
            ++count_;
            return npos;
        }
        if (static_cast<uint32_t>(e >> 32) == tag) {
            const uint32_t slot = static_cast<uint32_t>(e) - 1;
            if (Tuple::SameRow(*slots[slot], *slots[keySlot])) return slot;
        }
    }
}

std::vector<RowIndex::Probe> RowIndex::probeOrder(std::span<const uint64_t> hashes) const {
    // A stable counting sort by the upper bits of the probe's first entry:
    // at most 4096 buckets, each a stretch of the table a few pages long,
    // within which the order does not matter.
    constexpr unsigned kBucketBits = 12;
    const unsigned tableBits = static_cast<unsigned>(std::countr_zero(std::max(capacity_, kMinCapacity)));
    const unsigned shift = tableBits > kBucketBits ? tableBits - kBucketBits : 0;
    const size_t buckets = (mask_ >> shift) + 1;
    const auto bucketOf = [&](uint32_t tag) { return (tag & mask_) >> shift; };
    std::vector<uint32_t> start(buckets + 1, 0);
    for (const uint64_t h : hashes) ++start[bucketOf(tagOf(h)) + 1];
    for (size_t b = 1; b <= buckets; ++b) start[b] += start[b - 1];
    std::vector<Probe> order(hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i) {
        const uint32_t tag = tagOf(hashes[i]);
        order[start[bucketOf(tag)]++] = {tag, static_cast<uint32_t>(i)};
    }
    return order;
}

void RowIndex::relabel(uint32_t from, uint32_t to, uint32_t tag) {
    if (capacity_ == 0) return;
    const uint64_t high = static_cast<uint64_t>(tag) << 32;
    const uint64_t wanted = high | (from + 1);
    for (size_t i = tag & mask_;; i = (i + 1) & mask_) {
        if (table_[i] == wanted) {
            table_[i] = high | (to + 1);
            return;
        }
        if (table_[i] == 0) return;  // not indexed: nothing to do
    }
}

void RowIndex::erase(uint32_t slot, uint64_t hash) {
    if (capacity_ == 0) return;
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

// Fills a new table and swaps it in, so a refused allocation leaves the
// index as it was.
void RowIndex::resize(size_t capacity) {
    RowIndex grown;
    grown.allocate(capacity);
    grown.count_ = count_;
    for (size_t i = 0; i < capacity_; ++i) {
        if (table_[i] != 0) grown.place(table_[i]);
    }
    *this = std::move(grown);
}

size_t RowIndex::SlotShift::count(std::span<const TupleRef> slots, size_t from) {
    firstHole = from;
    const size_t n = slots.size() - from;
    live.assign((n + 63) / 64, 0);
    before.assign(live.size(), 0);
    for (size_t i = 0; i < n; ++i) live[i >> 6] |= static_cast<uint64_t>(static_cast<bool>(slots[from + i])) << (i & 63);
    uint32_t sum = 0;
    for (size_t w = 0; w < live.size(); ++w) {
        before[w] = sum;
        sum += static_cast<uint32_t>(std::popcount(live[w]));
    }
    return sum;
}

void RowIndex::renumber(const SlotShift& shift) {
    if (capacity_ == 0) return;
    const auto moved = [&shift](uint64_t e) {
        return (e & ~uint64_t{UINT32_MAX}) | (uint64_t{shift(static_cast<uint32_t>(e) - 1)} + 1);
    };
    constexpr size_t kYieldEvery = size_t{1} << 20;
    const size_t target = capacityFor(count_);
    if (!mapped_ || target * sizeof(uint64_t) < PageMemory::kHugePage) {
        // A small table: a fresh one is filled.
        RowIndex fresh;
        fresh.allocate(target);
        fresh.count_ = count_;
        for (size_t i = 0; i < capacity_; ++i) {
            if (table_[i] != 0) fresh.place(moved(table_[i]));
        }
        *this = std::move(fresh);
        return;
    }
    // In place, into the first `target` entries (a power of two, as the
    // table's size). The run of entries at the table's start may have
    // wrapped round from its end: it is taken out and filed last. Every
    // other entry of the first part lies at or after its home, with no
    // free entry between, and keeps its place (its home is the same in the
    // smaller table). The entries of the rest are filed into the first
    // part as new ones; filing only fills free entries, so no run breaks.
    std::vector<uint64_t> wrapped;
    size_t first = 0;
    while (first < capacity_ && table_[first] != 0) {
        wrapped.push_back(table_[first]);
        table_[first++] = 0;
    }
    const size_t oldCapacity = capacity_;
    for (size_t i = first; i < target; ++i) {
        if (table_[i] != 0) table_[i] = moved(table_[i]);
        if ((i + 1) % kYieldEvery == 0) yieldPoint();
    }
    mask_ = target - 1;
    for (size_t i = target; i < oldCapacity; ++i) {
        if (table_[i] != 0) {
            place(moved(table_[i]));
            table_[i] = 0;
        }
        if ((i + 1) % kYieldEvery == 0) yieldPoint();
    }
    for (const uint64_t e : wrapped) place(moved(e));
    if (target < oldCapacity) {
        PageMemory::Unmap(table_ + target, (oldCapacity - target) * sizeof(uint64_t));
        capacity_ = target;
    }
}

void RowIndex::reserve(size_t rows) {
    if (overloaded(rows, capacity_)) resize(capacityFor(rows));
}

void RowIndex::rebuild(std::span<const TupleRef> slots) {
    RowIndex fresh;
    fresh.allocate(capacityFor(slots.size()));  // a stop here leaves the old index
    *this = std::move(fresh);
    count_ = 0;
    for (size_t s = 0; s < slots.size(); ++s) {
        place(static_cast<uint64_t>(tagOf(slots[s]->Hash())) << 32 | (s + 1));
        ++count_;
    }
}

void RowIndex::clear() {
    release();
    mask_ = 0;
    count_ = 0;
}

}  // namespace vornic
