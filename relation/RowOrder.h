// A sort order read once: items of a column and a mode (A, Z: text
// with letter case; a, z: text with case folded; 1, 9: numeric; ascending,
// descending), the comparison of two rows by it, and the stable sort of a
// row list. Errors arise exactly when a comparison reaches the item at
// fault: a missing column (XPError 609), then an unknown mode (501).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Tuple.h"

namespace vornic {

class RowOrder {
public:
    // Each item is trimmed and split at every blank: the first word is the
    // column, the second the mode ("A" when there is none), the rest ignored.
    explicit RowOrder(const std::vector<std::string>& items);

    // Raises "Dict Compare missing field <c>" (609) for the first item whose
    // column the row lacks.
    void CheckColumns(const Tuple& first) const;

    // Negative when a goes before b, positive after, 0 on a tie of every item.
    int64_t Compare(const Tuple& a, const Tuple& b) const;

    // The positions of rows in sorted order; rows that tie keep their order.
    // Each row's folded text and number are worked out once per item.
    std::vector<uint32_t> SortedPositions(std::span<const TupleRef> rows) const;

private:
    enum class Mode : uint8_t { TextUp, TextDown, FoldedUp, FoldedDown, NumberUp, NumberDown, Unknown };
    struct Item {
        std::string column;
        Mode mode;
    };
    friend class RowSorter;

    // The value of a row's column; raises the missing-field error (609)
    // when the row lacks it.
    static std::string_view valueOf(const Tuple& row, const std::string& column);
    [[noreturn]] static void missingField(const std::string& column);
    [[noreturn]] static void unknownMode();
    // Numeric modes answer exactly 1 or -1; values that are not greater
    // either way tie.
    static int64_t compareNumbers(double x, double y);

    std::vector<Item> items_;
};

}  // namespace vornic
