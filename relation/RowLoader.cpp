// The search for repeats group by group, and the waiting entries handed
// to the store.
#include "RowLoader.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "base/RunControl.h"
#include "expression/Errors.h"

namespace vornic {

RowLoader::RowLoader(OrderedDictionary& store, size_t expected)
    : store_(store), staged_(std::make_unique<StagedTags>(expected)) {
    assert(store.slots_.empty() && store.index_.size() == 0 && "RowLoader fills an empty store");
}

RowLoader::~RowLoader() {
    if (!done_) store_.RemoveAll();
}

void RowLoader::full() { throw InvalidArgumentError("Row store full"); }

size_t RowLoader::dropRepeats(size_t group, Search& search) {
    const size_t m = staged_->groupSize(group);
    if (m < 2) return SIZE_MAX;
    // A bit per value of some of the tag's bits, some thirty for each row of
    // the group: a row whose bit another row took before it makes that bit
    // a suspect one.
    const unsigned keyBits = std::clamp(static_cast<unsigned>(std::bit_width(m)) + 5, 6u, 20u);
    const uint32_t keyMask = (uint32_t{1} << keyBits) - 1;
    // The tag's bits from the index's size up, then its lowest: the
    // group's own bits (just below the index's size) tell nothing here.
    const unsigned turn = staged_->tableBits();
    const auto keyOf = [keyMask, turn](uint64_t entry) {
        return std::rotr(static_cast<uint32_t>(entry >> 32), static_cast<int>(turn)) & keyMask;
    };
    std::vector<uint64_t>& taken = search.taken;
    std::vector<uint64_t>& suspect = search.suspect;
    taken.assign(size_t{1} << (keyBits - 6), 0);
    suspect.assign(taken.size(), 0);
    uint64_t anySuspect = 0;
    staged_->forEachChunk(group, [&](const uint64_t* e, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t key = keyOf(e[i]);
            const uint64_t bit = uint64_t{1} << (key & 63);
            const uint64_t again = taken[key >> 6] & bit;
            taken[key >> 6] |= bit;
            suspect[key >> 6] |= again;
            anySuspect |= again;
        }
    });
    if (anySuspect == 0) return SIZE_MAX;

    // The rows of suspect bits, in slot order, by their whole tag: nearly
    // all tags differ, so a table of the tags seen finds the few that are
    // shared; a row whose tag was seen is compared with the distinct rows
    // of that tag before it. The table grows with the tags in it, so a
    // group of one row repeated millions of times holds one.
    std::vector<Seen>& seen = search.seen;
    std::vector<Distinct>& distinct = search.distinct;
    unsigned tableBits = 6;
    seen.assign(size_t{1} << tableBits, Seen{0, 0});
    distinct.clear();
    const auto placeOf = [&](uint32_t tag) {
        // The tags share some bits here: the place comes from all.
        size_t at = (tag * uint32_t{0x9E3779B1}) >> (32 - tableBits);
        while (seen[at].first != 0 && seen[at].tag != tag) at = (at + 1) & (seen.size() - 1);
        return at;
    };
    size_t tags = 0;
    size_t compared = 0;
    RowList& slots = store_.slots_;
    size_t firstHole = SIZE_MAX;
    staged_->forEachChunk(group, [&](const uint64_t* e, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t key = keyOf(e[i]);
            if ((suspect[key >> 6] >> (key & 63) & 1) == 0) [[likely]] continue;
            const auto tag = static_cast<uint32_t>(e[i] >> 32);
            const auto slot = static_cast<uint32_t>(e[i]);
            size_t at = placeOf(tag);
            if (seen[at].first == 0) {
                if (2 * (tags + 1) > seen.size()) {
                    std::vector<Seen> old(size_t{2} << tableBits, Seen{0, 0});
                    old.swap(seen);
                    ++tableBits;
                    for (const Seen& t : old) {
                        if (t.first != 0) seen[placeOf(t.tag)] = t;
                    }
                    at = placeOf(tag);
                }
                distinct.push_back({slot, 0});
                seen[at] = {tag, static_cast<uint32_t>(distinct.size())};
                ++tags;
                continue;
            }
            bool repeat = false;
            size_t last = 0;
            for (uint32_t d = seen[at].first; d != 0; d = distinct[d - 1].next) {
                last = d - 1;
                const uint32_t earlier = distinct[last].slot;
                if (++compared % 1024 == 0) yieldPoint();
                if (Tuple::SameRow(*slots[earlier], *slots[slot])) {
                    slots.Replace(earlier, slots[slot]);
                    slots.MakeHole(slot);
                    firstHole = std::min<size_t>(firstHole, slot);
                    repeat = true;
                    break;
                }
            }
            if (!repeat) {
                distinct.push_back({slot, 0});
                distinct[last].next = static_cast<uint32_t>(distinct.size());
            }
        }
    });
    return firstHole;
}

void RowLoader::finish() {
    if (done_) return;
    Search search;
    size_t firstHole = SIZE_MAX;
    for (size_t g = 0; g < staged_->groupCount(); ++g) firstHole = std::min(firstHole, dropRepeats(g, search));
    RowList& slots = store_.slots_;
    store_.indexedTo_ = 0;  // built when first needed
    if (firstHole != SIZE_MAX) {
        slots.Compact(firstHole);  // the slots behind the first hole moved
        staged_.reset();
    } else {
        store_.staged_ = std::move(staged_);
    }
    store_.live_ = slots.size();
    done_ = true;
}

}  // namespace vornic
