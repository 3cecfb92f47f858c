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

size_t RowLoader::dropRepeats(size_t group, std::vector<uint64_t>& bits, std::vector<uint64_t>& scratch) {
    const size_t m = staged_->groupSize(group);
    if (m < 2) return SIZE_MAX;
    // A bit per value of some of the tag's bits, some thirty for each row of
    // the group: a row whose bit another row took before it is a suspect.
    const unsigned keyBits = std::clamp(static_cast<unsigned>(std::bit_width(m)) + 5, 6u, 20u);
    const uint32_t keyMask = (uint32_t{1} << keyBits) - 1;
    // The tag's bits from the index's size up, then its lowest: the
    // group's own bits (just below the index's size) tell nothing here.
    const unsigned turn = staged_->tableBits();
    const auto keyOf = [keyMask, turn](uint64_t entry) {
        return std::rotr(static_cast<uint32_t>(entry >> 32), static_cast<int>(turn)) & keyMask;
    };
    bits.assign(size_t{1} << (keyBits - 6), 0);
    scratch.clear();
    staged_->forEachChunk(group, [&](const uint64_t* e, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t key = keyOf(e[i]);
            uint64_t& word = bits[key >> 6];
            const uint64_t bit = uint64_t{1} << (key & 63);
            if ((word & bit) != 0) [[unlikely]] scratch.push_back(e[i]);
            word |= bit;
        }
    });
    if (scratch.empty()) return SIZE_MAX;

    // The rows that share a suspect's bits: the suspects themselves and
    // the rows before them among them, in slot order.
    std::fill(bits.begin(), bits.end(), 0);
    for (const uint64_t entry : scratch) bits[keyOf(entry) >> 6] |= uint64_t{1} << (keyOf(entry) & 63);
    scratch.clear();
    staged_->forEachChunk(group, [&](const uint64_t* e, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t key = keyOf(e[i]);
            if ((bits[key >> 6] >> (key & 63) & 1) != 0) [[unlikely]] scratch.push_back(e[i]);
        }
    });

    // Those rows by their whole tag: nearly all differ, so a table of the
    // tags seen finds the few that are shared; a row whose tag was seen is
    // compared with the distinct rows of that tag before it.
    struct Seen {
        uint32_t tag;
        uint32_t first;  // 1 + the index in distinct of the tag's first row; 0: free
    };
    struct Distinct {
        uint32_t slot;
        uint32_t next;  // 1 + the index of the tag's next distinct row; 0: none
    };
    const unsigned tableBits = static_cast<unsigned>(std::bit_width(scratch.size())) + 1;
    std::vector<Seen> seen(size_t{1} << tableBits, Seen{0, 0});
    std::vector<Distinct> distinct;
    RowList& slots = store_.slots_;
    size_t firstHole = SIZE_MAX;
    for (size_t k = 0; k < scratch.size(); ++k) {
        const auto tag = static_cast<uint32_t>(scratch[k] >> 32);
        const auto slot = static_cast<uint32_t>(scratch[k]);
        // The tags share their low bits here: the place comes from all.
        size_t at = (tag * uint32_t{0x9E3779B1}) >> (32 - tableBits);
        while (seen[at].first != 0 && seen[at].tag != tag) at = (at + 1) & (seen.size() - 1);
        if (seen[at].first == 0) {
            distinct.push_back({slot, 0});
            seen[at] = {tag, static_cast<uint32_t>(distinct.size())};
            continue;
        }
        bool repeat = false;
        size_t last = 0;
        for (uint32_t d = seen[at].first; d != 0; d = distinct[d - 1].next) {
            last = d - 1;
            const uint32_t earlier = distinct[last].slot;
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
        if (k % 256 == 255) yieldPoint();
    }
    return firstHole;
}

void RowLoader::finish() {
    if (done_) return;
    std::vector<uint64_t> bits;
    std::vector<uint64_t> scratch;
    size_t firstHole = SIZE_MAX;
    for (size_t g = 0; g < staged_->groupCount(); ++g) firstHole = std::min(firstHole, dropRepeats(g, bits, scratch));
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
