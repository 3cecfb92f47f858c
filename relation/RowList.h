// The row list of a store: its rows in slot order, an empty ref standing
// for a hole. Cloning a store shares its list instead of copying it: the
// read cache keeps a clone of every relation read, a relation put on the
// stack is a clone, and a copy of ten million rows touched every row's
// count twice, once when made and once when dropped. The first change
// through one holder of a shared list gives that holder a list of its own;
// the other holders keep seeing the list exactly as it was.
//
// A list either holds a counted reference to each of its rows (it owns
// them) or borrows them uncounted from a list it keeps alive (its keeper,
// an owning list). Keeping, dropping or reordering the rows of a shared
// list makes a borrowing list: a select over the rows the read cache shares
// copies the survivors' pointers without touching a row, and dropping that
// list later touches no row either. The first row added to a borrowing list
// makes it owning (a count taken on each of its rows). A borrowing list
// keeps all its keeper's rows alive, also those it no longer holds, until
// it is dropped or made owning; so a list borrows only when it holds at
// least half its keeper's slots, and otherwise counts its few rows.
//
// A list's holders are counted atomically: two holders may be dropped on
// different threads (a store on the run's thread, the read cache's clone
// elsewhere). A list with one holder belongs to that holder's thread, as
// the store it sits in does. A large owning list dropped by its last holder
// goes to the freer's thread (RowFreer).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "Tuple.h"
#include "base/RunControl.h"

namespace vornic {

class RowList {
public:
    RowList() noexcept = default;
    ~RowList() { release(block_); }
    // A moved-from list is empty.
    RowList(RowList&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
    RowList& operator=(RowList&& o) noexcept {
        if (this != &o) release(std::exchange(block_, std::exchange(o.block_, nullptr)));
        return *this;
    }
    RowList(const RowList&) = delete;
    RowList& operator=(const RowList&) = delete;

    // Another holder of the same rows, in constant time.
    RowList Share() const noexcept;

    size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    const TupleRef* data() const noexcept;
    const TupleRef& operator[](size_t slot) const noexcept { return data()[slot]; }
    std::span<const TupleRef> rows() const noexcept { return {data(), size()}; }

    // More than one holder: a change copies first.
    bool shared() const noexcept;
    // Holds a count on each of its rows (an empty list does).
    bool owning() const noexcept;

    // The changes. Each leaves this holder the list's only one, and gives
    // the strong guarantee: after an exception (no memory, a stop while a
    // large list is copied) the list is as it was.

    // Makes the list owning, with room for `extra` more rows: Appends up
    // to that many then neither copy nor fail.
    void MakeRoom(size_t extra);
    // MakeRoom(1) where the list has no room for one more row, tested
    // inline: the next Append then neither copies nor fails.
    void MakeRoomForOne() {
        if (!roomy()) [[unlikely]] MakeRoom(1);
    }
    // Adds a row after the last slot; makes the list owning.
    void Append(TupleRef row) {
        if (!roomy()) [[unlikely]] MakeRoom(1);
        ::new (static_cast<void*>(block_->slots + block_->size)) TupleRef(std::move(row));
        ++block_->size;
    }
    // Puts row in a slot that holds a row; makes the list owning.
    void Replace(size_t slot, TupleRef row);
    // Makes the list this holder's own: a shared one is copied (borrowing
    // its rows).
    void Unshare();
    // Makes a slot that holds a row a hole.
    void MakeHole(size_t slot);
    // Moves the rows from slot `from` on down over the holes among them,
    // order kept; the list ends after its last row.
    void Compact(size_t from);
    // Removes the rows whose flag is set (one flag per row, in order,
    // holes skipped) and the holes; the others keep their order. Many
    // removed rows of an owning list are released on the freer's thread.
    // A shared list is filtered into a new list with stop checks on the
    // way (a stop leaves it as it was); one of this holder's own is
    // filtered in place in one pass. Returns whether anything went.
    bool RemoveFlagged(const std::vector<bool>& drop);
    // The same with the flags as bits: bit i % 64 of drop[i / 64] is row
    // i's; rows is how many rows the list holds (holes aside).
    bool RemoveFlagged(std::span<const uint64_t> drop, size_t rows);
    // Keeps the rows of slots [from, to), in order and without the holes
    // among them, and removes every other row; many removed rows of an
    // owning list are released on the freer's thread. A shared list is not
    // copied: the kept rows go straight into a list of this holder's own.
    void KeepSlots(size_t from, size_t to);
    // The row at slot order[i] goes to slot i; the list must have no holes
    // and order must be a permutation of its slots.
    void Permute(std::span<const uint32_t> order);
    // Room for rows slots without moving; a shared list is left alone (its
    // copy is made to size when it is made).
    void Reserve(size_t rows);
    // Drops this holder's hold; the list is empty.
    void Clear() noexcept { release(std::exchange(block_, nullptr)); }

    // Replaces each row in place by make(row, position), a row that holds
    // it as its parent (an extend's), so no second list is made (80 MB for
    // ten million rows); position counts the rows before it, holes aside.
    // Only for a list this holder alone has, owning or borrowing (false at
    // once for a shared one); done, the list owns the new rows. A yield
    // follows each row. When make gives an empty ref or a row that does not
    // hold its row as parent (false), or make or a stop throws (the
    // exception goes on), every slot gets its row back and the list is as
    // it was; the rows made so far go to the freer's thread. A large list
    // takes the room to gather them in first (8 bytes a row, faulted in
    // with stop checks between huge pages, given back when done): faulted
    // in only once a stop had come, the fresh pages of ten million rows'
    // room held that stop up for a tenth of a second and more.
    template <class Make>
    bool WidenEach(Make&& make);

private:
    struct Block {
        std::atomic<uint64_t> holders{1};
        // The owning block whose rows this one borrows; null: owns its rows.
        Block* keeper = nullptr;
        TupleRef* slots = nullptr;  // capacity refs, the first size constructed
        size_t size = 0;
        size_t capacity = 0;

        // A new owning block with room for capacity rows and none in it.
        static Block* empty(size_t capacity);
        // A new block borrowing the rows of `from`, with room for capacity.
        static Block* borrowing(const Block* from, size_t capacity);
        // A new block for capacity rows taken from `from`: borrowing when
        // they are at least half the rows of the list they would borrow
        // from, else owning (put() then counts each row).
        static Block* derived(const Block* from, size_t capacity);
        // Constructs slot `at` holding row, counted when owning.
        void put(size_t at, const TupleRef& row) noexcept;
    };
    explicit RowList(Block* b) noexcept : block_(b) {}
    // Owning, this holder's only, with room for one more row.
    bool roomy() const noexcept {
        return block_ != nullptr && block_->keeper == nullptr && block_->size < block_->capacity &&
               block_->holders.load(std::memory_order_acquire) == 1;
    }
    static void release(Block* b) noexcept;
    static void destroy(void* block) noexcept;
    // Makes the list this holder's own and owning; a new or copied one
    // gets room for `room` slots (growing one is MakeRoom's business).
    void own(size_t room);
    // Room for the new rows an undone WidenEach gives up (RowList.cpp),
    // taken before a large list is widened; null for a small one, or when
    // no memory can be had (then it is looked for when needed).
    struct GivenUp;
    static GivenUp* roomToGiveUp(size_t rows);
    // WidenEach's ends: the rows of slots [0, done) given back their
    // parents; the keeper let go once every row is new. Both let room go.
    void unwiden(size_t done, GivenUp* room) noexcept;
    void widened(GivenUp* room) noexcept;

    Block* block_ = nullptr;
};

template <class Make>
bool RowList::WidenEach(Make&& make) {
    if (block_ == nullptr) return true;
    if (shared()) return false;
    TupleRef* const slots = block_->slots;
    const size_t n = block_->size;
    const bool owns = block_->keeper == nullptr;
    // The rows are asked for a few slots ahead, as a walk over the rows does.
    constexpr size_t kAhead = 8;
    size_t done = 0;
    int64_t position = 0;
    GivenUp* const room = roomToGiveUp(n);  // may stop: nothing changed yet
    try {
        while (done < n) {
            if (done + kAhead < n && slots[done + kAhead]) {
                const char* const p = reinterpret_cast<const char*>(slots[done + kAhead].get());
                __builtin_prefetch(p);
                __builtin_prefetch(p + 64);
            }
            TupleRef& slot = slots[done];
            if (!slot) {
                ++done;
                continue;
            }
            TupleRef row = make(static_cast<const TupleRef&>(slot), position);
            if (!row || row->ParentRow() != slot.get()) {
                unwiden(done, room);
                return false;
            }
            // The new row holds the old one: an owned slot's count on it
            // goes, a borrowed slot had none.
            if (!owns) (void)slot.Detach();
            slot = std::move(row);
            ++done;
            ++position;
            yieldPoint();
        }
    } catch (...) {
        unwiden(done, room);
        throw;
    }
    widened(room);
    return true;
}

}  // namespace vornic
