// Taking rows from either end of a tuple stack, and cloning it.
#include "TupleStack.h"

#include "expression/Errors.h"
#include "base/RunControl.h"

namespace vornic {

namespace {

[[noreturn]] void popEmpty() { throw XPError("stack pop empty", 44); }

}  // namespace

TupleRef TupleStack::Pop() {
    if (Empty()) popEmpty();
    TupleRef row = std::move(list_.back());
    list_.pop_back();
    if (Empty()) {
        list_.clear();
        head_ = 0;
    }
    return row;
}

TupleRef TupleStack::Shift() {
    if (Empty()) popEmpty();
    TupleRef row = std::move(list_[head_++]);
    if (Empty()) {
        list_.clear();
        head_ = 0;
    } else if (head_ >= 32 && head_ * 2 >= list_.size()) {
        // Drop the shifted-out front once it is half the list.
        list_.erase(list_.begin(), list_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    return row;
}

TupleStack TupleStack::Clone() const {
    TupleStack copy;
    copy.list_.reserve(size());
    for (const TupleRef& row : *this) {
        copy.Push(row);
        yieldPoint();
    }
    return copy;
}

}  // namespace vornic
