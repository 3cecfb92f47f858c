// The stable sort of one row list by a RowOrder.
//
// Each row gets a 64-bit key per item, whose unsigned order agrees with the
// item's comparison wherever two keys differ: the number's bits made
// orderable, or seven bytes of the (folded) text and how many bytes follow
// from there, capped at 8; inverted for descending modes. The rows are
// sorted by the keys of the first item; each run of rows whose keys tie is
// then sorted by the keys of the text's next seven bytes (or, for a run
// whose texts tied twice over, of the bytes from where they first differ),
// or, once the values are known equal, by the keys of the next item, and so
// on. A row's key is worked out once per run it is in, and a comparison
// reads only keys, in one array: no comparison reaches back to the rows,
// nor folds or parses a value. Large runs are sorted by the key bytes
// (radix); the keys of the rows of many runs are worked out in one sweep
// over the rows in list order.
//
// That order is the plain comparison's only where no comparison could fail:
// when a later item's mode is unknown or a row lacks a later item's column,
// whether and where the sort fails depends on which rows the sort compares,
// and the sort compares rows by the keys of the first item and the plain
// comparison of the rest, as it always has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "RowOrder.h"

namespace vornic {

class RowSorter {
public:
    RowSorter(const RowOrder& order, std::span<const TupleRef> rows);
    ~RowSorter();
    RowSorter(const RowSorter&) = delete;
    RowSorter& operator=(const RowSorter&) = delete;

    // The positions of the rows in sorted order; rows that tie keep their
    // order. At least two rows.
    std::vector<uint32_t> sortedPositions();

private:
    using Mode = RowOrder::Mode;

    // A row and its key for the item and bytes its run is sorted by.
    // Packed: 12 bytes, a quarter less to move than 16.
    struct [[gnu::packed]] Keyed {
        uint64_t key;
        uint32_t row;
    };

    // Rows [begin, end) of `keyed_`, tied on every item before `item` and
    // on the first `at` bytes of the item's (folded) text.
    struct Run {
        uint32_t begin;
        uint32_t end;
        uint32_t item;
        uint32_t at;
    };

    struct Column {
        const Header* header;
        size_t index;
        std::vector<std::string> folded;  // the plain comparison's, on first use
        std::vector<uint8_t> ready;
    };

    static bool isDescending(Mode m);
    static bool isText(Mode m);

    std::vector<uint32_t> sortPlain();
    bool fillFirstKeys();
    void sortByKeys();
    void sortFallingBack();

    uint64_t keyOf(size_t item, uint32_t at, uint32_t row);
    void fetchKeys(const std::vector<Run>& runs, size_t item, uint32_t at);
    void sweepKeys(const std::vector<Run>& runs, size_t item, uint32_t at);
    uint32_t commonStart(const Run& run, uint32_t from);
    void prefetchRow(uint32_t row) const;
    void* scratch(size_t bytes);
    // Whether two rows with this key on the item are known to tie on it.
    bool exactKey(size_t item, uint64_t key) const;
    void sortRun(uint32_t begin, uint32_t end);
    void radixSort(uint32_t begin, uint32_t end);
    void splitRun(const Run& run);
    void tick();

    std::string_view value(size_t item, uint32_t row) const;
    bool hasLaterColumns(const Tuple& row) const;

    // The plain comparison of rows i and j from item `from` on, folded
    // texts and numbers worked out once per row on first use.
    int64_t compare(uint32_t i, uint32_t j, size_t from);
    int64_t compareOn(size_t k, uint32_t i, uint32_t j);
    void prepare(size_t k, uint32_t row, std::string_view v);

    const RowOrder& order_;
    std::span<const TupleRef> rows_;
    std::vector<Column> columns_;
    bool laterModesKnown_ = true;
    bool commonHasAll_ = true;

    std::vector<Keyed> keyed_;
    std::vector<Run> runs_;
    std::unique_ptr<std::byte[]> scratch_;
    size_t scratchBytes_ = 0;
    // The folded texts of rows outside plain ASCII, one after another; by
    // row, 0 or 1 + the index of the row's text in `foldedSpans_` for the
    // item it is being sorted by, when there are folded items.
    std::string foldedTexts_;
    std::vector<std::pair<size_t, size_t>> foldedSpans_;
    struct Free {
        void operator()(uint32_t* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<uint32_t[], Free> foldedOf_;
    // The rows a sweep is for.
    std::vector<uint64_t> marks_;
    uint32_t steps_ = 0;
};

}  // namespace vornic
