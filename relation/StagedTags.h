// Index entries that wait: each row's tag (the upper half of its hash) and
// slot, in groups by the stretch of the index their probes begin in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/RunControl.h"

namespace vornic {

// The entries of a store filled in bulk (RowLoader), gathered as the rows
// come: the loader looks for repeats group by group, and a store keeps
// them afterwards until its index is first needed, which is then made from
// them without hashing a row again, or until a change moves its rows.
// 8 bytes a row, in 4 KiB chunks per group taken from a few large blocks
// (PageMemory), so a group's entries are read in order, a page at a time.
class StagedTags {
public:
    // expected: about how many entries will come (more may, at a cost).
    explicit StagedTags(size_t expected);
    ~StagedTags();
    StagedTags(const StagedTags&) = delete;
    StagedTags& operator=(const StagedTags&) = delete;

    void add(uint32_t tag, uint32_t slot) {
        Group& g = groups_[(tag & tableMask_) >> groupShift_];
        if (g.at == g.end) [[unlikely]] newChunk(g);
        *g.at++ = static_cast<uint64_t>(tag) << 32 | slot;
        ++size_;
    }
    size_t size() const noexcept { return size_; }
    // The bits of the index made for the expected rows: a tag's probe
    // begins at tag & (2^tableBits() - 1). The groups are stretches of
    // that index (the bits just below), so filing a group's entries stays
    // in one stretch; the tag's other bits are the loader's to look at.
    unsigned tableBits() const noexcept { return tableBits_; }
    size_t groupCount() const noexcept { return groups_.size(); }
    size_t groupSize(size_t group) const noexcept;
    // Calls f(entries, count) for each chunk of a group, in the order its
    // entries came, yielding after each. An entry is tag << 32 | slot.
    template <typename F>
    void forEachChunk(size_t group, F f) const {
        const Group& g = groups_[group];
        for (size_t c = 0; c < g.chunks.size(); ++c) {
            const uint64_t* const e = g.chunks[c];
            f(e, c + 1 == g.chunks.size() ? static_cast<size_t>(g.at - e) : kChunk);
            yieldPoint();
        }
    }

private:
    // Entries a chunk of a group holds (4 KiB).
    static constexpr size_t kChunk = 512;
    struct Group {
        uint64_t* at = nullptr;   // next free entry of the group's last chunk
        uint64_t* end = nullptr;  // that chunk's end
        std::vector<uint64_t*> chunks;
    };
    struct Block {
        void* at;
        size_t bytes;
        bool mapped;  // from PageMemory, else from aligned_alloc
    };

    void newChunk(Group& g);

    std::vector<Group> groups_;
    unsigned tableBits_ = 0;
    uint32_t tableMask_ = 0;
    unsigned groupShift_ = 0;  // (tag & tableMask_) >> groupShift_ is its group
    std::vector<Block> blocks_;
    uint64_t* free_ = nullptr;  // the rest of the last block, in chunks
    uint64_t* freeEnd_ = nullptr;
    size_t firstBlock_;  // entries of the first block, which the expected rows fill
    size_t size_ = 0;
};

}  // namespace vornic
