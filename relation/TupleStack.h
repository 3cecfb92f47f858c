// A list of rows used as a stack (Push, Pop at the end) and as a queue
// (Shift from the front). Rows are shared, never copied. Shift moves a start index instead of the other rows, so
// emptying a stack from the front is linear.
#pragma once

#include <cstddef>
#include <vector>

#include "Tuple.h"

namespace vornic {

class TupleStack {
public:
    void Push(TupleRef row) { list_.push_back(std::move(row)); }
    // The last row pushed, removed; XPError "stack pop empty" (44) when empty.
    TupleRef Pop();
    bool Empty() const noexcept { return head_ == list_.size(); }
    // The first row, removed; XPError "stack pop empty" (44) when empty.
    TupleRef Shift();
    // A stack of its own holding the same rows in the same order.
    TupleStack Clone() const;

    // The rows still held, first pushed first, to walk by index instead
    // of emptying a clone.
    size_t size() const noexcept { return list_.size() - head_; }
    const TupleRef& operator[](size_t i) const { return list_[head_ + i]; }
    auto begin() const { return list_.begin() + static_cast<std::ptrdiff_t>(head_); }
    auto end() const { return list_.end(); }

private:
    std::vector<TupleRef> list_;
    size_t head_ = 0;  // rows before it have been shifted out
};

}  // namespace vornic
