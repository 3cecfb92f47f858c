// Filling an empty row store with many rows (a file read) as SetValue of
// each in turn would, with the repeated rows found at the end, group by
// group of hashes, instead of through the store's index row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "OrderedDictionary.h"
#include "StagedTags.h"

namespace vornic {

// Each row goes to the store's end as it comes, unprobed; its hash's upper
// half (the tag) and its slot wait in one of a few hundred groups, by the
// stretch of the store's future index where the tag's probe begins.
// finish() looks for repeats group by group: a bit per value of some of
// the tag's other bits, in a table small enough for the core's cache,
// turns away nearly every row at once; among the few rows that share a
// bit, only rows of one whole tag are compared. A row equal to an earlier
// one replaces it in its place, as SetValue does: equal rows have equal
// hashes, so they meet in one group, and are taken in the order they came.
// Filing ten million rows one by one into an index of 128 MiB costs a
// cache miss, and a page walk, a row; this reads each entry twice, in
// order. The entries take 8 bytes a row (StagedTags).
//
// The store is left without an index, which is built when a lookup or a
// probing change first needs one: many relations read are never searched
// (a select or an order drops the index anyway). Without repeats the store
// keeps the entries for that (fewer bytes than the index would take): the
// index is then made from them stretch by stretch, without hashing a row
// again.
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
        staged_->add(RowIndex::tagOf(hash), static_cast<uint32_t>(slot));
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
    [[noreturn]] static void full();
    // The search's tables, kept from group to group.
    struct Seen {
        uint32_t tag;
        uint32_t first;  // 1 + the index in distinct of the tag's first row; 0: free
    };
    struct Distinct {
        uint32_t slot;
        uint32_t next;  // 1 + the index of the tag's next distinct row; 0: none
    };
    struct Search {
        std::vector<uint64_t> taken;    // a bit per key: a row had it
        std::vector<uint64_t> suspect;  // a bit per key: two rows had it
        std::vector<Seen> seen;
        std::vector<Distinct> distinct;
    };
    // Drops the repeats among one group's rows; returns the lowest slot it
    // made a hole, or SIZE_MAX.
    size_t dropRepeats(size_t group, Search& search);

    OrderedDictionary& store_;
    std::unique_ptr<StagedTags> staged_;
    size_t next_ = 0;  // the slot of the next row
    bool done_ = false;
};

}  // namespace vornic
