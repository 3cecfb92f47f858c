// One expression over every row, the loop that select, delete, update,
// extend, assert and the row-wise passes of joins and projections share:
//
//   RowExpression cond(functions.get(), text, {.globals = globals.get(), .rowNumber = true});
//   relation_internal::forEachRow(tuples, RowWalk::Backward, Notifier.get(),
//                                 [&](const TupleRef& row, int64_t at) { ...cond(*row, at)...; return true; });
//
// RowExpression compiles once (a syntax error shows before any row is seen)
// and shows each row to the evaluator through one TupleView, with
// "rownumber" when asked; forEachRow walks the rows in store order or back
// to front, reports progress by the one rule of RowProgress and yields
// after every row. Operators build their result aside (RebuiltStore, or
// flags) and swap it in only when the pass is through, so a failing row
// leaves the relation as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OrderedDictionary.h"
#include "RelationNotifier.h"
#include "TupleView.h"
#include "base/RunControl.h"
#include "expression/NumberFormat.h"
#include "expression/NumericProgram.h"
#include "expression/XPEvaluator.h"
#include "relation_internal.h"

namespace vornic::relation_internal {

// What an expression sees of a row besides its columns.
struct RowScope {
    const NameSource* globals = nullptr;  // the run's variables, or none
    bool rowNumber = false;               // "rownumber": the store position + 1
};

// A compiled expression evaluated against one row at a time.
class RowExpression {
public:
    // Compiles expression with the built-ins and the given user functions
    // (nullptr: none). Raises the compiler's XPError.
    RowExpression(const FunctionDict* functions, std::string_view expression, RowScope scope)
        : xp_(functions), scope_(scope) {
        xp_.compile(expression);
        if (scope_.rowNumber) rowNumber_ = view_.addNumber("rownumber");
        numeric_ = xp_.numericForm();
        if (numeric_ != nullptr) {
            columns_.resize(numeric_->SlotCount());
            data_.resize(numeric_->SlotCount());
            sizes_.resize(numeric_->SlotCount());
            globals_.resize(numeric_->SlotCount());
        }
    }
    // Not copied or moved: numeric_ points into xp_.
    RowExpression(const RowExpression&) = delete;
    RowExpression& operator=(const RowExpression&) = delete;

    // The expression's value for row at store position `position`, in the
    // evaluator's display form; valid until the next call while the row
    // lives. Inlined into each operator's loop, as the hand-written loops
    // were: it runs once or twice per row. A straight numeric expression
    // whose names are all columns of the row reads them by position and
    // runs the evaluator's fast form on them; other straight numeric ones
    // take the fast form through the row view, and rownumber is written as
    // text only when the expression reads it.
    [[gnu::always_inline]] std::string_view operator()(const Tuple& row, int64_t position) {
        if (numeric_ != nullptr && (columnsOf_ && row.IsOver(*columnsOf_) ? byColumn_ : byColumn(row))) {
            for (size_t i = 0; i < columns_.size(); ++i) {
                if (columns_[i] < 0) continue;
                const std::string_view value = row.ValueAt(static_cast<size_t>(columns_[i]));
                data_[i] = value.data();
                sizes_[i] = value.size();
            }
            // Declined (the machine raises an error): the machine runs below.
            if (const std::optional<std::string_view> shown = numeric_->RunOn(data_.data(), sizes_.data(), shown_)) {
                return *shown;
            }
        }
        view_.bind(&row);
        if (scope_.rowNumber) view_.setNumber(rowNumber_, position + 1);
        return xp_.EvaluateText(&view_, scope_.globals);
    }

private:
    // Whether every name the fast form reads is a column of row's header or
    // no name of the row at all (numbers are names too), with no extra name
    // of the view among them; worked out when the header changes (the
    // caller compares the header). columns_ holds each slot's column, or
    // -1; data_ and sizes_ hold the value of a name the row lacks: the
    // global's (the globals do not change while an operator walks its rows;
    // the value is copied all the same), else nothing, for the name's
    // fallback.
    [[gnu::noinline]] bool byColumn(const Tuple& row) {
        columnsOf_ = row.headerRef();
        view_.bind(&row);
        byColumn_ = true;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const std::string* name = numeric_->SlotName(i);
            const int64_t place = name != nullptr ? view_.placeOf(*name) : -1;
            columns_[i] = place >= 0 ? place : -1;
            sizes_[i] = NumericProgram::kNoValue;
            if (name == nullptr || place >= 0) continue;
            if (place != NameSource::kAbsent) {
                byColumn_ = false;  // an extra name (rownumber), or one the view must be asked for
                continue;
            }
            const std::optional<std::string_view> global =
                scope_.globals != nullptr ? scope_.globals->lookupText(*name) : std::nullopt;
            if (!global) continue;
            globals_[i].assign(*global);
            data_[i] = globals_[i].data();
            sizes_[i] = globals_[i].size();
        }
        return byColumn_;
    }

    XPEvaluator xp_;
    RowScope scope_;
    TupleView view_;
    size_t rowNumber_ = 0;
    const NumericProgram* numeric_ = nullptr;  // the fast form, if any
    HeaderRef columnsOf_;                      // the header columns_ was worked out for
    bool byColumn_ = false;
    std::vector<int64_t> columns_;
    // The slots' values in the current row (see NumericProgram::RunOn).
    std::vector<const char*> data_;
    std::vector<size_t> sizes_;
    std::vector<std::string> globals_;  // the globals' values that data_ points at
    char shown_[NumberFormat::kDisplaySize];
};

// The order of a walk over the rows.
enum class RowWalk { Forward, Backward };

// How many slots ahead of the row it reads a walk asks the cache for a row:
// a row that was built long before is in memory only, and a walk over
// millions of rows would otherwise wait for each in turn.
inline constexpr size_t kRowsAhead = 8;

// Asks the cache for a row's fixed part and the start of its values.
inline void prefetchRow(const TupleRef& row) noexcept {
    if (!row) return;
    const char* const p = reinterpret_cast<const char*>(row.get());
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
}

// Calls visit(const TupleRef& row, int64_t position) for every row of store,
// first to last or last to first; position is the row's place in the store.
// Before each row the progress rule may report to notifier (nullptr: no
// reports); after each row the run may stop (yieldPoint). visit returns
// false to end the walk early, after that row's yield. Returns whether every
// row was visited.
template <class Visit>
bool forEachRow(const OrderedDictionary& store, RowWalk order, RelationNotifier* notifier, Visit&& visit) {
    const int64_t count = store.Count();
    const RowProgress progress(notifier, count);
    // Over the slots, skipping the holes, in either direction: no position
    // lookup per row (or a list of every row made first) back to front.
    const std::span<const TupleRef> slots = store.Slots();
    if (order == RowWalk::Forward) {
        int64_t position = 0;
        for (size_t s = 0; s < slots.size(); ++s) {
            if (s + kRowsAhead < slots.size()) prefetchRow(slots[s + kRowsAhead]);
            if (!slots[s]) continue;
            progress.Before(position, position);
            const bool more = visit(slots[s], position);
            yieldPoint();
            if (!more) return false;
            ++position;
        }
        return true;
    }
    const int64_t last = count - 1;
    int64_t position = count;
    for (size_t s = slots.size(); s-- > 0;) {
        if (s >= kRowsAhead) prefetchRow(slots[s - kRowsAhead]);
        if (!slots[s]) continue;
        --position;
        progress.Before(position, last - position);
        const bool more = visit(slots[s], position);
        yieldPoint();
        if (!more) return false;
    }
    return true;
}

// Whether an operator's new rows can repeat one another.
enum class NewRows {
    MayRepeat,  // equal rows merge into the first (update)
    Distinct,   // each row differs from the others (extend by a new column)
};

// The new row store of an operator that rebuilds its rows, filled in the
// order given; take() hands it over once the pass is through. Distinct rows
// are appended without the duplicate probe.
class RebuiltStore {
public:
    explicit RebuiltStore(int64_t expectedRows, NewRows rows = NewRows::MayRepeat)
        : filler_(store_), distinct_(rows == NewRows::Distinct) {
        store_.Reserve(static_cast<size_t>(expectedRows));
    }
    void add(TupleRef row) {
        if (distinct_) store_.AppendDistinct(std::move(row));
        else filler_.add(std::move(row));
    }
    // A row built with its hash (Tuple::Make's), for rows that may repeat.
    void add(TupleRef row, uint64_t hash) {
        if (distinct_) store_.AppendDistinct(std::move(row));
        else filler_.add(std::move(row), hash);
    }
    // Room for one more distinct row: the next add cannot fail.
    void makeRoom() { store_.MakeRoomForOne(); }
    OrderedDictionary take() {
        filler_.flush();
        return std::move(store_);
    }

private:
    OrderedDictionary store_;
    StoreFiller filler_;
    const bool distinct_;
};

}  // namespace vornic::relation_internal
