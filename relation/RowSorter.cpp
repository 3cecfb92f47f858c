// The keyed sort of a row list, run by run, and the plain comparison it
// falls back on.
#include "RowSorter.h"

#include <algorithm>
#include <array>
#include <memory>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

#include "RowFreer.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "base/Utf8.h"
#include "expression/TextExtensions.h"

namespace vornic {

namespace {

// The seven bytes of v from `at` on, big-endian and padded with zero bytes,
// then how many bytes v has from `at` on, capped at 8. When one of two
// texts has fewer than 8 bytes left and their seven bytes agree, it is a
// prefix of the other, so the counts order them; two texts with 8 or more
// left get equal count bytes and are told apart by the bytes after.
// `at` is at most v.size(). With `lower`, letters A to Z count as a to z.
uint64_t textKey(std::string_view v, size_t at, bool lower = false) {
    const size_t left = v.size() > at ? v.size() - at : 0;
    uint64_t word = 0;  // the bytes in text order, the first lowest
    std::memcpy(&word, v.data() + at, std::min<size_t>(left, 8));
    if (lower) {
        // A to Z, eight bytes at a time: each byte below 0x80 whose low
        // seven bits reach 'A' and do not pass 'Z' gains 0x20.
        constexpr uint64_t kOnes = 0x0101010101010101;
        const uint64_t low = word & (0x7F * kOnes);
        const uint64_t fromA = low + (0x80 - 'A') * kOnes;
        const uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
        word |= (fromA & ~pastZ & ~word & (0x80 * kOnes)) >> 2;
    }
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return (word & ~uint64_t{0xFF}) | std::min<size_t>(left, 8);
}

// The bits of a number arranged so that unsigned order is numeric order;
// -0 and 0 tie.
uint64_t orderedBits(double x) {
    if (x == 0) x = 0;
    const auto bits = std::bit_cast<uint64_t>(x);
    return (bits & (uint64_t{1} << 63)) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

bool isAscii(std::string_view v) {
    unsigned char any = 0;
    for (const char c : v) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// The folded texts of millions of rows are freed one by one, a good part of
// a tenth of a second: when the sort ends or is stopped, those of a large
// sort go to the freer's thread.
constexpr size_t kHandFrom = 65536;

// Runs of this many rows and more are sorted by their keys' bytes; shorter
// ones by comparison.
constexpr uint32_t kRadixFrom = 2048;

// From this many rows in the runs of a kind on, their keys are worked out
// in a sweep over the rows.
constexpr size_t kSweepFrom = 4096;

}  // namespace

RowSorter::RowSorter(const RowOrder& order, std::span<const TupleRef> rows) : order_(order), rows_(rows) {
    const Header& common = rows.front()->header();
    columns_.resize(order.items_.size());
    for (size_t k = 0; k < columns_.size(); ++k) {
        columns_[k].header = &common;
        columns_[k].index = common.indexOf(order.items_[k].column);
        if (columns_[k].index == Header::npos) commonHasAll_ = false;
        if (k > 0 && order.items_[k].mode == Mode::Unknown) laterModesKnown_ = false;
    }
}

bool RowSorter::isText(Mode m) { return m == Mode::TextUp || m == Mode::TextDown; }

bool RowSorter::isDescending(Mode m) {
    return m == Mode::TextDown || m == Mode::FoldedDown || m == Mode::NumberDown;
}

// Freeing the keys and scratch of millions of rows, hundreds of megabytes,
// takes tens of milliseconds, which a stop would wait for: they go to the
// freer's thread too.
RowSorter::~RowSorter() {
    if (rows_.size() < kHandFrom) return;
    RowFreer::HandValue(std::move(columns_));
    RowFreer::HandValue(std::move(keyed_));
    RowFreer::HandValue(std::move(scratch_));
    if (foldedOf_) RowFreer::HandValue(std::move(foldedOf_));
}

std::vector<uint32_t> RowSorter::sortedPositions() {
    if (order_.items_.empty() || order_.items_[0].mode == Mode::Unknown) {
        // Nothing to key on, or a first mode that must fail at the first
        // comparison exactly as the plain comparison does.
        return sortPlain();
    }
    if (fillFirstKeys()) sortByKeys();
    else sortFallingBack();
    std::vector<uint32_t> positions;
    positions.reserve(keyed_.size());
    for (size_t p = 0; p < keyed_.size(); ++p) {
        positions.push_back(keyed_[p].row);
        if ((p & 0xFFFF) == 0) yieldPoint();
    }
    return positions;
}

// Most comparisons and keys take no time at all: sorting millions of rows
// takes most of a second, so every 16384th step checks for a stop. A stop
// leaves the sort by an exception, which stable_sort lets through with its
// buffer freed; the rows are not touched until the sort is done.
inline void RowSorter::tick() {
    if ((++steps_ & 0x3FFF) == 0) yieldPoint();
}

std::vector<uint32_t> RowSorter::sortPlain() {
    std::vector<uint32_t> positions(rows_.size());
    std::iota(positions.begin(), positions.end(), 0u);
    std::stable_sort(positions.begin(), positions.end(), [this](uint32_t i, uint32_t j) {
        tick();
        return compare(i, j, 0) < 0;
    });
    return positions;
}

// The keys of the first item for all rows. A row that lacks its column
// fails here; every row takes part in some comparison of the first item,
// so the sort would fail on it anyway. The array is filled as it grows, not
// zeroed first: its first touch of a hundred megabytes and more then comes
// a slice at a time between the yields. True when no comparison of a later
// item could fail.
bool RowSorter::fillFirstKeys() {
    bool regular = laterModesKnown_;
    const Header* const common = columns_[0].header;
    keyed_.reserve(rows_.size());
    for (uint32_t r = 0; r < rows_.size(); ++r) {
        keyed_.push_back({keyOf(0, 0, r), r});
        if (regular) {
            const Tuple& row = *rows_[r];
            regular = row.IsOver(*common) ? commonHasAll_ : hasLaterColumns(row);
        }
        if ((r & 0xFFF) == 0) yieldPoint();
    }
    return regular;
}

bool RowSorter::hasLaterColumns(const Tuple& row) const {
    for (size_t k = 1; k < order_.items_.size(); ++k) {
        if (row.header().indexOf(order_.items_[k].column) == Header::npos) return false;
    }
    return true;
}

// A row's key on an item, for the 7 bytes of its (folded) text from byte
// `at` on. The rows of a run share their first `at` bytes, so each has at
// least `at`.
//
// A folded text that is plain ASCII as far as the key reads is the text
// with its capital letters made small; the texts of rows that are not are
// folded once, when the key first reaches past their plain part, and kept.
// (The bytes before `at` of a row not folded are known to be plain.)
uint64_t RowSorter::keyOf(size_t item, uint32_t at, uint32_t row) {
    const Mode mode = order_.items_[item].mode;
    const std::string_view v = value(item, row);
    uint64_t key = 0;
    switch (mode) {
        case Mode::NumberUp:
        case Mode::NumberDown: key = orderedBits(TextExtensions::toNumber(v)); break;
        case Mode::TextUp:
        case Mode::TextDown: key = textKey(v, at); break;
        default: {
            uint32_t folded = foldedOf_ ? foldedOf_[row] : 0;
            if (at == 0 && folded != 0) {
                folded = 0;
                foldedOf_[row] = 0;
            }
            if (folded == 0) {
                const size_t to = std::min<size_t>(v.size(), at + 8);
                if (isAscii(v.substr(at, to - at))) {
                    key = textKey(v, at, true);
                    break;
                }
                const size_t start = foldedTexts_.size();
                for (size_t pos = 0; pos < v.size();) {
                    utf8::append(foldedTexts_, CaseMapping::fold(utf8::decode(v, pos)));
                }
                foldedSpans_.emplace_back(start, foldedTexts_.size() - start);
                folded = static_cast<uint32_t>(foldedSpans_.size());
                if (!foldedOf_) {
                    // Zeroed by the system, page by page as first read or
                    // written: a sort whose texts are all plain ASCII makes
                    // none.
                    foldedOf_.reset(static_cast<uint32_t*>(std::calloc(rows_.size(), sizeof(uint32_t))));
                    if (!foldedOf_) throw std::bad_alloc();
                }
                foldedOf_[row] = folded;
            }
            const auto [start, size] = foldedSpans_[folded - 1];
            key = textKey(std::string_view(foldedTexts_).substr(start, size), at);
            break;
        }
    }
    return isDescending(mode) ? ~key : key;
}

bool RowSorter::exactKey(size_t item, uint64_t key) const {
    const Mode mode = order_.items_[item].mode;
    if (mode == Mode::NumberUp || mode == Mode::NumberDown) return true;
    return ((isDescending(mode) ? ~key : key) & 0xFF) < 8;
}

// The runs are taken a kind at a time (the item and bytes their keys are
// for), least first: a run's own runs come later. The keys of the rows of
// all runs of a kind are worked out in one sweep over the rows in list
// order, where the rows lie in memory mostly one after another, instead of
// in the sorted order, where each is a miss of the cache, then gathered.
void RowSorter::sortByKeys() {
    const auto n = static_cast<uint32_t>(keyed_.size());
    sortRun(0, n);
    splitRun({0, n, 0, 0});
    std::vector<Run> now;
    while (!runs_.empty()) {
        const auto kind = [](const Run& r) { return uint64_t{r.item} << 32 | r.at; };
        uint64_t least = kind(runs_.front());
        for (const Run& r : runs_) {
            least = std::min(least, kind(r));
            tick();
        }
        now.clear();
        size_t rows = 0;
        std::erase_if(runs_, [&](const Run& r) {
            tick();
            if (kind(r) != least) return false;
            now.push_back(r);
            rows += r.end - r.begin;
            return true;
        });
        const auto item = static_cast<size_t>(least >> 32);
        const auto at = static_cast<uint32_t>(least);
        if (rows >= kSweepFrom) sweepKeys(now, item, at);
        else fetchKeys(now, item, at);
        for (const Run& r : now) {
            sortRun(r.begin, r.end);
            splitRun(r);
        }
    }
}

// The keys of the rows of a few runs, row by row in sorted order: each row
// is asked for a while before its key is worked out, its slot before that.
void RowSorter::fetchKeys(const std::vector<Run>& runs, size_t item, uint32_t at) {
    constexpr uint32_t kAhead = 16;
    for (const Run& run : runs) {
        for (uint32_t i = run.begin; i < run.end; ++i) {
            if (i + 2 * kAhead < run.end) __builtin_prefetch(&rows_[keyed_[i + 2 * kAhead].row]);
            if (i + kAhead < run.end) prefetchRow(keyed_[i + kAhead].row);
            keyed_[i].key = keyOf(item, at, keyed_[i].row);
            tick();
        }
    }
}

// Room for the radix sort of a run, or the keys of a sweep: one buffer for
// both, as large as the largest asked for (the first, of all rows, as a
// rule), so its pages are first touched once. Not zeroed: those pages are
// touched a slice between two yields at a time by the pass that fills them.
void* RowSorter::scratch(size_t bytes) {
    if (scratchBytes_ < bytes) {
        scratch_.reset();
        scratch_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
        scratchBytes_ = bytes;
    }
    return scratch_.get();
}

void RowSorter::prefetchRow(uint32_t row) const {
    const auto* at = reinterpret_cast<const char*>(rows_[row].get());
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
}

// The keys of the rows of many runs: the rows marked, their keys worked out
// in list order into a table by row, then each run's looked up.
void RowSorter::sweepKeys(const std::vector<Run>& runs, size_t item, uint32_t at) {
    const size_t n = keyed_.size();
    // A row's entry is read only once written.
    auto* const byRow = static_cast<uint64_t*>(scratch(n * sizeof(uint64_t)));
    marks_.assign((n + 63) / 64, 0);
    for (const Run& run : runs) {
        for (uint32_t i = run.begin; i < run.end; ++i) {
            const uint32_t row = keyed_[i].row;
            marks_[row / 64] |= uint64_t{1} << (row % 64);
            tick();
        }
    }
    constexpr uint32_t kAhead = 8;
    constexpr uint32_t kGatherAhead = 32;
    for (size_t w = 0; w < marks_.size(); ++w) {
        for (uint64_t bits = marks_[w]; bits != 0; bits &= bits - 1) {
            const auto row = static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
            if (row + kAhead < n) prefetchRow(row + kAhead);
            byRow[row] = keyOf(item, at, row);
            tick();
        }
    }
    for (const Run& run : runs) {
        for (uint32_t i = run.begin; i < run.end; ++i) {
            if (i + kGatherAhead < run.end) __builtin_prefetch(&byRow[keyed_[i + kGatherAhead].row]);
            keyed_[i].key = byRow[keyed_[i].row];
            tick();
        }
    }
}

// A stable sort of a run by its keys; one already in order (a run of texts
// equal in the bytes looked at, say) is left as it is.
void RowSorter::sortRun(uint32_t begin, uint32_t end) {
    const auto first = keyed_.begin() + begin;
    const auto last = keyed_.begin() + end;
    if (std::is_sorted(first, last, [this](const Keyed& a, const Keyed& b) {
            tick();
            return a.key < b.key;
        })) {
        return;
    }
    if (end - begin >= kRadixFrom) {
        radixSort(begin, end);
        return;
    }
    std::stable_sort(first, last, [this](const Keyed& a, const Keyed& b) {
        tick();
        return a.key < b.key;
    });
}

// A least significant byte first radix sort: one pass counts every byte of
// every key, then one pass per byte moves the rows to where that byte puts
// them, in order, skipping the bytes that every key of the run shares (the
// length mark of texts as long, the start that ids share). A few passes
// over the array, against the score a merge sort makes.
void RowSorter::radixSort(uint32_t begin, uint32_t end) {
    const size_t n = end - begin;
    std::vector<std::array<uint32_t, 256>> counts(8);
    Keyed* from = keyed_.data() + begin;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t key = from[i].key;
        for (size_t b = 0; b < 8; ++b) ++counts[b][(key >> (8 * b)) & 0xFF];
        tick();
    }
    Keyed* to = static_cast<Keyed*>(scratch(n * sizeof(Keyed)));
    for (size_t b = 0; b < 8; ++b) {
        const unsigned shift = 8 * static_cast<unsigned>(b);
        std::array<uint32_t, 256>& count = counts[b];
        if (count[(from[0].key >> shift) & 0xFF] == n) continue;
        uint32_t at = 0;
        for (uint32_t& c : count) at += std::exchange(c, at);
        for (size_t i = 0; i < n; ++i) {
            to[count[(from[i].key >> shift) & 0xFF]++] = from[i];
            tick();
        }
        std::swap(from, to);
    }
    Keyed* const home = keyed_.data() + begin;
    if (from != home) {
        for (size_t i = 0; i < n; ++i) {
            home[i] = from[i];
            tick();
        }
    }
}

// The runs of rows that a sorted run leaves tied: on to the next bytes of
// the item, or, tied on it, to the next item.
void RowSorter::splitRun(const Run& run) {
    const size_t items = order_.items_.size();
    for (uint32_t i = run.begin; i < run.end;) {
        const uint64_t key = keyed_[i].key;
        uint32_t j = i + 1;
        while (j < run.end && keyed_[j].key == key) {
            ++j;
            tick();
        }
        if (j - i >= 2) {
            if (!exactKey(run.item, key)) {
                // Tied on the whole run a second time: the texts may agree
                // far on (texts that repeat, a long start they share), so
                // the run goes on from where they first differ.
                uint32_t next = run.at + 7;
                if (i == run.begin && j == run.end && run.at > 0) next = commonStart(run, next);
                runs_.push_back({i, j, run.item, next});
            }
            else if (run.item + 1 < items) runs_.push_back({i, j, run.item + 1, 0});
        }
        i = j;
        tick();
    }
}

// How many bytes the (folded) texts of a run's rows share, at least `from`.
// A folded text not folded yet counts as far as it is plain ASCII, made
// small; so does one folded, which makes the count short of the truth at
// worst.
uint32_t RowSorter::commonStart(const Run& run, uint32_t from) {
    const bool folded = !isText(order_.items_[run.item].mode);
    const auto sortText = [&](uint32_t row) {
        if (folded && foldedOf_ && foldedOf_[row] != 0) {
            const auto [start, size] = foldedSpans_[foldedOf_[row] - 1];
            return std::string_view(foldedTexts_).substr(start, size);
        }
        return value(run.item, row);
    };
    const std::string_view first = sortText(keyed_[run.begin].row);
    size_t common = first.size();
    constexpr uint32_t kAhead = 16;
    for (uint32_t i = run.begin + 1; i < run.end && common > from; ++i) {
        if (i + 2 * kAhead < run.end) __builtin_prefetch(&rows_[keyed_[i + 2 * kAhead].row]);
        if (i + kAhead < run.end) prefetchRow(keyed_[i + kAhead].row);
        const std::string_view v = sortText(keyed_[i].row);
        const size_t end = std::min(common, v.size());
        size_t k = from;
        if (!folded) {
            k += static_cast<size_t>(
                std::mismatch(first.begin() + k, first.begin() + end, v.begin() + k).first - (first.begin() + k));
        } else {
            for (; k < end; ++k) {
                const auto x = static_cast<unsigned char>(first[k]);
                const auto y = static_cast<unsigned char>(v[k]);
                if (((x | y) & 0x80) != 0 || CaseMapping::fold(char32_t{x}) != CaseMapping::fold(char32_t{y})) break;
            }
        }
        common = k;
        tick();
    }
    return static_cast<uint32_t>(std::max<size_t>(common, from));
}

// The first item's keys, and the plain comparison for their ties: a later
// comparison fails as, and where, it always did.
void RowSorter::sortFallingBack() {
    std::stable_sort(keyed_.begin(), keyed_.end(), [this](const Keyed& a, const Keyed& b) {
        tick();
        if (a.key != b.key) return a.key < b.key;
        return compare(a.row, b.row, exactKey(0, a.key) ? 1 : 0) < 0;
    });
}

std::string_view RowSorter::value(size_t item, uint32_t row) const {
    const Tuple& t = *rows_[row];
    const Column& c = columns_[item];
    if (c.index != Header::npos && t.IsOver(*c.header)) return t.ValueAt(c.index);
    return RowOrder::valueOf(t, order_.items_[item].column);
}

int64_t RowSorter::compare(uint32_t i, uint32_t j, size_t from) {
    for (size_t k = from; k < columns_.size(); ++k) {
        const int64_t c = compareOn(k, i, j);
        if (c != 0) return c;
        yieldPoint();
    }
    return 0;
}

// Sizes a vector to n, a slice at a time with a yield between: for millions
// of rows the first touch of its memory takes tens of milliseconds.
template <class Vector>
static void sizeInSlices(Vector& v, size_t n) {
    constexpr size_t kSlice = size_t{1} << 16;
    v.reserve(n);
    while (v.size() < n) {
        v.resize(std::min(n, v.size() + kSlice));
        yieldPoint();
    }
}

// Works out the folded text of a row on first use.
void RowSorter::prepare(size_t k, uint32_t row, std::string_view v) {
    Column& c = columns_[k];
    if (c.ready.empty()) {
        sizeInSlices(c.folded, rows_.size());
        // Last: an empty `ready` still means "not sized" should a stop come
        // while the texts are.
        sizeInSlices(c.ready, rows_.size());
    }
    if (c.ready[row] != 0) return;
    c.folded[row] = CaseMapping::fold(v);
    c.ready[row] = 1;
}

int64_t RowSorter::compareOn(size_t k, uint32_t i, uint32_t j) {
    const Mode mode = order_.items_[k].mode;
    Column& c = columns_[k];
    const bool cached = !c.ready.empty() && c.ready[i] != 0 && c.ready[j] != 0;
    if (!cached) {
        // The checks in the order of the plain comparison: both columns,
        // then the mode.
        const std::string_view x = value(k, i);
        const std::string_view y = value(k, j);
        switch (mode) {
            case Mode::TextUp: return TextExtensions::CaseSensitiveOrder(x, y);
            case Mode::TextDown: return -TextExtensions::CaseSensitiveOrder(x, y);
            case Mode::NumberUp:
                return RowOrder::compareNumbers(TextExtensions::toNumber(x), TextExtensions::toNumber(y));
            case Mode::NumberDown:
                return -RowOrder::compareNumbers(TextExtensions::toNumber(x), TextExtensions::toNumber(y));
            case Mode::Unknown: RowOrder::unknownMode();
            default: break;
        }
        prepare(k, i, x);
        prepare(k, j, y);
    }
    const int64_t c0 = TextExtensions::CaseSensitiveOrder(c.folded[i], c.folded[j]);
    return mode == Mode::FoldedDown ? -c0 : c0;
}

}  // namespace vornic
