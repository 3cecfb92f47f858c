// Name lookup over a bound row plus the operator's extra names.
#include "TupleView.h"

#include <atomic>
#include <charconv>

namespace vornic {

namespace {

constexpr size_t kRemembered = 16;

// Name equality for the few short names an expression reads, row after row:
// a byte loop inlines where a library compare is a call.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

void TupleView::bind(const Tuple* row) {
    row_ = row;
    ++generation_;
    if (row != nullptr && &row->header() != layoutHeader_.get()) {
        layoutHeader_ = HeaderRef(&row->header());
        newLayout();
    }
}

void TupleView::newLayout() {
    // Numbers are unique across all views, so a reader that meets several
    // views never mistakes one's layout for another's.
    static std::atomic<uint64_t> next{1};
    layout_ = next.fetch_add(1, std::memory_order_relaxed);
}

int64_t TupleView::placeOf(std::string_view name) const {
    if (findExtra(name) != nullptr) return kAsk;
    if (row_ == nullptr) return kAsk;
    const size_t i = row_->header().indexOf(name);
    return i == Header::npos ? kAbsent : static_cast<int64_t>(i);
}

void TupleView::setExtra(std::string_view name, std::string_view value) {
    for (Extra& e : extras_) {
        if (e.name == name) {
            e.text.assign(value);
            e.written = true;
            return;
        }
    }
    extras_.push_back({std::string(name), std::string(value), 0, true});
    newLayout();
}

size_t TupleView::addNumber(std::string_view name) {
    for (size_t i = 0; i < extras_.size(); ++i) {
        if (extras_[i].name == name) return i;
    }
    extras_.push_back({std::string(name), std::string(), 0, false});
    newLayout();
    return extras_.size() - 1;
}

const TupleView::Extra* TupleView::findExtra(std::string_view name) const {
    for (const Extra& e : extras_) {
        if (sameName(e.name, name)) return &e;
    }
    return nullptr;
}

const std::string& TupleView::textOf(const Extra& e) const {
    if (!e.written) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, e.number).ptr;
        e.text.assign(digits, end);
        e.written = true;
    }
    return e.text;
}

size_t TupleView::columnOf(std::string_view name, const Header& h) const {
    for (const Remembered& r : columns_) {
        if (r.header.get() == &h && sameName(r.name, name)) return r.column;
    }
    const size_t column = h.indexOf(name);
    // A few entries only: indirect names may ask for ever other names.
    if (columns_.size() == kRemembered) columns_.erase(columns_.begin());
    columns_.push_back({std::string(name), HeaderRef(&h), column});
    return column;
}

const std::string* TupleView::lookup(std::string_view name) const {
    if (const Extra* e = findExtra(name)) return &textOf(*e);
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

std::optional<std::string_view> TupleView::lookupText(std::string_view name) const {
    if (const Extra* e = findExtra(name)) return std::string_view(textOf(*e));
    if (row_ == nullptr) return std::nullopt;
    const size_t i = columnOf(name, row_->header());
    if (i == Header::npos) return std::nullopt;
    return row_->ValueAt(i);
}

}  // namespace vornic
