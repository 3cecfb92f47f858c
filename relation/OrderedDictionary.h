// The row store of a relation: its rows in order, each held once, reached by
// position and by row. The key of a row is the row itself (its values by
// column name), found through a hash index and confirmed by comparison.
// Removal leaves a hole instead of shifting; positions past a hole are found
// through a counting tree, and holes are swept out once they outnumber the
// rows, so removing any number of rows stays linear overall. The index is
// built lazily: rows appended by operators that cannot make duplicates
// (AppendDistinct), a clone, a sort or a sweep leave the rows behind the
// indexed ones unindexed until a lookup or a probing store needs them.
// The row list is shared with the store's clones until one of them changes
// (RowList), so a clone costs the same at any size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "OrderedDictionaryEntry.h"
#include "RowIndex.h"
#include "RowList.h"
#include "StagedTags.h"
#include "Tuple.h"

namespace vornic {

class OrderedDictionary {
public:
    OrderedDictionary() = default;
    // A large store (dropped or emptied by RemoveAll) hands its rows to the
    // freer's thread (RowFreer): freeing millions of rows one by one takes
    // most of a second, which neither a run nor a stop should wait for. A
    // store whose rows another store still shares, or that borrows them,
    // has no rows of its own to free: dropping it costs nothing.
    ~OrderedDictionary() = default;
    // A moved-from store is empty.
    OrderedDictionary(OrderedDictionary&& o) noexcept;
    OrderedDictionary& operator=(OrderedDictionary&& o) noexcept;
    OrderedDictionary(const OrderedDictionary&) = delete;
    OrderedDictionary& operator=(const OrderedDictionary&) = delete;

    int64_t Count() const noexcept { return static_cast<int64_t>(live_); }
    bool empty() const noexcept { return live_ == 0; }

    // A store of its own with the same rows in the same order and an empty
    // sort order. The row list is shared until either store changes, so
    // the clone is made in constant time; a change to one is never seen by
    // the other.
    OrderedDictionary Clone() const;
    OrderedDictionaryEntry GetIterator() { return OrderedDictionaryEntry(*this); }

    // By position, 0 to Count() - 1; outside that, OutOfBoundsError.
    uint64_t Key(int64_t position) const { return Value(position)->Hash(); }
    const TupleRef& Value(int64_t position) const;
    // The stored row equal to key; RowNotFoundError when there is none.
    const TupleRef& Value(const Tuple& key) const;
    // The stored row equal to key, or nullptr.
    const Tuple* Lookup(const Tuple& key) const;
    bool HasHash(const Tuple& key) const { return Lookup(key) != nullptr; }

    // Stores a row. A row not yet held goes to the end; an equal row keeps
    // its position and is replaced by this one.
    void SetValue(TupleRef row);
    // Stores rows as SetValue does one after the other (a row equal to an
    // earlier one of the same batch replaces it in its place), with the
    // probes of the batch overlapped: their hashes first, then their index
    // entries prefetched a few rows ahead of the probe. A batch of
    // thousands of rows is probed in the order of the index entries the
    // probes begin at, equal rows in their order. The rows are taken.
    // hashes, when given, holds each row's Hash() (a caller that built the
    // rows has them for less than the store would pay to ask the rows).
    void SetValues(std::span<TupleRef> rows, std::span<const uint64_t> hashes = {});
    // Appends a row that the caller knows differs from every stored row
    // (a filtered, extended or joined row of distinct rows), without the
    // probe. Asserted in debug builds.
    void AppendDistinct(TupleRef row);
    // Room for one more row: the next AppendDistinct cannot fail, while no
    // positional lookup has built the counting tree (a caller whose row
    // must not be dropped on the way in).
    void MakeRoomForOne() { slots_.MakeRoomForOne(); }

    // Removes every row; the sort order stays.
    void RemoveAll();
    // Removes the row equal to key (RowNotFoundError when there is none) or
    // the row at a position (OutOfBoundsError); the rows behind it move up.
    void Remove(const Tuple& key);
    void Remove(int64_t position);
    // Removes the row equal to key when there is one; true if it did.
    bool Discard(const Tuple& key);
    // Discard for each of keys, from the last to the first, with the
    // probes overlapped as in SetValues (hashes first, index entries asked
    // for a few keys ahead); the number of rows removed.
    size_t DiscardEach(std::span<const TupleRef> keys);
    // Whether a row equal to each of keys is stored (HasHash), into
    // held[i] for keys[i], with the probes overlapped the same way.
    void HasEach(std::span<const TupleRef> keys, std::span<bool> held) const;
    // Removes the rows whose flag is set (one flag per row, by position)
    // in one pass; the others keep their order.
    void RemoveFlagged(const std::vector<bool>& drop);
    // The same with the flags as bits: bit i % 64 of drop[i / 64] is the
    // flag of the row at position i; bits past the last row are clear.
    void RemoveFlagged(std::span<const uint64_t> drop);

    // Keeps the rows at positions [first, end) and removes the others, in
    // one pass; OutOfBoundsError (and nothing removed) unless
    // 0 <= first <= end <= Count().
    void KeepRun(int64_t first, int64_t end);

    // Sorts the rows by OrderPairs (see RowOrder); fewer than two rows are
    // left alone. A failure leaves the order as it was.
    void Order();
    // The comparison of two rows by OrderPairs.
    int64_t DictCompare(const Tuple& a, const Tuple& b) const;

    // The sort order: one "column mode" item per sort field.
    std::vector<std::string> OrderPairs;

    void Reserve(size_t rows);

    // Replaces each row in place by make(row, position), a row derived
    // from it (see RowList::WidenEach): for an extend of a store whose rows
    // no other store shares (false at once otherwise). The rows keep their
    // positions; the index, made for the old rows, goes once all are new.
    // False, or an exception, leaves the store as it was.
    template <class Make>
    bool WidenEach(Make&& make) {
        if (!slots_.WidenEach(make)) return false;
        dropIndex();
        return true;
    }

    // Gives back the entries a load left for the index (8 bytes a row) when
    // no index was made from them yet: for a reader that goes through the
    // rows once just before the store is dropped (the other relation of a
    // join). A lookup afterwards makes the index by hashing the rows.
    void ForgetLoadEntries() const noexcept { staged_.reset(); }

    // Walks the rows in order; changing the store ends the walk's validity.
    class const_iterator {
    public:
        using value_type = TupleRef;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const TupleRef& operator*() const { return *p_; }
        const TupleRef* operator->() const { return p_; }
        const_iterator& operator++() {
            ++p_;
            skip();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const { return p_ == o.p_; }

    private:
        friend class OrderedDictionary;
        const_iterator(const TupleRef* p, const TupleRef* end) : p_(p), end_(end) { skip(); }
        void skip() {
            while (p_ != end_ && !*p_) ++p_;
        }
        const TupleRef* p_ = nullptr;
        const TupleRef* end_ = nullptr;
    };
    const_iterator begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
    // The slots in order, holes (empty refs) included: for walks that skip
    // the holes themselves, such as back to front. Valid while the store
    // is not changed.
    std::span<const TupleRef> Slots() const noexcept { return slots_.rows(); }
    // Whether the row list is shared with another store (or a borrowing
    // list): for tests and measurements.
    bool SharesRows() const noexcept { return slots_.shared(); }
    const_iterator end() const {
        const TupleRef* e = slots_.data() + slots_.size();
        return {e, e};
    }

private:
    // Fills an empty store in bulk, its probes made at the end (RowLoader.h).
    friend class RowLoader;

    size_t slotOf(int64_t position) const;
    // hash: the row's, when the caller has it (rows keep none).
    void removeSlot(size_t slot, std::optional<uint64_t> hash = std::nullopt);
    void compact();
    // compact for removeSlot: the index follows the rows.
    void sweepHoles();
    void buildTree() const;
    void appendToTree();
    // SetValues for a large batch, its probes sorted by their place in the
    // index; the index has room for the batch.
    void setSwept(std::span<TupleRef> rows, std::span<const uint64_t> hashes);
    // Calls visit(j) for the probes j = 0 .. n - 1 of a part (hashes[j]
    // the key's hash), with what each probe reads asked for ahead of it.
    template <typename Visit>
    void probeAhead(const uint64_t* hashes, size_t n, Visit&& visit) const;
    // Files the rows from indexedTo_ on into the index.
    void indexRest() const;
    // Files the rows a load left with their entries (staged_).
    void indexStaged() const;
    // The index and the load's entries, for a change that moves rows.
    void dropIndex();
    const RowIndex& index() const {
        if (indexedTo_ != slots_.size()) indexRest();
        return index_;
    }

    RowList slots_;  // the rows in order; an empty ref is a hole
    // Indexes the live rows of slots [0, indexedTo_); the others wait.
    // Lookups are const and complete it, so both are mutable: a store is
    // used by one run's thread at a time.
    mutable RowIndex index_;
    mutable size_t indexedTo_ = 0;
    // After a load (RowLoader) without an index: the entries of slots
    // [0, staged_->size()), from which the index is made when first needed.
    mutable std::unique_ptr<StagedTags> staged_;
    size_t reserved_ = 0;  // rows announced by Reserve, for the index's first size
    size_t live_ = 0;
    size_t firstHole_ = 0;  // the lowest hole, when there is one
    // Live rows per slot range, 1-based (a Fenwick tree); built on the first
    // positional access past a hole, dropped when the holes are swept out.
    mutable std::vector<uint32_t> tree_;
};

}  // namespace vornic
