// Reading sort items, comparing rows and the keyed stable sort.
#include "RowOrder.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "RelationError.h"
#include "RowFreer.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "expression/TextExtensions.h"
#include "relation_internal.h"

namespace vornic {

namespace {

using CaseMapping::fold;

[[noreturn]] void missingField(const std::string& column) {
    throw XPError("Dict Compare missing field " + column, 609);
}

[[noreturn]] void unknownMode() { throw RelationError("invalid order parameter", 501); }

std::string_view valueOf(const Tuple& row, const std::string& column) {
    const size_t i = row.header().indexOf(column);
    if (i == Header::npos) missingField(column);
    return row.ValueAt(i);
}

// Numeric modes answer exactly 1 or -1; values that are not greater either
// way tie.
int64_t compareNumbers(double x, double y) {
    if (x > y) return 1;
    if (y > x) return -1;
    return 0;
}

}  // namespace

RowOrder::RowOrder(const std::vector<std::string>& items) {
    items_.reserve(items.size());
    for (const std::string& item : items) {
        const auto words = splitAt(CaseMapping::trim(item), ' ');
        const std::string_view mode = words.size() < 2 ? std::string_view("A") : words[1];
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
                c = -compareNumbers(TextExtensions::toNumber(x), TextExtensions::toNumber(y));
                break;
            case Mode::Unknown: unknownMode();
        }
        if (c != 0) return c;
        yieldPoint();
    }
    return 0;
}

// The sort of one row list: per item, the column's position in the header
// that most rows share, and the folded texts and numbers worked out on first
// use, so a comparison reads no sort text and parses no number.
class RowSorter {
public:
    RowSorter(const RowOrder& order, std::span<const TupleRef> rows) : order_(order), rows_(rows) {
        const Header& common = rows.front()->header();
        keys_.resize(order.items_.size());
        for (size_t k = 0; k < keys_.size(); ++k) {
            keys_[k].header = &common;
            keys_[k].column = common.indexOf(order.items_[k].column);
        }
    }

    // The folded texts of millions of rows are freed one by one, a good part
    // of a tenth of a second: when the sort ends or is stopped, the keys of
    // a large sort go to the freer's thread.
    ~RowSorter() {
        if (rows_.size() >= kHandFrom) RowFreer::HandValue(std::move(keys_));
    }
    RowSorter(const RowSorter&) = delete;
    RowSorter& operator=(const RowSorter&) = delete;

    // The comparison of rows i and j from item `from` on.
    int64_t compare(uint32_t i, uint32_t j, size_t from = 0) {
        for (size_t k = from; k < keys_.size(); ++k) {
            const int64_t c = compareOn(k, i, j);
            if (c != 0) return c;
            yieldPoint();
        }
        return 0;
    }

    // A row's 64-bit key for the first item, whose unsigned order agrees
    // with the item's comparison wherever two keys differ; `exact` when
    // equal keys also mean a tie on the item.
    struct Keyed {
        uint64_t key;
        uint32_t row;
        bool exact;
    };

    // The keys of all rows: the start of the (folded) text, or the number's
    // bits made orderable; inverted for descending modes. Most comparisons
    // are then settled by the keys alone, in one array, without touching the
    // rows. A row that lacks the column fails here; every row takes part in
    // some comparison of the first item, so the sort would fail on it anyway.
    //
    // The array is filled as it grows, not zeroed first: its first touch
    // of a hundred megabytes and more then comes a slice at a time between
    // the yields. A number's key is exact, so the comparisons never come
    // back to the first item and its numbers need not be kept.
    std::vector<Keyed> firstItemKeys() {
        const Mode mode = order_.items_[0].mode;
        const bool descending = mode == Mode::TextDown || mode == Mode::FoldedDown || mode == Mode::NumberDown;
        std::vector<Keyed> out;
        out.reserve(rows_.size());
        for (uint32_t r = 0; r < rows_.size(); ++r) {
            const std::string_view v = value(0, r);
            Keyed k{0, r, true};
            if (mode == Mode::TextUp || mode == Mode::TextDown) {
                k.key = textKey(v);
                k.exact = v.size() < 8;
            } else if (isFolded(mode)) {
                prepare(0, r, v);
                k.key = textKey(keys_[0].folded[r]);
                k.exact = keys_[0].folded[r].size() < 8;
            } else {
                k.key = orderedBits(TextExtensions::toNumber(v));
            }
            if (descending) k.key = ~k.key;
            out.push_back(k);
            if ((r & 0xFFF) == 0) yieldPoint();
        }
        return out;
    }

    bool firstItemKeyed() const { return order_.items_[0].mode != Mode::Unknown; }

private:
    using Mode = RowOrder::Mode;

    // The first seven bytes, big-endian and padded with zero bytes, then the
    // length capped at 8. When one of two texts is shorter than 8 bytes and
    // their seven bytes agree, it is a prefix of the other, so the lengths
    // order them; two longer texts get equal length bytes and are compared
    // in full.
    static uint64_t textKey(std::string_view v) {
        uint64_t key = 0;
        for (size_t b = 0; b < 7; ++b) {
            key = key << 8 | (b < v.size() ? static_cast<unsigned char>(v[b]) : 0u);
        }
        return key << 8 | std::min<size_t>(v.size(), 8);
    }

    // The bits of a number arranged so that unsigned order is numeric order;
    // -0 and 0 tie.
    static uint64_t orderedBits(double x) {
        if (x == 0) x = 0;
        const auto bits = std::bit_cast<uint64_t>(x);
        return (bits & (uint64_t{1} << 63)) != 0 ? ~bits : bits | (uint64_t{1} << 63);
    }

    struct Keys {
        const Header* header;
        size_t column;
        std::vector<std::string> folded;
        std::vector<double> numbers;
        std::vector<uint8_t> ready;
    };

    std::string_view value(size_t k, uint32_t row) const {
        const Tuple& t = *rows_[row];
        const Keys& key = keys_[k];
        if (key.header != nullptr && t.IsOver(*key.header) && key.column != Header::npos) return t.ValueAt(key.column);
        return valueOf(t, order_.items_[k].column);
    }

    // Sizes a vector to n, a slice at a time with a yield between: for
    // millions of rows the first touch of its memory takes tens of
    // milliseconds.
    template <class Vector>
    static void sizeInSlices(Vector& v, size_t n) {
        constexpr size_t kSlice = size_t{1} << 16;
        v.reserve(n);
        while (v.size() < n) {
            v.resize(std::min(n, v.size() + kSlice));
            yieldPoint();
        }
    }

    // Works out the key of a row for a cached mode, on first use.
    void prepare(size_t k, uint32_t row, std::string_view v) {
        Keys& key = keys_[k];
        if (key.ready.empty()) {
            if (isFolded(order_.items_[k].mode)) sizeInSlices(key.folded, rows_.size());
            else sizeInSlices(key.numbers, rows_.size());
            // Last: an empty `ready` still means "not sized" should a stop
            // come while the others are.
            sizeInSlices(key.ready, rows_.size());
        }
        if (key.ready[row] != 0) return;
        if (isFolded(order_.items_[k].mode)) key.folded[row] = fold(v);
        else key.numbers[row] = TextExtensions::toNumber(v);
        key.ready[row] = 1;
    }

    static bool isFolded(Mode m) { return m == Mode::FoldedUp || m == Mode::FoldedDown; }

    int64_t compareOn(size_t k, uint32_t i, uint32_t j) {
        const Mode mode = order_.items_[k].mode;
        Keys& key = keys_[k];
        const bool cached = !key.ready.empty() && key.ready[i] != 0 && key.ready[j] != 0;
        if (!cached) {
            // The checks in the order of the plain comparison: both columns,
            // then the mode.
            const std::string_view x = value(k, i);
            const std::string_view y = value(k, j);
            switch (mode) {
                case Mode::TextUp: return TextExtensions::CaseSensitiveOrder(x, y);
                case Mode::TextDown: return -TextExtensions::CaseSensitiveOrder(x, y);
                case Mode::Unknown: unknownMode();
                default: break;
            }
            prepare(k, i, x);
            prepare(k, j, y);
        }
        switch (mode) {
            case Mode::FoldedUp: return TextExtensions::CaseSensitiveOrder(key.folded[i], key.folded[j]);
            case Mode::FoldedDown: return -TextExtensions::CaseSensitiveOrder(key.folded[i], key.folded[j]);
            case Mode::NumberUp: return compareNumbers(key.numbers[i], key.numbers[j]);
            case Mode::NumberDown: return -compareNumbers(key.numbers[i], key.numbers[j]);
            default: return 0;  // text modes and Unknown never come cached
        }
    }

    static constexpr size_t kHandFrom = 65536;

    const RowOrder& order_;
    std::span<const TupleRef> rows_;
    std::vector<Keys> keys_;
};

std::vector<uint32_t> RowOrder::SortedPositions(std::span<const TupleRef> rows) const {
    std::vector<uint32_t> positions;
    if (rows.size() < 2) {
        positions.assign(rows.size(), 0u);
        return positions;
    }
    RowSorter sorter(*this, rows);
    // Most comparisons are settled without reaching a yield: sorting
    // millions of rows takes most of a second, so every 16384th comparison
    // checks for a stop. A stop leaves the sort by an exception, which
    // stable_sort lets through with its buffer freed; the rows are not
    // touched until the sort is done.
    uint32_t comparisons = 0;
    const auto tick = [&comparisons] {
        if ((++comparisons & 0x3FFF) == 0) yieldPoint();
    };
    if (items_.empty() || !sorter.firstItemKeyed()) {
        // Nothing to key on, or a first mode that must fail at the first
        // comparison exactly as the plain comparison does.
        positions.resize(rows.size());
        std::iota(positions.begin(), positions.end(), 0u);
        std::stable_sort(positions.begin(), positions.end(), [&sorter, &tick](uint32_t i, uint32_t j) {
            tick();
            return sorter.compare(i, j) < 0;
        });
        return positions;
    }
    std::vector<RowSorter::Keyed> keyed = sorter.firstItemKeys();
    std::stable_sort(keyed.begin(), keyed.end(), [&sorter, &tick](const RowSorter::Keyed& a, const RowSorter::Keyed& b) {
        tick();
        if (a.key != b.key) return a.key < b.key;
        return sorter.compare(a.row, b.row, a.exact ? 1 : 0) < 0;
    });
    positions.reserve(keyed.size());
    for (size_t p = 0; p < keyed.size(); ++p) {
        positions.push_back(keyed[p].row);
        if ((p & 0xFFFF) == 0) yieldPoint();
    }
    return positions;
}

}  // namespace vornic
