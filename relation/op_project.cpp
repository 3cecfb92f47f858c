// Relation.Project, list form: the grouped projection. Plain items group the
// rows by their values; aggregate items collect their column's values per
// group and reduce them once at the end. One pass over the rows; a row finds
// its group through one hash probe, confirmed by comparing values, so
// ("1", "11") and ("11", "1") stay two groups.
#include <algorithm>

#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

#include "RowLoop.h"
#include "SameText.h"
#include "YieldingGrowth.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "expression/Accumulator.h"
#include "expression/NumberReading.h"
#include "expression/TextExtensions.h"
#include "project_internal.h"
#include "relation_internal.h"

namespace vornic {

namespace project_internal {

Item parseItem(const Relation& r, std::string_view text) {
    const auto fields = splitAt(CaseMapping::trim(text), ' ');
    Item item;
    item.column = r.ValidName(CaseMapping::trim(fields[0]));
    if (fields.size() == 1) {
        item.output = item.column;
    } else {
        item.aggregate = std::string(CaseMapping::trim(fields[1]));
        item.output = item.column + "_" + item.aggregate;
    }
    return item;
}

}  // namespace project_internal

namespace {

// Groups numbered in order of first appearance, found by a row's values in
// the grouping columns. A group keeps its first row's values as views:
// the rows outlive the table.
class GroupTable {
public:
    explicit GroupTable(size_t width) : width_(width) { rehash(64); }
    // With a group per row the table is hundreds of megabytes, whose
    // release would hold up the end of the projection, or a stop.
    ~GroupTable() {
        GiveBackLarge(std::move(keys_));
        GiveBackLarge(std::move(hashes_));
        GiveBackLarge(std::move(slots_));
    }
    GroupTable(const GroupTable&) = delete;
    GroupTable& operator=(const GroupTable&) = delete;

    // The number of the group of key (width values); a key unlike every
    // earlier one opens the next group.
    uint32_t groupOf(const std::string_view* key) {
        const uint64_t hash = hashOf(key);
        size_t s = hash & mask_;
        for (;; s = (s + 1) & mask_) {
            const uint32_t g = slots_[s];
            if (g == 0) break;
            if (hashes_[g - 1] == hash && std::equal(key, key + width_, keys_.data() + (g - 1) * width_, relation_internal::sameText)) {
                return g - 1;
            }
        }
        const auto g = static_cast<uint32_t>(hashes_.size());
        // When every row is a group of its own, the keys reach hundreds of
        // megabytes: they grow with stop checks.
        MakeRoom(keys_, width_);
        MakeRoom(hashes_, 1);
        keys_.insert(keys_.end(), key, key + width_);
        hashes_.push_back(hash);
        slots_[s] = g + 1;
        if (hashes_.size() * 2 > slots_.size()) rehash(slots_.size() * 2);
        return g;
    }

    size_t size() const noexcept { return hashes_.size(); }
    // The values of group g in the grouping columns.
    const std::string_view* key(size_t g) const { return keys_.data() + g * width_; }

private:
    // XXH3 of each value, seeded with the hash so far; it takes a value's
    // length in, so value boundaries count.
    uint64_t hashOf(const std::string_view* key) const {
        uint64_t k = 0x6a09e667f3bcc909ULL;
        for (size_t c = 0; c < width_; ++c) k = XXH3_64bits_withSeed(key[c].data(), key[c].size(), k);
        return k;
    }
    // The new slots are cleared and filled with stop checks on the way;
    // the table stays as it was until they are complete.
    void rehash(size_t capacity) {
        std::vector<uint32_t> fresh;
        fresh.reserve(capacity);
        const size_t perSlice = kGrowthSlice / sizeof(uint32_t);
        while (fresh.size() < capacity) {
            if (!fresh.empty()) yieldPoint();
            fresh.resize(std::min(capacity, fresh.size() + perSlice));
        }
        const size_t mask = capacity - 1;
        for (size_t g = 0; g < hashes_.size(); ++g) {
            size_t s = hashes_[g] & mask;
            while (fresh[s] != 0) s = (s + 1) & mask;
            fresh[s] = static_cast<uint32_t>(g + 1);
            if ((g & 0xffff) == 0xffff) yieldPoint();
        }
        GiveBackLarge(std::move(slots_));
        slots_ = std::move(fresh);
        mask_ = mask;
    }

    const size_t width_;
    std::vector<uint32_t> slots_;  // 0 = free, else group + 1
    size_t mask_ = 0;
    std::vector<std::string_view> keys_;  // width_ per group
    std::vector<uint64_t> hashes_;
};

}  // namespace

void Relation::Project(const std::vector<std::string>& list) {
    using project_internal::Item;
    // Every item is read, and its display settings carried over to its
    // output name, before any column is tested; the settings take effect
    // only with the result.
    std::vector<Item> items;
    TextDict newFormats = formats;
    TextDict newLabels = labels;
    std::vector<std::string> outputs;
    for (const std::string& text : list) {
        Item item = project_internal::parseItem(*this, text);
        for (const Item& earlier : items) {
            if (earlier.output == item.output) throw RelationError("Project duplicate column " + item.output, 141);
        }
        if (const std::string* f = newFormats.find(item.column)) newFormats.set(item.output, std::string(*f));
        if (const std::string* l = newLabels.find(item.column)) newLabels.set(item.output, std::string(*l));
        outputs.push_back(item.output);
        items.push_back(std::move(item));
        yieldPoint();
    }
    const Header& h = *header;
    std::vector<size_t> groupColumns;  // of the plain items, in item order
    std::vector<size_t> aggregateColumns;
    std::vector<size_t> aggregateItems;
    for (size_t i = 0; i < items.size(); ++i) {
        const size_t at = h.indexOf(items[i].column);
        if (at == Header::npos) throw RelationError("Project unknown column " + items[i].column, 141);
        if (items[i].plain()) {
            groupColumns.push_back(at);
        } else {
            aggregateColumns.push_back(at);
            aggregateItems.push_back(i);
        }
        yieldPoint();
    }

    // A fresh accumulator per group and aggregate item: a clone of the
    // script's prototype of that name, with the run's user functions, or a
    // built-in method.
    const size_t aggregates = aggregateItems.size();
    std::vector<Accumulator> prototypes;
    for (size_t i : aggregateItems) {
        const std::shared_ptr<Accumulator>* proto =
            aggregators != nullptr ? aggregators->find(items[i].aggregate) : nullptr;
        if (proto != nullptr && *proto != nullptr) {
            prototypes.push_back((*proto)->Clone());
            if (functions != nullptr) prototypes.back().functions = *functions;
        } else {
            prototypes.emplace_back(items[i].aggregate);
        }
    }

    // Aggregates that read their column only as numbers (sum, avg) share
    // one reading of a value per row: numberFrom[a] is the first such
    // aggregate on a's column.
    std::vector<size_t> numberFrom(aggregates);
    for (size_t a = 0; a < aggregates; ++a) {
        numberFrom[a] = a;
        if (!prototypes[a].takesNumbers()) continue;
        for (size_t e = 0; e < a; ++e) {
            if (prototypes[e].takesNumbers() && aggregateColumns[e] == aggregateColumns[a]) {
                numberFrom[a] = e;
                break;
            }
        }
    }
    std::vector<double> numbers(aggregates);

    // A row is read once in each column the items name: the grouping
    // columns first (they are the group key), then the aggregated columns
    // not among them; valueOf[a] is aggregate a's.
    std::vector<size_t> readColumns = groupColumns;
    std::vector<size_t> valueOf(aggregates);
    for (size_t a = 0; a < aggregates; ++a) {
        const auto at = std::find(readColumns.begin(), readColumns.end(), aggregateColumns[a]);
        valueOf[a] = static_cast<size_t>(at - readColumns.begin());
        if (at == readColumns.end()) readColumns.push_back(aggregateColumns[a]);
    }

    // Per group, count, sum and avg keep only a running total; any other
    // aggregate keeps an accumulator of its own. slotOf[a] is a's place
    // among the group's totals or among its accumulators.
    enum class Kind : uint8_t { Count, Number, Other };
    std::vector<Kind> kindOf(aggregates);
    std::vector<size_t> slotOf(aggregates);
    size_t totalsPerGroup = 0;
    size_t othersPerGroup = 0;
    for (size_t a = 0; a < aggregates; ++a) {
        const Accumulator& p = prototypes[a];
        kindOf[a] = !p.keepsRunningTotal() ? Kind::Other : p.takesNumbers() ? Kind::Number : Kind::Count;
        slotOf[a] = kindOf[a] == Kind::Other ? othersPerGroup++ : totalsPerGroup++;
    }

    GroupTable groups(groupColumns.size());
    std::vector<Accumulator::RunningTotal> totals;
    std::vector<Accumulator> others;
    size_t opened = 0;  // groups with their totals and accumulators
    // The rows a joined row reads through (the matched row of the other
    // relation above all) lie anywhere in memory, and a value may lie in
    // such a row's second cache line. So a row's values are read in two
    // steps ahead of the row: kLinksAhead rows ahead, the rows it reads
    // through are asked for; kValuesAhead rows ahead (those rows arrived
    // by then), its values are looked up and their bytes asked for. The
    // row's turn then finds its values at hand.
    constexpr size_t kLinksAhead = 16;
    constexpr size_t kValuesAhead = 8;
    constexpr size_t kRing = 16;  // a power of two above kValuesAhead
    static_assert(kRing > kValuesAhead && (kRing & (kRing - 1)) == 0);
    const size_t readCount = readColumns.size();
    std::vector<std::string_view> ahead(kRing * readCount);
    const auto end = tuples.end();
    auto linksAt = tuples.begin();
    auto valuesAt = tuples.begin();
    const auto lookUp = [&](const Tuple& row, size_t at) {
        std::string_view* v = ahead.data() + (at % kRing) * readCount;
        for (size_t c = 0; c < readCount; ++c) {
            v[c] = row.ValueIn(h, readColumns[c]);
            if (v[c].empty()) continue;
            __builtin_prefetch(v[c].data());
            __builtin_prefetch(v[c].data() + v[c].size() - 1);
        }
    };
    for (size_t k = 0; k < kLinksAhead && linksAt != end; ++k, ++linksAt) (*linksAt)->PrefetchLinks();
    size_t looked = 0;  // rows whose values are in the ring
    for (; looked < kValuesAhead && valuesAt != end; ++looked, ++valuesAt) lookUp(**valuesAt, looked);
    relation_internal::forEachRow(tuples, relation_internal::RowWalk::Forward, Notifier.get(),
                                  [&](const TupleRef&, int64_t position) {
        if (linksAt != end) {
            (*linksAt)->PrefetchLinks();
            ++linksAt;
        }
        if (valuesAt != end) {
            lookUp(**valuesAt, looked++);
            ++valuesAt;
        }
        const std::string_view* rowValues = ahead.data() + (static_cast<size_t>(position) % kRing) * readCount;
        const size_t g = groups.groupOf(rowValues);
        if (g == opened) {
            ++opened;
            MakeRoom(totals, totalsPerGroup);
            totals.resize(totals.size() + totalsPerGroup);
            for (size_t a = 0; a < aggregates; ++a) {
                if (kindOf[a] != Kind::Other) continue;
                others.push_back(prototypes[a].Clone());
                if (!prototypes[a].functions.empty()) others.back().functions = prototypes[a].functions;
            }
        }
        Accumulator::RunningTotal* total = totals.data() + g * totalsPerGroup;
        Accumulator* other = others.data() + g * othersPerGroup;
        for (size_t a = 0; a < aggregates; ++a) {
            const std::string_view v = rowValues[valueOf[a]];
            if (v.empty()) continue;  // never collected
            switch (kindOf[a]) {
            case Kind::Count:
                ++total[slotOf[a]].count;
                break;
            case Kind::Number:
                // toNumber inlined: the reading stays in registers on its way
                // to the total. A short decimal, the usual amount, is read
                // a word at a time.
                if (numberFrom[a] == a && !TextExtensions::reading::readShortDecimal(v, numbers[a])) {
                    numbers[a] = TextExtensions::reading::readNumber<false>(v, nullptr);
                }
                total[slotOf[a]].add(numbers[numberFrom[a]]);
                break;
            case Kind::Other:
                other[slotOf[a]].Add(v);
                break;
            }
        }
        return true;
    });

    const HeaderRef projected = Header::Make(std::move(outputs));
    // Groups differ in their key, which every output row holds, so the rows
    // go in without the duplicate probe (with no key there is one group).
    relation_internal::RebuiltStore result(static_cast<int64_t>(groups.size()), relation_internal::NewRows::Distinct);
    std::vector<std::string> reduced(aggregates);
    std::vector<std::string_view> values(items.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        for (size_t a = 0; a < aggregates; ++a) {
            reduced[a] = kindOf[a] == Kind::Other ? others[g * othersPerGroup + slotOf[a]].Reduce()
                                                  : prototypes[a].ReduceTotal(totals[g * totalsPerGroup + slotOf[a]]);
        }
        for (size_t i = 0, p = 0, a = 0; i < items.size(); ++i) {
            values[i] = items[i].plain() ? groups.key(g)[p++] : std::string_view(reduced[a++]);
        }
        result.add(Tuple::Make(projected, values));
        yieldPoint();
    }
    // A relation without rows still counts and sums to "0" in one row.
    if (groups.size() == 0) {
        bool anyZero = false;
        for (size_t i = 0; i < items.size(); ++i) {
            const bool zero = items[i].aggregate == "count" || items[i].aggregate == "sum";
            values[i] = zero ? "0" : "";
            anyZero = anyZero || zero;
        }
        if (anyZero) result.add(Tuple::Make(projected, values));
    }

    header = projected;
    tuples = result.take();
    formats = std::move(newFormats);
    labels = std::move(newLabels);
    if (aggregators == nullptr) aggregators = std::make_shared<AggregatorDict>();
}

}  // namespace vornic
