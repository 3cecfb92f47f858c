// The shared row list: a counted block with raw storage of refs. An owning
// block's refs are counted references, constructed and destroyed as such; a
// borrowing block's refs are adopted without a count and never destroyed
// (their storage is simply given back), so making and dropping one touches
// no row.
#include "RowList.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>

#include "PageMemory.h"
#include "RowFreer.h"
#include "base/RunControl.h"

namespace vornic {

namespace {

// Copies of large lists yield between slices of this many rows, so a stop
// lands during them.
constexpr size_t kYieldEvery = size_t{1} << 16;

// Lists of this many bytes and more take their slots from PageMemory: a
// list of ten million rows is 80 MB, which the heap maps fresh and unmaps
// on every list made and dropped, while PageMemory hands out memory an
// earlier list or index gave back. The slots of such a list fill its
// whole mapping (the rest of its last huge page is room to grow).
constexpr size_t kMappedBytes = size_t{4} << 20;

struct Slots {
    TupleRef* at;
    size_t capacity;
};

bool mapped(size_t capacity) { return PageMemory::Recycles() && capacity * sizeof(TupleRef) >= kMappedBytes; }

// Room for at least n refs, none constructed.
Slots allocateSlots(size_t n) {
    if (n == 0) return {nullptr, 0};
    if (mapped(n)) {
        const size_t bytes = n * sizeof(TupleRef);
        return {static_cast<TupleRef*>(PageMemory::MapUncleared(bytes)), PageMemory::Span(bytes) / sizeof(TupleRef)};
    }
    return {static_cast<TupleRef*>(::operator new(n * sizeof(TupleRef))), n};
}

void freeSlots(TupleRef* slots, size_t capacity) noexcept {
    if (slots == nullptr) return;
    if (mapped(capacity)) PageMemory::Unmap(slots, capacity * sizeof(TupleRef));
    else ::operator delete(slots);
}

// A ref to row without taking a count on it: for a borrowing block.
void placeBorrowed(TupleRef* at, const TupleRef& row) noexcept {
    ::new (static_cast<void*>(at)) TupleRef(TupleRef::Adopt(row.get()));
}

}  // namespace

RowList::Block* RowList::Block::derived(const Block* from, size_t capacity) {
    const Block* const keeper = from->keeper != nullptr ? from->keeper : from;
    if (capacity * 2 >= keeper->size) return borrowing(from, capacity);
    // Few of the keeper's rows: counting them costs little, and borrowing
    // would keep all the others alive with them.
    return empty(capacity);
}

RowList::Block* RowList::Block::empty(size_t capacity) {
    auto* b = new Block;
    try {
        const Slots slots = allocateSlots(capacity);
        b->slots = slots.at;
        b->capacity = slots.capacity;
    } catch (...) {
        delete b;
        throw;
    }
    return b;
}

void RowList::Block::put(size_t at, const TupleRef& row) noexcept {
    if (keeper != nullptr) placeBorrowed(slots + at, row);
    else ::new (static_cast<void*>(slots + at)) TupleRef(row);
}

RowList::Block* RowList::Block::borrowing(const Block* from, size_t capacity) {
    Block* const b = empty(capacity);
    b->keeper = from->keeper != nullptr ? from->keeper : const_cast<Block*>(from);
    b->keeper->holders.fetch_add(1, std::memory_order_relaxed);
    return b;
}

RowList RowList::Share() const noexcept {
    if (block_ != nullptr) block_->holders.fetch_add(1, std::memory_order_relaxed);
    return RowList(block_);
}

size_t RowList::size() const noexcept { return block_ != nullptr ? block_->size : 0; }

const TupleRef* RowList::data() const noexcept { return block_ != nullptr ? block_->slots : nullptr; }

bool RowList::shared() const noexcept {
    // Acquire: a holder that let go on another thread did all its reading
    // before this one changes the block in place.
    return block_ != nullptr && block_->holders.load(std::memory_order_acquire) > 1;
}

bool RowList::owning() const noexcept { return block_ == nullptr || block_->keeper == nullptr; }

void RowList::release(Block* b) noexcept {
    if (b == nullptr || b->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (b->keeper == nullptr && b->size >= RowFreer::kManyRows) {
        RowFreer::Hand(b, &RowList::destroy);
    } else {
        destroy(b);
    }
}

void RowList::destroy(void* block) noexcept {
    auto* b = static_cast<Block*>(block);
    if (b->keeper == nullptr) Tuple::DestroyRefs(b->slots, b->size);
    freeSlots(b->slots, b->capacity);
    Block* const keeper = b->keeper;
    delete b;
    release(keeper);
}

void RowList::own(size_t room) {
    if (block_ == nullptr) {
        block_ = Block::empty(room);
        return;
    }
    const size_t n = block_->size;
    if (shared()) {
        // A counted copy of the slots, holes kept where they are (the
        // store's index and counting tree go by slot).
        auto* b = new Block;
        size_t done = 0;
        try {
            const Slots slots = allocateSlots(std::max(room, n));
            b->slots = slots.at;
            b->capacity = slots.capacity;
            const TupleRef* from = block_->slots;
            while (done < n) {
                ::new (static_cast<void*>(b->slots + done)) TupleRef(from[done]);
                if (++done % kYieldEvery == 0) yieldPoint();
            }
        } catch (...) {
            std::destroy_n(b->slots, done);
            freeSlots(b->slots, b->capacity);
            delete b;
            throw;
        }
        b->size = n;
        release(std::exchange(block_, b));
        return;
    }
    if (block_->keeper != nullptr) {
        // This holder's own borrowing block: a count on each row, taken in
        // place; then the keeper may go.
        TupleRef* const slots = block_->slots;
        size_t done = 0;
        try {
            while (done < n) {
                if (slots[done]) slots[done]->retain();
                if (++done % kYieldEvery == 0) yieldPoint();
            }
        } catch (...) {
            // The keeper holds every one of them: none drops to zero.
            for (size_t i = 0; i < done; ++i) {
                if (slots[i]) slots[i]->releaseLast();
            }
            throw;
        }
        release(std::exchange(block_->keeper, nullptr));
    }
}

void RowList::Unshare() {
    if (block_ == nullptr) {
        own(0);
        return;
    }
    if (!shared()) return;
    // A copy (borrowing, see Block::derived), holes kept where they are.
    const size_t n = block_->size;
    Block* const b = Block::derived(block_, n);
    const TupleRef* from = block_->slots;
    try {
        while (b->size < n) {
            b->put(b->size, from[b->size]);
            if (++b->size % kYieldEvery == 0) yieldPoint();
        }
    } catch (...) {
        release(b);  // with the rows put so far
        throw;
    }
    release(std::exchange(block_, b));
}

void RowList::Reserve(size_t rows) {
    if (block_ == nullptr) {
        own(rows);
        return;
    }
    if (shared() || rows <= block_->capacity) return;
    const Slots slots = allocateSlots(rows);
    // Refs are moved as the pointers they are, copied in slices with a
    // stop check between (ten million of them into fresh pages take over a
    // tenth of a second). The old slots are then freed without their refs
    // being destroyed, as moved ones would be; a stop on the way frees the
    // new slots instead and leaves the list as it was.
    const size_t n = block_->size;
    try {
        for (size_t at = 0; at < n; at += kYieldEvery) {
            std::memcpy(static_cast<void*>(slots.at + at), static_cast<const void*>(block_->slots + at),
                        std::min(kYieldEvery, n - at) * sizeof(TupleRef));
            if (at + kYieldEvery < n) yieldPoint();
        }
    } catch (...) {
        freeSlots(slots.at, slots.capacity);
        throw;
    }
    freeSlots(std::exchange(block_->slots, slots.at), std::exchange(block_->capacity, slots.capacity));
}

void RowList::MakeRoom(size_t extra) {
    const size_t need = size() + extra;
    own(need);
    if (block_->capacity < need) Reserve(std::max({need, block_->capacity * 2, size_t{16}}));
}

void RowList::Replace(size_t slot, TupleRef row) {
    assert(slot < size() && (*this)[slot]);
    own(0);
    block_->slots[slot] = std::move(row);
}

// The new rows an undone WidenEach gives up, for the freer's thread. Their
// refs lie in memory faulted in with one call or a few: a vector of ten
// million refs would take a fault per page while the stop that undid the
// widening waits.
struct RowList::GivenUp {
    TupleRef* refs;
    size_t count;
    size_t bytes;

    static void release(void* load) noexcept {
        auto* rows = static_cast<GivenUp*>(load);
        Tuple::DestroyRefs(rows->refs, rows->count);
        PageMemory::Unmap(rows->refs, rows->bytes);
        delete rows;
    }
};

RowList::GivenUp* RowList::roomToGiveUp(size_t rows) {
    if (rows < RowFreer::kManyRows) return nullptr;
    const size_t bytes = rows * sizeof(TupleRef);
    void* refs = nullptr;
    try {
        refs = PageMemory::MapUncleared(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;  // looked for again should the widening be undone
    }
    auto* room = new (std::nothrow) GivenUp{static_cast<TupleRef*>(refs), 0, bytes};
    if (room == nullptr) {
        PageMemory::Unmap(refs, bytes);
        return nullptr;
    }
    // Memory given back earlier (the select's index, say) is resident
    // already; fresh pages are faulted in here, with stop checks.
    try {
        PageMemory::FaultIn(refs, bytes);
    } catch (...) {
        PageMemory::Unmap(refs, bytes);
        delete room;
        throw;
    }
    return room;
}

void RowList::unwiden(size_t done, GivenUp* room) noexcept {
    TupleRef* const slots = block_->slots;
    const bool owns = block_->keeper == nullptr;
    // Few rows are released here; so are many when there is no room to
    // gather them.
    GivenUp* givenUp = room;
    if (givenUp == nullptr && done >= RowFreer::kManyRows) {
        const size_t bytes = done * sizeof(TupleRef);
        try {
            auto* refs = static_cast<TupleRef*>(PageMemory::MapUncleared(bytes, true));
            givenUp = new (std::nothrow) GivenUp{refs, 0, bytes};
            if (givenUp == nullptr) PageMemory::Unmap(refs, bytes);
        } catch (...) {
        }
    }
    for (size_t s = 0; s < done; ++s) {
        if (!slots[s]) continue;
        const Tuple* const parent = slots[s]->ParentRow();
        TupleRef row = std::move(slots[s]);
        slots[s] = owns ? TupleRef(parent) : TupleRef::Adopt(parent);
        if (givenUp != nullptr) ::new (static_cast<void*>(givenUp->refs + givenUp->count++)) TupleRef(std::move(row));
    }
    if (givenUp != nullptr) RowFreer::Hand(givenUp, &GivenUp::release);
}

void RowList::widened(GivenUp* room) noexcept {
    if (room != nullptr) {
        PageMemory::Unmap(room->refs, room->bytes);
        delete room;
    }
    if (block_->keeper != nullptr) release(std::exchange(block_->keeper, nullptr));
}

void RowList::MakeHole(size_t slot) {
    assert(slot < size() && (*this)[slot]);
    Unshare();
    if (block_->keeper == nullptr) block_->slots[slot].reset();
    else ::new (static_cast<void*>(block_->slots + slot)) TupleRef();  // borrowed: no count to give back
}

void RowList::Compact(size_t from) {
    if (block_ == nullptr) return;
    const size_t n = block_->size;
    if (shared()) {
        size_t live = 0;
        for (size_t i = 0; i < n; ++i) live += block_->slots[i] ? 1 : 0;
        if (live == n) return;
        Block* const b = Block::derived(block_, live);
        try {
            for (size_t i = 0; i < n; ++i) {
                if (block_->slots[i]) b->put(b->size++, block_->slots[i]);
                if ((i + 1) % kYieldEvery == 0) yieldPoint();
            }
        } catch (...) {
            release(b);  // with the rows put so far
            throw;
        }
        release(std::exchange(block_, b));
        return;
    }
    // Moving a ref leaves an empty one behind, and every slot moved onto is
    // empty: the same moves serve owning and borrowing blocks.
    TupleRef* const slots = block_->slots;
    size_t out = from;
    for (size_t in = from; in < n; ++in) {
        if (slots[in]) {
            if (out != in) slots[out] = std::move(slots[in]);
            ++out;
        }
    }
    block_->size = out;  // the slots after out are empty refs: nothing to destroy
}

bool RowList::RemoveFlagged(const std::vector<bool>& drop) {
    std::vector<uint64_t> words((drop.size() + 63) / 64);
    for (size_t i = 0; i < drop.size(); ++i) words[i >> 6] |= static_cast<uint64_t>(drop[i]) << (i & 63);
    return RemoveFlagged(words, drop.size());
}

bool RowList::RemoveFlagged(std::span<const uint64_t> drop, size_t rows) {
    if (block_ == nullptr) return false;
    size_t dropped = 0;
    for (const uint64_t word : drop) dropped += static_cast<size_t>(std::popcount(word));
    const size_t n = block_->size;
    if (dropped == 0 && rows == n) return false;  // nothing removed, no hole
    TupleRef* const slots = block_->slots;
    const auto goes = [drop](size_t position) { return (drop[position >> 6] >> (position & 63)) & 1; };
    if (shared()) {
        // The kept rows go into a list of this holder's own, the shared one
        // untouched until it is let go at the end. Filling ten million slots
        // (and faulting in their fresh pages) takes a good part of a second
        // on a slow machine: a stop is checked between slices of the slots,
        // and a stop drops the new list, so the list is as it was.
        const size_t kept = rows - dropped;
        Block* const b = Block::derived(block_, kept);
        try {
            if (b->keeper != nullptr && kept != 0) {
                // Borrowed refs are plain pointers: each row is written where
                // the next kept row goes and the place moves on only for a kept
                // one, without a branch on the flag (which, for a condition over
                // a column, is about as good as random). Once every kept row is
                // in, the rest go. The slot past the last kept row is written
                // too (its capacity has room for it, or the pass ends first);
                // the size counts the kept rows only.
                size_t position = 0;
                size_t out = 0;
                for (size_t from = 0; from < n && out != kept; from += kYieldEvery) {
                    const size_t to = std::min(n, from + kYieldEvery);
                    for (size_t in = from; in < to; ++in) {
                        if (!slots[in]) continue;
                        placeBorrowed(b->slots + out, slots[in]);
                        out += 1 - goes(position++);
                        if (out == kept) break;
                    }
                    b->size = out;
                    if (out != kept) yieldPoint();
                }
            } else {
                size_t position = 0;
                for (size_t from = 0; from < n; from += kYieldEvery) {
                    const size_t to = std::min(n, from + kYieldEvery);
                    for (size_t in = from; in < to; ++in) {
                        if (!slots[in]) continue;
                        if (!goes(position++)) b->put(b->size++, slots[in]);
                    }
                    if (to != n) yieldPoint();
                }
            }
        } catch (...) {
            release(b);  // with the rows put so far (counted ones given back)
            throw;
        }
        release(std::exchange(block_, b));
        return true;
    }
    // In place. An owning block gathers the dropped rows and, many of them,
    // frees them on the freer's thread: releasing millions of rows here is
    // most of the pass's time, with no point at which a stop could land.
    const bool owns = block_->keeper == nullptr;
    std::vector<TupleRef> gone;
    if (owns) gone.reserve(dropped);
    size_t out = 0;
    size_t position = 0;
    for (size_t in = 0; in < n; ++in) {
        if (!slots[in]) continue;
        if (goes(position++)) {
            if (owns) gone.push_back(std::move(slots[in]));
            else ::new (static_cast<void*>(slots + in)) TupleRef();
        } else {
            if (out != in) slots[out] = std::move(slots[in]);
            ++out;
        }
    }
    block_->size = out;
    if (gone.size() >= RowFreer::kManyRows) RowFreer::Hand(std::move(gone));
    return true;
}

void RowList::KeepSlots(size_t from, size_t to) {
    if (block_ == nullptr) return;
    const size_t n = block_->size;
    assert(from <= to && to <= n);
    TupleRef* const slots = block_->slots;
    size_t kept = 0;
    for (size_t s = from; s < to; ++s) kept += slots[s] ? 1 : 0;
    if (shared()) {
        Block* const b = Block::derived(block_, kept);
        try {
            for (size_t s = from; s < to; ++s) {
                if (slots[s]) b->put(b->size++, slots[s]);
                if ((s - from + 1) % kYieldEvery == 0) yieldPoint();
            }
        } catch (...) {
            release(b);  // with the rows put so far
            throw;
        }
        release(std::exchange(block_, b));
        return;
    }
    const bool owns = block_->keeper == nullptr;
    if (owns && kept < n / 2) {
        // A short run moves to a list of its own; the old list, with the
        // rest, is dropped whole (to the freer's thread when large).
        Block* const b = Block::empty(kept);
        for (size_t s = from; s < to; ++s) {
            if (slots[s]) ::new (static_cast<void*>(b->slots + b->size++)) TupleRef(std::move(slots[s]));
        }
        release(std::exchange(block_, b));
        return;
    }
    if (owns) {
        std::vector<TupleRef> dropped;
        dropped.reserve(from + (n - to));
        for (size_t s = 0; s < from; ++s) {
            if (slots[s]) dropped.push_back(std::move(slots[s]));
        }
        for (size_t s = to; s < n; ++s) {
            if (slots[s]) dropped.push_back(std::move(slots[s]));
        }
        if (dropped.size() >= RowFreer::kManyRows) RowFreer::Hand(std::move(dropped));
    } else {
        for (size_t s = 0; s < from; ++s) ::new (static_cast<void*>(slots + s)) TupleRef();
        for (size_t s = to; s < n; ++s) ::new (static_cast<void*>(slots + s)) TupleRef();
    }
    // Every slot outside the run is empty now: the moves below go onto
    // empty slots only, as Compact's do.
    size_t out = 0;
    for (size_t s = from; s < to; ++s) {
        if (slots[s]) {
            if (out != s) slots[out] = std::move(slots[s]);
            ++out;
        }
    }
    block_->size = out;
}

void RowList::Permute(std::span<const uint32_t> order) {
    if (block_ == nullptr) return;
    const size_t n = block_->size;
    assert(order.size() == n);
    // Gathering ten million rows in a random order takes over a tenth of a
    // second: a stop is checked on the way, and the list is changed only
    // once every row is in its new place.
    const TupleRef* const from = block_->slots;
    if (shared()) {
        Block* const b = Block::derived(block_, n);
        try {
            while (b->size < n) {
                b->put(b->size, from[order[b->size]]);
                if (++b->size % kYieldEvery == 0) yieldPoint();
            }
        } catch (...) {
            release(b);  // with the rows put so far
            throw;
        }
        release(std::exchange(block_, b));
        return;
    }
    // The refs are copied as the pointers they are, no count taken: the new
    // slots take over the old slots' counts (if any) when they replace them,
    // and the old slots are freed without a ref destroyed. Stopped before,
    // the new slots are freed the same way and the list is as it was.
    const Slots slots = allocateSlots(block_->capacity);
    try {
        for (size_t i = 0; i < n;) {
            placeBorrowed(slots.at + i, from[order[i]]);
            if (++i % kYieldEvery == 0) yieldPoint();
        }
    } catch (...) {
        freeSlots(slots.at, slots.capacity);
        throw;
    }
    freeSlots(std::exchange(block_->slots, slots.at), std::exchange(block_->capacity, slots.capacity));
}

}  // namespace vornic
