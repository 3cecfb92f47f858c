// Storing, finding and removing rows; positions past holes through the
// counting tree; sweeping holes out; sorting by the sort order.
#include "OrderedDictionary.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <exception>
#include <iterator>
#include <new>

#include "RelationError.h"
#include "RowOrder.h"
#include "base/RunControl.h"
#include "expression/Errors.h"

namespace vornic {

namespace {

// Holes are swept out once there are more of them than rows (and enough to
// be worth a pass), so each sweep is paid for by the removals before it.
constexpr size_t kMinHolesToSweep = 64;

// From this many rows on a batch is filed in the order of its probes'
// places in the index (see RowIndex::probeOrder).
constexpr size_t kSweptBatch = 4096;

// The keys of a batch of lookups (DiscardEach, HasEach) hashed before
// their probes, and how many keys ahead of its probe a key's index entry
// is asked for.
#ifndef VORNIC_PROBE_PART
#define VORNIC_PROBE_PART 256
#define VORNIC_PROBE_AHEAD 16
#endif
constexpr size_t kProbePart = VORNIC_PROBE_PART;
constexpr size_t kProbeAhead = VORNIC_PROBE_AHEAD;

// How many rows ahead of its hash a key's row is asked for: the keys of a
// sorted relation lie all over memory, and hashing one waits for it.
constexpr size_t kHashAhead = 8;

void prefetchRow(const TupleRef& row) noexcept {
    const char* const p = reinterpret_cast<const char*>(row.get());
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
}

// hashes[j] = keyAt(j)->Hash() for j < n, each key's row asked for
// kHashAhead keys before its hash.
template <typename KeyAt>
void hashKeys(uint64_t* hashes, size_t n, KeyAt keyAt) {
    for (size_t j = 0; j < n && j < kHashAhead; ++j) prefetchRow(keyAt(j));
    for (size_t j = 0; j < n; ++j) {
        if (j + kHashAhead < n) prefetchRow(keyAt(j + kHashAhead));
        hashes[j] = keyAt(j)->Hash();
    }
}

}  // namespace

OrderedDictionary::OrderedDictionary(OrderedDictionary&& o) noexcept
    : OrderPairs(std::move(o.OrderPairs)),
      slots_(std::move(o.slots_)),
      index_(std::move(o.index_)),
      indexedTo_(std::exchange(o.indexedTo_, 0)),
      staged_(std::move(o.staged_)),
      reserved_(std::exchange(o.reserved_, 0)),
      live_(std::exchange(o.live_, 0)),
      firstHole_(std::exchange(o.firstHole_, 0)),
      tree_(std::move(o.tree_)) {
    o.tree_.clear();
    o.OrderPairs.clear();
}

OrderedDictionary& OrderedDictionary::operator=(OrderedDictionary&& o) noexcept {
    if (this != &o) {
        OrderedDictionary taken(std::move(o));
        OrderPairs.swap(taken.OrderPairs);
        std::swap(slots_, taken.slots_);
        std::swap(index_, taken.index_);
        std::swap(indexedTo_, taken.indexedTo_);
        std::swap(staged_, taken.staged_);
        std::swap(reserved_, taken.reserved_);
        std::swap(live_, taken.live_);
        std::swap(firstHole_, taken.firstHole_);
        tree_.swap(taken.tree_);
    }
    return *this;
}

OrderedDictionary OrderedDictionary::Clone() const {
    OrderedDictionary copy;
    copy.slots_ = slots_.Share();  // holes and all: the slots are the same
    copy.live_ = live_;
    copy.firstHole_ = firstHole_;
    // The copy's index and counting tree are built when first needed: many
    // clones (the read cache's, a relation put on the stack) are never
    // searched, and sharing this store's index would keep it alive as long
    // as the clone (the read cache's: for good).
    return copy;
}

size_t OrderedDictionary::slotOf(int64_t position) const {
    if (position < 0 || position >= static_cast<int64_t>(live_)) {
        throw OutOfBoundsError("Row position " + std::to_string(position) + " outside the " +
                               std::to_string(live_) + " rows");
    }
    const auto p = static_cast<size_t>(position);
    if (slots_.size() == live_ || p < firstHole_) return p;
    if (tree_.empty()) buildTree();
    // The smallest slot whose live prefix count reaches p + 1.
    const size_t n = slots_.size();
    size_t pos = 0;
    auto rem = static_cast<uint32_t>(p + 1);
    for (size_t step = std::bit_floor(n); step != 0; step >>= 1) {
        if (pos + step <= n && tree_[pos + step] < rem) {
            pos += step;
            rem -= tree_[pos];
        }
    }
    return pos;
}

void OrderedDictionary::buildTree() const {
    const size_t n = slots_.size();
    tree_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        tree_[i] += slots_[i - 1] ? 1 : 0;
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n) tree_[parent] += tree_[i];
    }
}

const TupleRef& OrderedDictionary::Value(int64_t position) const { return slots_[slotOf(position)]; }

const TupleRef& OrderedDictionary::Value(const Tuple& key) const {
    const uint32_t slot = index().find(key, slots_.rows());
    if (slot == RowIndex::npos) throw RowNotFoundError("Row not found in the relation");
    return slots_[slot];
}

const Tuple* OrderedDictionary::Lookup(const Tuple& key) const {
    const uint32_t slot = index().find(key, slots_.rows());
    return slot == RowIndex::npos ? nullptr : slots_[slot].get();
}

void OrderedDictionary::indexStaged() const {
    assert(index_.size() == 0 && indexedTo_ == 0);
    index_.reserve(std::max(reserved_, slots_.size()));
    // The entries come by group, a stretch of the index each (while the
    // index has the size the load expected), each entry asked for a few
    // ahead. A stop on the way leaves no index and the entries, for the
    // next lookup to start again.
    constexpr size_t kAhead = 16;
    try {
        for (size_t g = 0; g < staged_->groupCount(); ++g) {
            staged_->forEachChunk(g, [this](const uint64_t* e, size_t n) {
                for (size_t i = 0; i < n && i < kAhead; ++i) index_.prefetch(e[i]);
                for (size_t i = 0; i < n; ++i) {
                    if (i + kAhead < n) index_.prefetch(e[i + kAhead]);
                    index_.insert(static_cast<uint32_t>(e[i]), e[i] & ~uint64_t{UINT32_MAX});
                }
            });
        }
    } catch (...) {
        index_.clear();
        throw;
    }
    indexedTo_ = staged_->size();
    staged_.reset();
}

void OrderedDictionary::indexRest() const {
    if (staged_) {
        // A row removed by position since the load left a hole, which
        // the entries know nothing of: then the rows are hashed instead.
        if (live_ == slots_.size()) indexStaged();
        else staged_.reset();
    }
    if (indexedTo_ == slots_.size()) return;
    if (index_.size() == 0 && reserved_ > 0) index_.reserve(std::max(reserved_, slots_.size()));
    index_.reserve(slots_.size());
    // A part of the rows is hashed (rows in order, mostly one after the
    // other in memory), then filed with the entries asked for a few ahead,
    // so their misses overlap; a store read from a large file is indexed
    // here in full. The rows filed so far stay filed across a yield.
    constexpr size_t kPart = 1024;
    constexpr size_t kAhead = 16;
    uint64_t hashes[kPart];
    while (indexedTo_ < slots_.size()) {
        const size_t from = indexedTo_;
        const size_t n = std::min(kPart, slots_.size() - from);
        // The rows of a sorted store lie all over memory: each is asked
        // for a few rows ahead of its hash.
        for (size_t i = 0; i < n; ++i) {
            if (i + kHashAhead < n && slots_[from + i + kHashAhead]) prefetchRow(slots_[from + i + kHashAhead]);
            hashes[i] = slots_[from + i] ? slots_[from + i]->Hash() : 0;  // 0: a hole
        }
        for (size_t i = 0; i < n && i < kAhead; ++i) index_.prefetch(hashes[i]);
        for (size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) index_.prefetch(hashes[i + kAhead]);
            if (hashes[i] != 0) index_.insert(static_cast<uint32_t>(from + i), hashes[i]);
        }
        indexedTo_ = from + n;
        if (indexedTo_ < slots_.size()) yieldPoint();
    }
}

void OrderedDictionary::SetValue(TupleRef row) {
    const uint64_t hash = row->Hash();  // once: rows keep no hash
    const uint32_t existing = index().find(*row, hash, slots_.rows());
    if (existing != RowIndex::npos) {
        slots_.Replace(existing, std::move(row));
        return;
    }
    if (index_.size() == 0 && reserved_ > 0) index_.reserve(reserved_);
    const auto slot = static_cast<uint32_t>(slots_.size());
    // Owned (a shared list copied) and room made before the index takes
    // the slot, so a failure leaves the store as it was.
    slots_.MakeRoom(1);
    index_.insert(slot, hash);
    slots_.Append(std::move(row));
    indexedTo_ = slots_.size();
    ++live_;
    if (!tree_.empty()) appendToTree();
}

void OrderedDictionary::SetValues(std::span<TupleRef> rows, std::span<const uint64_t> hashes) {
    assert(hashes.empty() || hashes.size() == rows.size());
    // Far enough ahead for a miss to arrive in time, near enough that the
    // loads in flight fit the core's miss buffers.
    constexpr size_t kAhead = 8;
    constexpr size_t kPart = 64;
    (void)index();  // rows appended unprobed are filed first
    if (index_.size() == 0 && reserved_ > 0) index_.reserve(reserved_);
    // Room for the whole batch: no entry moves while its probe is on the way,
    // and no row list is copied or grown halfway.
    index_.reserve(index_.size() + rows.size());
    if (rows.size() >= kSweptBatch) {
        if (!hashes.empty()) {
            setSwept(rows, hashes);
            return;
        }
        std::vector<uint64_t> own(rows.size());
        hashKeys(own.data(), rows.size(), [rows](size_t i) -> const TupleRef& { return rows[i]; });
        setSwept(rows, own);
        return;
    }
    slots_.MakeRoom(rows.size());
    uint64_t own[kPart];
    for (size_t from = 0; from < rows.size(); from += kPart) {
        const size_t n = std::min(kPart, rows.size() - from);
        TupleRef* const part = rows.data() + from;
        const uint64_t* partHashes = hashes.empty() ? nullptr : hashes.data() + from;
        if (partHashes == nullptr) {
            hashKeys(own, n, [part](size_t i) -> const TupleRef& { return part[i]; });
            partHashes = own;
        }
        for (size_t i = 0; i < n && i < kAhead; ++i) index_.prefetch(partHashes[i]);
        for (size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) index_.prefetch(partHashes[i + kAhead]);
            const uint32_t existing = index_.find(*part[i], partHashes[i], slots_.rows());
            if (existing != RowIndex::npos) {
                slots_.Replace(existing, std::move(part[i]));
                continue;
            }
            const auto slot = static_cast<uint32_t>(slots_.size());
            index_.insert(slot, partHashes[i]);
            slots_.Append(std::move(part[i]));
            ++live_;
            if (!tree_.empty()) appendToTree();
        }
    }
    indexedTo_ = slots_.size();
}

void OrderedDictionary::setSwept(std::span<TupleRef> rows, std::span<const uint64_t> hashes) {
    constexpr size_t kAhead = 16;
    const size_t n = rows.size();
    const size_t base = slots_.size();
    if (base + n >= RowIndex::npos - 1) throw InvalidArgumentError("Row store full");
    const std::vector<RowIndex::Probe> order = index_.probeOrder(hashes);
    slots_.MakeRoom(n);
    for (TupleRef& row : rows) slots_.Append(std::move(row));
    size_t firstHole = slots_.size();
    for (size_t k = 0; k < n; ++k) {
        if (k + kAhead < n) index_.prefetchTag(order[k + kAhead].tag);
        const size_t slot = base + order[k].at;
        const uint32_t existing = index_.findOrInsert(static_cast<uint32_t>(slot), order[k].tag, slots_.rows());
        if (existing != RowIndex::npos) {
            slots_.Replace(existing, slots_[slot]);
            slots_.MakeHole(slot);
            firstHole = std::min(firstHole, slot);
        }
    }
    if (firstHole != slots_.size()) {
        // Each row behind the first hole moves up by the holes before it.
        // Its entry is relabelled in the probes' order, which sweeps the
        // table once more instead of jumping about in it. That order is
        // safe: a relabelled entry only ever moves down, and entries of
        // one tag share a bucket of the order, where they come in their
        // order in the batch, so a slot being looked for is never one an
        // entry of its tag was given before.
        std::vector<uint32_t> moved(slots_.size() - firstHole);
        uint32_t out = static_cast<uint32_t>(firstHole);
        for (size_t slot = firstHole; slot < slots_.size(); ++slot) {
            moved[slot - firstHole] = slots_[slot] ? out++ : RowIndex::npos;
        }
        for (size_t k = 0; k < n; ++k) {
            const size_t slot = base + order[k].at;
            if (slot <= firstHole) continue;  // in place, or the first hole
            const uint32_t to = moved[slot - firstHole];
            if (to == RowIndex::npos || to == slot) continue;
            if (k + kAhead < n) index_.prefetchTag(order[k + kAhead].tag);
            index_.relabel(static_cast<uint32_t>(slot), to, order[k].tag);
        }
        slots_.Compact(firstHole);
    }
    live_ += slots_.size() - base;
    indexedTo_ = slots_.size();
    if (!tree_.empty()) {
        while (tree_.size() <= slots_.size()) appendToTree();
    }
}

void OrderedDictionary::AppendDistinct(TupleRef row) {
    assert(index().find(*row, slots_.rows()) == RowIndex::npos && "AppendDistinct given a row already stored");
    slots_.Append(std::move(row));
    ++live_;
    if (!tree_.empty()) appendToTree();
}

// Extends the counting tree by a node for the next slot, which holds a row:
// node i covers the slots (i - lowbit(i), i], whose live count is the
// difference of two prefix sums, plus the new row itself.
void OrderedDictionary::appendToTree() {
    const size_t i = tree_.size();
    auto prefix = [this](size_t k) {
        uint32_t s = 0;
        for (; k > 0; k &= k - 1) s += tree_[k];
        return s;
    };
    tree_.push_back(1 + prefix(i - 1) - prefix(i - (i & (~i + 1))));
}

void OrderedDictionary::dropIndex() {
    index_.clear();
    indexedTo_ = 0;
    staged_.reset();
}

void OrderedDictionary::RemoveAll() {
    slots_.Clear();
    dropIndex();
    tree_.clear();
    live_ = 0;
}

void OrderedDictionary::Remove(const Tuple& key) {
    const uint64_t hash = key.Hash();
    const uint32_t slot = index().find(key, hash, slots_.rows());
    if (slot == RowIndex::npos) throw RowNotFoundError("Row not found in the relation");
    removeSlot(slot, hash);
}

void OrderedDictionary::Remove(int64_t position) { removeSlot(slotOf(position)); }

bool OrderedDictionary::Discard(const Tuple& key) {
    const uint64_t hash = key.Hash();
    const uint32_t slot = index().find(key, hash, slots_.rows());
    if (slot == RowIndex::npos) return false;
    removeSlot(slot, hash);
    return true;
}

template <typename Visit>
void OrderedDictionary::probeAhead(const uint64_t* hashes, size_t n, Visit&& visit) const {
    // A probe reads the index entry where it begins, the slot its entry
    // names and that slot's row, each a miss in a large store whose rows
    // lie in another order than the keys. Each is asked for a few probes
    // ahead: the entry kEntryAhead probes before, the slot kSlotAhead
    // before (the entry is in the cache by then and names it), the row
    // kRowAhead before (its slot is in the cache by then). What a removal
    // moved or dropped in between (a sweep of holes) is merely asked for
    // in vain: a slot past the end is not read.
    constexpr size_t kEntryAhead = kProbeAhead;
    constexpr size_t kSlotAhead = kProbeAhead / 2;
    constexpr size_t kRowAhead = kProbeAhead / 4;
    uint32_t candidate[kProbePart];
    const auto entry = [&](size_t j) { index_.prefetch(hashes[j]); };
    const auto slot = [&](size_t j) {
        candidate[j] = index_.firstMatch(RowIndex::tagOf(hashes[j]));
        if (candidate[j] < slots_.size()) __builtin_prefetch(slots_.data() + candidate[j]);
    };
    const auto row = [&](size_t j) {
        if (candidate[j] >= slots_.size()) return;
        const char* const p = reinterpret_cast<const char*>(slots_[candidate[j]].get());
        if (p == nullptr) return;
        __builtin_prefetch(p);
        __builtin_prefetch(p + 64);
    };
    for (size_t j = 0; j < n && j < kEntryAhead; ++j) entry(j);
    for (size_t j = 0; j < n && j < kSlotAhead; ++j) slot(j);
    for (size_t j = 0; j < n && j < kRowAhead; ++j) row(j);
    for (size_t j = 0; j < n; ++j) {
        if (j + kEntryAhead < n) entry(j + kEntryAhead);
        if (j + kSlotAhead < n) slot(j + kSlotAhead);
        if (j + kRowAhead < n) row(j + kRowAhead);
        visit(j);
    }
}

size_t OrderedDictionary::DiscardEach(std::span<const TupleRef> keys) {
    // A part's hashes are worked out first (the keys' rows read one after
    // the other), then its probes are made with what they read asked for
    // ahead (probeAhead), so that their misses overlap. A removal can sweep
    // the holes out and drop the index (made again on the next probe,
    // through index()).
    uint64_t hashes[kProbePart];
    size_t removed = 0;
    for (size_t end = keys.size(); end > 0;) {
        const size_t n = std::min(kProbePart, end);
        end -= n;
        // Probe j is of part[n - 1 - j]: the keys from the last to the first.
        const TupleRef* const part = keys.data() + end;
        hashKeys(hashes, n, [part, n](size_t j) -> const TupleRef& { return part[n - 1 - j]; });
        (void)index();
        probeAhead(hashes, n, [&](size_t j) {
            const uint32_t slot = index().find(*part[n - 1 - j], hashes[j], slots_.rows());
            if (slot == RowIndex::npos) return;
            removeSlot(slot, hashes[j]);
            ++removed;
        });
    }
    return removed;
}

void OrderedDictionary::HasEach(std::span<const TupleRef> keys, std::span<bool> held) const {
    assert(held.size() == keys.size());
    if (keys.empty()) return;
    uint64_t hashes[kProbePart];
    const RowIndex& ix = index();
    for (size_t from = 0; from < keys.size(); from += kProbePart) {
        const size_t n = std::min(kProbePart, keys.size() - from);
        const TupleRef* const part = keys.data() + from;
        hashKeys(hashes, n, [part](size_t k) -> const TupleRef& { return part[k]; });
        probeAhead(hashes, n, [&](size_t k) {
            held[from + k] = ix.find(*part[k], hashes[k], slots_.rows()) != RowIndex::npos;
        });
    }
}

void OrderedDictionary::RemoveFlagged(const std::vector<bool>& drop) {
    assert(drop.size() == live_);
    std::vector<uint64_t> words((drop.size() + 63) / 64);
    for (size_t i = 0; i < drop.size(); ++i) words[i >> 6] |= static_cast<uint64_t>(drop[i]) << (i & 63);
    RemoveFlagged(words);
}

void OrderedDictionary::RemoveFlagged(std::span<const uint64_t> drop) {
    assert(drop.size() == (live_ + 63) / 64);
    // A shared list is not copied first: the kept rows go straight into a
    // list of this store's own.
    if (!slots_.RemoveFlagged(drop, live_)) return;  // nothing removed, no hole
    live_ = slots_.size();
    firstHole_ = 0;
    tree_.clear();
    // Slots moved: the index is rebuilt when next needed.
    dropIndex();
}

void OrderedDictionary::KeepRun(int64_t first, int64_t end) {
    const auto count = static_cast<int64_t>(live_);
    if (first < 0 || first > end || end > count) {
        throw OutOfBoundsError("Row run " + std::to_string(first) + " to " + std::to_string(end) + " outside the " +
                               std::to_string(live_) + " rows");
    }
    if (first == 0 && end == count) return;
    // The slots of the run: from the first kept row to just after the last.
    const size_t from = first < end ? slotOf(first) : 0;
    const size_t to = first < end ? slotOf(end - 1) + 1 : 0;
    slots_.KeepSlots(from, to);
    live_ = static_cast<size_t>(end - first);
    firstHole_ = 0;
    tree_.clear();
    // Slots moved: the index is rebuilt when next needed.
    dropIndex();
}

void OrderedDictionary::removeSlot(size_t slot, std::optional<uint64_t> hash) {
    // The list made this store's own first: a failed copy changes nothing.
    slots_.Unshare();
    if (slot < indexedTo_) index_.erase(static_cast<uint32_t>(slot), hash ? *hash : slots_[slot]->Hash());
    if (slots_.size() == live_ || slot < firstHole_) firstHole_ = slot;
    slots_.MakeHole(slot);
    --live_;
    if (!tree_.empty()) {
        for (size_t i = slot + 1; i < tree_.size(); i += i & (~i + 1)) --tree_[i];
    }
    const size_t holes = slots_.size() - live_;
    if (holes >= kMinHolesToSweep && holes > live_) sweepHoles();
}

void OrderedDictionary::sweepHoles() {
    if (index_.size() == 0 || staged_) {
        compact();
        return;
    }
    // The index is kept, its entries given the slots their rows move to,
    // instead of being dropped and made again from every row's hash (a
    // difference that takes most rows away sweeps several times).
    RowIndex::SlotShift shift;
    const size_t from = firstHole_;
    const size_t sum = shift.count(slots_.rows(), from);
    // The rows from indexedTo_ on wait to be filed: they stay behind the
    // filed ones.
    const size_t indexed = indexedTo_ <= from            ? indexedTo_
                           : indexedTo_ == slots_.size() ? from + sum
                                                         : shift(static_cast<uint32_t>(indexedTo_));
    // The list is this store's own (removeSlot made it so): the sweep
    // itself cannot fail. A stop while the entries move leaves no index,
    // to be made again when next needed.
    slots_.Compact(from);
    tree_.clear();
    indexedTo_ = indexed;
    try {
        index_.renumber(shift);
    } catch (...) {
        dropIndex();
        throw;
    }
}

void OrderedDictionary::compact() {
    if (slots_.size() == live_) return;
    slots_.Compact(firstHole_);
    tree_.clear();
    // Slots moved: the index is rebuilt when next needed.
    dropIndex();
}

void OrderedDictionary::Reserve(size_t rows) {
    slots_.Reserve(rows);
    // The index takes its size on its first entry: a store filled by
    // AppendDistinct may never need one.
    reserved_ = rows;
}

void OrderedDictionary::Order() {
    if (live_ < 2) return;
    const RowOrder order(OrderPairs);
    order.CheckColumns(*Value(0));
    compact();
    const std::vector<uint32_t> permutation = order.SortedPositions(slots_.rows());
    slots_.Permute(permutation);
    tree_.clear();
    dropIndex();
}

int64_t OrderedDictionary::DictCompare(const Tuple& a, const Tuple& b) const {
    return RowOrder(OrderPairs).Compare(a, b);
}

}  // namespace vornic
