// Reading sort items, comparing rows and the keyed stable sort.
#include "RowOrder.h"

#include "RelationError.h"
#include "RowSorter.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "expression/TextExtensions.h"
#include "relation_internal.h"

namespace vornic {

using CaseMapping::fold;

void RowOrder::missingField(const std::string& column) {
    throw XPError("Dict Compare missing field " + column, 609);
}

void RowOrder::unknownMode() { throw RelationError("invalid order parameter", 501); }

// Looks the column up by name in the row's own header on each call, so the two rows of a
// comparison may have different headers.
std::string_view RowOrder::valueOf(const Tuple& row, const std::string& column) {
    const size_t i = row.header().indexOf(column);
    if (i == Header::npos) missingField(column);
    return row.ValueAt(i);
}

// The result is limited to 1, -1 and 0, so a descending mode can negate it. A NaN is greater
// neither way and gives 0.
int64_t RowOrder::compareNumbers(double x, double y) {
    if (x > y) return 1;
    if (y > x) return -1;
    return 0;
}

RowOrder::RowOrder(const std::vector<std::string>& items) {
    items_.reserve(items.size());
    for (const std::string& item : items) {
        const auto words = splitAt(CaseMapping::trim(item), ' ');
        const std::string_view mode = words.size() < 2 ? std::string_view("A") : words[1];
        // An unrecognised mode is stored, not rejected here; the error waits until a comparison
        // reaches the item.
        Mode m = Mode::Unknown;
        if (mode == "A") m = Mode::TextUp;
        else if (mode == "Z") m = Mode::TextDown;
        else if (mode == "a") m = Mode::FoldedUp;
        else if (mode == "z") m = Mode::FoldedDown;
        else if (mode == "1") m = Mode::NumberUp;
        else if (mode == "9") m = Mode::NumberDown;
        items_.push_back({std::string(words[0]), m});
    }
}

void RowOrder::CheckColumns(const Tuple& first) const {
    for (const Item& item : items_) {
        if (!first.HasKey(item.column)) missingField(item.column);
        yieldPoint();
    }
}

int64_t RowOrder::Compare(const Tuple& a, const Tuple& b) const {
    for (const Item& item : items_) {
        // Both values are fetched before the mode is examined, so a missing column is reported
        // ahead of an unknown mode.
        const std::string_view x = valueOf(a, item.column);
        const std::string_view y = valueOf(b, item.column);
        int64_t c = 0;
        switch (item.mode) {
            case Mode::TextUp: c = TextExtensions::CaseSensitiveOrder(x, y); break;
            case Mode::TextDown: c = -TextExtensions::CaseSensitiveOrder(x, y); break;
            case Mode::FoldedUp: c = TextExtensions::CaseSensitiveOrder(fold(x), fold(y)); break;
            case Mode::FoldedDown: c = -TextExtensions::CaseSensitiveOrder(fold(x), fold(y)); break;
            case Mode::NumberUp:
                c = compareNumbers(TextExtensions::toNumber(x), TextExtensions::toNumber(y));
                break;
            case Mode::NumberDown:
                // Negating swaps the order but leaves a tie at 0: for 30 against 4, 1 becomes -1
                // and 30 goes first.
                c = -compareNumbers(TextExtensions::toNumber(x), TextExtensions::toNumber(y));
                break;
            case Mode::Unknown: unknownMode();
        }
        // Later items count only on a tie, so their faults stay unnoticed when an earlier item
        // decides.
        if (c != 0) return c;
        yieldPoint();
    }
    return 0;
}

std::vector<uint32_t> RowOrder::SortedPositions(std::span<const TupleRef> rows) const {
    // No rows give an empty list and one row gives {0}. Nothing is compared, so no error arises,
    // and RowSorter's constructor, which reads the first row, is not reached with an empty list.
    if (rows.size() < 2) return std::vector<uint32_t>(rows.size(), 0u);
    RowSorter sorter(*this, rows);
    return sorter.sortedPositions();
}

}  // namespace vornic
