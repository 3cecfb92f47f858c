// The list form of the grouped projection as a pass its caller drives: the
// items are read and checked up front, then the caller hands over each row's
// values in the columns the items name, in row order, and the result is
// made at the end. Project feeds it the rows of a relation; a join followed
// by a projection feeds it the rows the join would make, without making
// them. Plain items group the rows by their values; aggregate items collect
// their column's values per group and reduce them once at the end. A row
// finds its group through one hash probe, confirmed by comparing values, so
// ("1", "11") and ("11", "1") stay two groups.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "GroupTable.h"
#include "PageAllocator.h"
#include "Relation.h"
#include "expression/Accumulator.h"
#include "expression/NumberReading.h"
#include "project_internal.h"

namespace vornic {

class GroupedProjection {
public:
    // Reads the items against r: names through r.ValidName, display settings
    // from r's formats and labels, aggregates from r.aggregators (with r's
    // user functions) or built in. Raises the projection's errors ("Project
    // duplicate column", "Project unknown column", both 141); changes
    // nothing.
    GroupedProjection(const Relation& r, const std::vector<std::string>& list);
    GroupedProjection(const GroupedProjection&) = delete;
    GroupedProjection& operator=(const GroupedProjection&) = delete;

    // The positions in r's header of the columns a row is read in, each
    // once: the grouping columns in item order, then the aggregated columns
    // not among them.
    const std::vector<size_t>& readColumns() const noexcept { return readColumns_; }
    // Whether every aggregate keeps a running total (count, sum, avg), so
    // that adding a row runs none of the script's code.
    bool runningTotalsOnly() const noexcept { return othersPerGroup_ == 0; }

    // Adds a row: values[c] is its value in column readColumns()[c]. The
    // grouping values are kept as views until finish: the rows they lie in
    // must outlive the pass. Inline: it runs once per row of the pass.
    void add(const std::string_view* values) {
        const size_t g = groups_.groupOf(values);
        if (g == opened_) open();
        Accumulator::RunningTotal* total = totals_.data() + g * totalsPerGroup_;
        Accumulator* other = others_.data() + g * othersPerGroup_;
        const size_t aggregates = prototypes_.size();
        for (size_t a = 0; a < aggregates; ++a) {
            const std::string_view v = values[valueOf_[a]];
            if (v.empty()) continue;  // never collected
            switch (kindOf_[a]) {
            case Kind::Count:
                ++total[slotOf_[a]].count;
                break;
            case Kind::Number:
                // toNumber inlined: the reading stays in registers on its
                // way to the total. A short decimal, the usual amount, is
                // read a word at a time.
                if (numberFrom_[a] == a && !TextExtensions::reading::readShortDecimal(v, numbers_[a])) {
                    numbers_[a] = TextExtensions::reading::readNumber<false>(v, nullptr);
                }
                total[slotOf_[a]].add(numbers_[numberFrom_[a]]);
                break;
            case Kind::Other:
                other[slotOf_[a]].Add(v);
                break;
            }
        }
    }

    // Makes the projection r's header, rows, formats and labels (and gives r
    // aggregators when it has none).
    void finish(Relation& r);

private:
    // Gives the group just opened its totals and accumulators.
    void open();

    enum class Kind : unsigned char { Count, Number, Other };

    // The result's display settings and column names, then the items they
    // come from (read in that order).
    TextDict formats_;
    TextDict labels_;
    std::vector<std::string> outputs_;
    std::vector<project_internal::Item> items_;
    std::vector<size_t> readColumns_;
    // Per aggregate item: its prototype, the place of its value among the
    // read columns, how its group keeps it and where (among the group's
    // totals or its accumulators), and the first aggregate whose reading
    // of the same column as a number it shares.
    std::vector<Accumulator> prototypes_;
    std::vector<size_t> valueOf_;
    std::vector<Kind> kindOf_;
    std::vector<size_t> slotOf_;
    std::vector<size_t> numberFrom_;
    std::vector<double> numbers_;
    size_t totalsPerGroup_ = 0;
    size_t othersPerGroup_ = 0;

    relation_internal::GroupTable groups_;
    relation_internal::PageVector<Accumulator::RunningTotal> totals_;  // probed by group, as the table
    std::vector<Accumulator> others_;
    size_t opened_ = 0;  // groups with their totals and accumulators
};

}  // namespace vornic
