// Filling an empty row store with many rows (a file read) as SetValue of
// each in turn would, with the repeated rows found at the end, group by
// group of hashes, instead of through the store's index row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrderedDictionary.h"

namespace vornic {

// Each row goes to the store's end as it comes, unprobed; its hash's upper
// half (the tag) and its slot wait in one of a few hundred groups, chosen
// by the tag's top bits. finish() looks for repeats group by group: a bit
// per value of the tag's low bits, in a table small enough for the core's
// cache, turns away nearly every row at once; among the few rows that
// share a bit, only rows of one whole tag are compared. A row equal to an earlier
// one replaces it in its place, as SetValue does: equal rows have equal
// hashes, so they meet in one group, and are taken in the order they came.
// Filing ten million rows one by one into an index of 128 MiB costs a
// cache miss, and a page walk, a row; this reads each entry twice, in
// order. The entries take 8 bytes a row until finish(), in pages the
// store's later rows and lists reuse.
//
// The store is left without an index, which is built when a lookup or a
// probing change first needs one: many relations read are never searched
// (a select or an order drops the index anyway).
//
// Until finish() the store must not be used. A loader dropped before
// finish() is done (an error, a stop) empties the store.
class RowLoader {
public:
    // store must be empty; expected: about how many rows will come (more
    // may, at a cost).
    RowLoader(OrderedDictionary& store, size_t expected);
    ~RowLoader();
    RowLoader(const RowLoader&) = delete;
    RowLoader& operator=(const RowLoader&) = delete;

    // A row and its Hash().
    void add(TupleRef row, uint64_t hash) {
        const size_t slot = next_;
        if (slot >= RowIndex::npos - 1) [[unlikely]] full();
        store_.slots_.Append(std::move(row));
        ++next_;
        const auto tag = RowIndex::tagOf(hash);
        Group& g = groups_[static_cast<uint64_t>(tag) >> groupShift_];
        if (g.at == g.end) [[unlikely]] newChunk(g);
        *g.at++ = static_cast<uint64_t>(tag) << 32 | slot;
    }
    void add(TupleRef row) {
        const uint64_t hash = row->Hash();
        add(std::move(row), hash);
    }
    // Drops the repeated rows: the store is then as SetValue of each row
    // in turn would have left it, but for its index. Yields as it goes; no
    // row may be added after it.
    void finish();

private:
    // Entries a chunk of a group holds (4 KiB).
    static constexpr size_t kChunk = 512;
    struct Group {
        uint64_t* at = nullptr;   // next free entry of the group's last chunk
        uint64_t* end = nullptr;  // that chunk's end
        std::vector<uint64_t*> chunks;
        size_t size() const;
    };
    struct Block {
        void* at;
        size_t bytes;
        bool mapped;  // from PageMemory, else from malloc
    };

    [[noreturn]] static void full();
    void newChunk(Group& g);
    // Calls f(entries, count) for each chunk of a group, in the order its
    // rows came, yielding after each.
    template <typename F>
    static void forEachChunk(const Group& g, F f);
    // Drops the repeats among one group's rows; returns the lowest slot it
    // made a hole, or SIZE_MAX.
    size_t dropRepeats(const Group& g, std::vector<uint64_t>& bits, std::vector<uint64_t>& scratch);
    void releaseBlocks() noexcept;

    OrderedDictionary& store_;
    std::vector<Group> groups_;
    unsigned groupShift_ = 32;  // a tag >> groupShift_ is its group
    std::vector<Block> blocks_;
    uint64_t* free_ = nullptr;  // the rest of the last block, in chunks
    uint64_t* freeEnd_ = nullptr;
    size_t firstBlock_;  // entries of the first block, which the expected rows fill
    size_t next_ = 0;    // the slot of the next row
    bool done_ = false;
};

}  // namespace vornic
