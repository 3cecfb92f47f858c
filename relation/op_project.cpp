// Relation.Project, list form: the grouped projection (GroupedProjection)
// fed the relation's rows in one pass, each row's values read ahead of it.
#include "GroupedProjection.h"
#include "RowLoop.h"
#include "base/CaseMapping.h"
#include "project_internal.h"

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

void Relation::Project(const std::vector<std::string>& list) {
    GroupedProjection projection(*this, list);
    const Header& h = *header;
    const std::vector<size_t>& readColumns = projection.readColumns();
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
        projection.add(ahead.data() + (static_cast<size_t>(position) % kRing) * readCount);
        return true;
    });
    projection.finish(*this);
}

}  // namespace vornic
