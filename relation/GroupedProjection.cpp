// Reading a projection's items up front, opening groups, and making the
// result rows once every row is in.
#include "GroupedProjection.h"

#include <algorithm>

#include "RowLoop.h"
#include "base/RunControl.h"

namespace vornic {

namespace {

// The number of plain items: the width of a group's key.
size_t plainCount(const std::vector<project_internal::Item>& items) {
    return static_cast<size_t>(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.plain(); }));
}

// Every item is read, and its display settings carried over to its output
// name, before any column is tested; the settings take effect only with the
// result.
std::vector<project_internal::Item> readItems(const Relation& r, const std::vector<std::string>& list,
                                              TextDict& formats, TextDict& labels,
                                              std::vector<std::string>& outputs) {
    using project_internal::Item;
    std::vector<Item> items;
    for (const std::string& text : list) {
        Item item = project_internal::parseItem(r, text);
        for (const Item& earlier : items) {
            if (earlier.output == item.output) throw RelationError("Project duplicate column " + item.output, 141);
        }
        if (const std::string* f = formats.find(item.column)) formats.set(item.output, std::string(*f));
        if (const std::string* l = labels.find(item.column)) labels.set(item.output, std::string(*l));
        outputs.push_back(item.output);
        items.push_back(std::move(item));
        yieldPoint();
    }
    return items;
}

}  // namespace

GroupedProjection::GroupedProjection(const Relation& r, const std::vector<std::string>& list)
    : formats_(r.formats),
      labels_(r.labels),
      items_(readItems(r, list, formats_, labels_, outputs_)),
      groups_(plainCount(items_)) {
    const Header& h = *r.header;
    std::vector<size_t> groupColumns;  // of the plain items, in item order
    std::vector<size_t> aggregateColumns;
    std::vector<size_t> aggregateItems;
    for (size_t i = 0; i < items_.size(); ++i) {
        const size_t at = h.indexOf(items_[i].column);
        if (at == Header::npos) throw RelationError("Project unknown column " + items_[i].column, 141);
        if (items_[i].plain()) {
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
    for (size_t i : aggregateItems) {
        const std::shared_ptr<Accumulator>* proto =
            r.aggregators != nullptr ? r.aggregators->find(items_[i].aggregate) : nullptr;
        if (proto != nullptr && *proto != nullptr) {
            prototypes_.push_back((*proto)->Clone());
            if (r.functions != nullptr) prototypes_.back().functions = *r.functions;
        } else {
            prototypes_.emplace_back(items_[i].aggregate);
        }
    }

    // Aggregates that read their column only as numbers (sum, avg) share
    // one reading of a value per row: numberFrom_[a] is the first such
    // aggregate on a's column.
    numberFrom_.resize(aggregates);
    for (size_t a = 0; a < aggregates; ++a) {
        numberFrom_[a] = a;
        if (!prototypes_[a].takesNumbers()) continue;
        for (size_t e = 0; e < a; ++e) {
            if (prototypes_[e].takesNumbers() && aggregateColumns[e] == aggregateColumns[a]) {
                numberFrom_[a] = e;
                break;
            }
        }
    }
    numbers_.resize(aggregates);

    // A row is read once in each column the items name: the grouping
    // columns first (they are the group key), then the aggregated columns
    // not among them; valueOf_[a] is aggregate a's.
    readColumns_ = groupColumns;
    valueOf_.resize(aggregates);
    for (size_t a = 0; a < aggregates; ++a) {
        const auto at = std::find(readColumns_.begin(), readColumns_.end(), aggregateColumns[a]);
        valueOf_[a] = static_cast<size_t>(at - readColumns_.begin());
        if (at == readColumns_.end()) readColumns_.push_back(aggregateColumns[a]);
    }

    // Per group, count, sum and avg keep only a running total; any other
    // aggregate keeps an accumulator of its own. slotOf_[a] is a's place
    // among the group's totals or among its accumulators.
    kindOf_.resize(aggregates);
    slotOf_.resize(aggregates);
    for (size_t a = 0; a < aggregates; ++a) {
        const Accumulator& p = prototypes_[a];
        kindOf_[a] = !p.keepsRunningTotal() ? Kind::Other : p.takesNumbers() ? Kind::Number : Kind::Count;
        slotOf_[a] = kindOf_[a] == Kind::Other ? othersPerGroup_++ : totalsPerGroup_++;
    }
}

void GroupedProjection::open() {
    ++opened_;
    MakeRoom(totals_, totalsPerGroup_);
    totals_.resize(totals_.size() + totalsPerGroup_);
    for (size_t a = 0; a < prototypes_.size(); ++a) {
        if (kindOf_[a] != Kind::Other) continue;
        others_.push_back(prototypes_[a].Clone());
        if (!prototypes_[a].functions.empty()) others_.back().functions = prototypes_[a].functions;
    }
}

void GroupedProjection::finish(Relation& r) {
    const size_t aggregates = prototypes_.size();
    const HeaderRef projected = Header::Make(std::move(outputs_));
    // Groups differ in their key, which every output row holds, so the rows
    // go in without the duplicate probe (with no key there is one group).
    relation_internal::RebuiltStore result(static_cast<int64_t>(groups_.size()), relation_internal::NewRows::Distinct);
    std::vector<std::string> reduced(aggregates);
    std::vector<std::string_view> values(items_.size());
    for (size_t g = 0; g < groups_.size(); ++g) {
        for (size_t a = 0; a < aggregates; ++a) {
            reduced[a] = kindOf_[a] == Kind::Other ? others_[g * othersPerGroup_ + slotOf_[a]].Reduce()
                                                   : prototypes_[a].ReduceTotal(totals_[g * totalsPerGroup_ + slotOf_[a]]);
        }
        for (size_t i = 0, p = 0, a = 0; i < items_.size(); ++i) {
            values[i] = items_[i].plain() ? groups_.key(g)[p++] : std::string_view(reduced[a++]);
        }
        result.add(Tuple::Make(projected, values));
        yieldPoint();
    }
    // A relation without rows still counts and sums to "0" in one row.
    if (groups_.size() == 0) {
        bool anyZero = false;
        for (size_t i = 0; i < items_.size(); ++i) {
            const bool zero = items_[i].aggregate == "count" || items_[i].aggregate == "sum";
            values[i] = zero ? "0" : "";
            anyZero = anyZero || zero;
        }
        if (anyZero) result.add(Tuple::Make(projected, values));
    }

    r.header = projected;
    r.tuples = result.take();
    r.formats = std::move(formats_);
    r.labels = std::move(labels_);
    if (r.aggregators == nullptr) r.aggregators = std::make_shared<AggregatorDict>();
}

}  // namespace vornic
