// The groups' chunks, carved out of a few blocks.
#include "StagedTags.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

#include "PageMemory.h"
#include "RowIndex.h"

namespace vornic {

namespace {

// Entries a group takes on average, at most: the loader's bits for a group
// (some thirty an entry) then fit the core's second-level cache.
constexpr size_t kGroupEntries = size_t{1} << 14;
constexpr unsigned kMaxGroupBits = 12;

}  // namespace

StagedTags::StagedTags(size_t expected) {
    tableBits_ = static_cast<unsigned>(std::countr_zero(RowIndex::capacityFor(expected)));
    // A table's capacity is at least 4/3 of its rows, so a group's stretch
    // is 16K entries or more.
    const auto groupBits = std::min<unsigned>(
        kMaxGroupBits, static_cast<unsigned>(std::bit_width(std::max<size_t>(expected / kGroupEntries, 1) - 1)));
    tableMask_ = static_cast<uint32_t>((uint64_t{1} << tableBits_) - 1);
    groupShift_ = tableBits_ - groupBits;
    groups_.resize(size_t{1} << groupBits);
    // Each group leaves less than a chunk of its last one unused.
    firstBlock_ = ((expected + kChunk - 1) / kChunk + groups_.size()) * kChunk;
}

StagedTags::~StagedTags() {
    for (const Block& b : blocks_) {
        if (b.mapped) PageMemory::Unmap(b.at, b.bytes);
        else std::free(b.at);
    }
}

size_t StagedTags::groupSize(size_t group) const noexcept {
    const Group& g = groups_[group];
    return g.chunks.empty() ? 0 : (g.chunks.size() - 1) * kChunk + static_cast<size_t>(g.at - g.chunks.back());
}

void StagedTags::newChunk(Group& g) {
    if (free_ == freeEnd_) {
        // More entries than expected take further blocks, an eighth of the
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

}  // namespace vornic
