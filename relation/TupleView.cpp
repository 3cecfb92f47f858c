// Name lookup over a bound row plus the operator's extra names.
#include "TupleView.h"

namespace vornic {

namespace {
constexpr size_t kRemembered = 16;
}

void TupleView::bind(const Tuple* row) {
    row_ = row;
    ++generation_;
}

void TupleView::setExtra(std::string_view name, std::string_view value) {
    for (auto& [n, v] : extras_) {
        if (n == name) {
            v.assign(value);
            return;
        }
    }
    extras_.emplace_back(std::string(name), std::string(value));
}

size_t TupleView::columnOf(std::string_view name, const Header& h) const {
    for (const Remembered& r : columns_) {
        if (r.header.get() == &h && r.name == name) return r.column;
    }
    const size_t column = h.indexOf(name);
    // A few entries only: indirect names may ask for ever other names.
    if (columns_.size() == kRemembered) columns_.erase(columns_.begin());
    columns_.push_back({std::string(name), HeaderRef(&h), column});
    return column;
}

const std::string* TupleView::lookup(std::string_view name) const {
    for (const auto& [n, v] : extras_) {
        if (n == name) return &v;
    }
    if (row_ == nullptr) return nullptr;
    const size_t i = columnOf(name, row_->header());
    if (i == Header::npos) return nullptr;
    if (i >= scratch_.size()) {
        scratch_.resize(i + 1);
        stamp_.resize(i + 1, 0);
    }
    if (stamp_[i] != generation_) {
        scratch_[i].assign(row_->ValueAt(i));
        stamp_[i] = generation_;
    }
    return &scratch_[i];
}

}  // namespace vornic
