// The waiting entries in chunks per group, and the search for repeats
// group by group.
#include "RowLoader.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <new>

#include "PageMemory.h"
#include "base/RunControl.h"
#include "expression/Errors.h"

namespace vornic {

namespace {

// Rows a group takes on average, at most: its bits (some thirty a row) then
// fit the core's second-level cache.
constexpr size_t kGroupRows = size_t{1} << 14;
constexpr unsigned kMaxGroupBits = 12;

}  // namespace

RowLoader::RowLoader(OrderedDictionary& store, size_t expected) : store_(store) {
    assert(store.slots_.empty() && store.index_.size() == 0 && "RowLoader fills an empty store");
    const auto groupBits = std::min<unsigned>(
        kMaxGroupBits, static_cast<unsigned>(std::bit_width(std::max<size_t>(expected / kGroupRows, 1) - 1)));
    groupShift_ = 32 - groupBits;
    groups_.resize(size_t{1} << groupBits);
    // Each group leaves less than a chunk of its last one unused.
    firstBlock_ = ((expected + kChunk - 1) / kChunk + groups_.size()) * kChunk;
}

RowLoader::~RowLoader() {
    if (!done_) store_.RemoveAll();
    releaseBlocks();
}

void RowLoader::full() { throw InvalidArgumentError("Row store full"); }

size_t RowLoader::Group::size() const {
    return chunks.empty() ? 0 : (chunks.size() - 1) * kChunk + static_cast<size_t>(at - chunks.back());
}

void RowLoader::newChunk(Group& g) {
    if (free_ == freeEnd_) {
        // More rows than expected take further blocks, an eighth of the
        // first (at least a chunk for every group) each.
        const size_t entries =
            blocks_.empty() ? firstBlock_ : std::max((firstBlock_ / 8 + kChunk - 1) / kChunk, groups_.size()) * kChunk;
        const size_t bytes = entries * sizeof(uint64_t);
        Block block{nullptr, bytes, bytes >= PageMemory::kHugePage};
        if (block.mapped) {
            block.bytes = PageMemory::Span(bytes);
            block.at = PageMemory::MapUncleared(block.bytes);
        } else {
            // Chunks on page boundaries, as the mapped ones are.
            block.at = std::aligned_alloc(kChunk * sizeof(uint64_t), bytes);
            if (block.at == nullptr) throw std::bad_alloc();
        }
        try {
            blocks_.push_back(block);
        } catch (...) {
            if (block.mapped) PageMemory::Unmap(block.at, block.bytes);
            else std::free(block.at);
            throw;
        }
        free_ = static_cast<uint64_t*>(block.at);
        freeEnd_ = free_ + block.bytes / sizeof(uint64_t) / kChunk * kChunk;
    }
    g.chunks.push_back(free_);
    g.at = free_;
    g.end = free_ + kChunk;
    free_ += kChunk;
}

template <typename F>
void RowLoader::forEachChunk(const Group& g, F f) {
    for (size_t c = 0; c < g.chunks.size(); ++c) {
        const uint64_t* const e = g.chunks[c];
        f(e, c + 1 == g.chunks.size() ? static_cast<size_t>(g.at - e) : kChunk);
        yieldPoint();
    }
}

size_t RowLoader::dropRepeats(const Group& g, std::vector<uint64_t>& bits, std::vector<uint64_t>& scratch) {
    const size_t m = g.size();
    if (m < 2) return SIZE_MAX;
    // A bit per value of the tag's low bits, some thirty for each row of
    // the group: a row whose bit another row took before it is a suspect.
    const unsigned keyBits = std::clamp(static_cast<unsigned>(std::bit_width(m)) + 5, 6u, 20u);
    const uint32_t keyMask = (uint32_t{1} << keyBits) - 1;
    const auto keyOf = [keyMask](uint64_t entry) { return static_cast<uint32_t>(entry >> 32) & keyMask; };
    bits.assign(size_t{1} << (keyBits - 6), 0);
    scratch.clear();
    forEachChunk(g, [&](const uint64_t* e, size_t n) {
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
    forEachChunk(g, [&](const uint64_t* e, size_t n) {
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
    for (const Group& g : groups_) firstHole = std::min(firstHole, dropRepeats(g, bits, scratch));
    RowList& slots = store_.slots_;
    if (firstHole != SIZE_MAX) slots.Compact(firstHole);
    store_.live_ = slots.size();
    store_.indexedTo_ = 0;  // built when first needed
    done_ = true;
    releaseBlocks();
}

void RowLoader::releaseBlocks() noexcept {
    for (const Block& b : blocks_) {
        if (b.mapped) PageMemory::Unmap(b.at, b.bytes);
        else std::free(b.at);
    }
    blocks_.clear();
    groups_.clear();
    free_ = freeEnd_ = nullptr;
}

}  // namespace vornic
