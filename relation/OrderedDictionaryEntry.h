// The walking iterator of a row store: a cursor over positions that may
// remove the current row and go on with the row that moved into its place.
//
//     for (OrderedDictionaryEntry it = store.GetIterator(); it.MoveNext();)
//         if (drop(*it.IntrinsicValue())) it.Remove();
#pragma once

#include <cstdint>

#include "Tuple.h"

namespace vornic {

class OrderedDictionary;

class OrderedDictionaryEntry {
public:
    explicit OrderedDictionaryEntry(OrderedDictionary& store) : parent_(&store) {}

    // Steps to the next position; false (and no step) at the end. The count
    // is read anew each time, so rows appended meanwhile are visited.
    bool MoveNext();
    // The identity hash of the current row; the current row itself.
    // Outside the rows (before the first step, after removing position 0)
    // both raise OutOfBoundsError.
    uint64_t Key() const;
    const TupleRef& IntrinsicValue() const;
    // Removes the current row; the cursor moves back one place so that the
    // next MoveNext lands on the row that took its position.
    void Remove();

    int64_t cursor() const noexcept { return cursor_; }

private:
    OrderedDictionary* parent_;
    int64_t cursor_ = -1;
};

}  // namespace vornic
