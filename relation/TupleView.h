// A row seen by name, for the expression evaluator, without copying the row
// into a dictionary. Row-wise operators keep one view per operation, bind it
// to each row in turn and add their own names (such as "rownumber"), which
// hide a column of the same name, as the copied row dictionary would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tuple.h"
#include "expression/NameSource.h"

namespace vornic {

class TupleView final : public NameSource {
public:
    TupleView() = default;
    explicit TupleView(const Tuple* row) { bind(row); }

    // Shows another row (nullptr: no columns). The extra names stay.
    void bind(const Tuple* row);
    const Tuple* row() const noexcept { return row_; }

    // Adds or replaces an extra name. Its value is kept until replaced, so a
    // loop may call it for every row (the text's storage is reused).
    void setExtra(std::string_view name, std::string_view value);
    // An extra name holding a whole number, written as text only when it is
    // looked up: a loop that sets it for every row (rownumber) pays nothing
    // for the rows whose expression does not read it. addNumber gives the
    // handle that setNumber takes.
    size_t addNumber(std::string_view name);
    void setNumber(size_t handle, int64_t value) {
        extras_[handle].number = value;
        extras_[handle].written = false;
    }
    void clearExtras() {
        extras_.clear();
        newLayout();
    }

    // An extra name first, then the row's column. The pointer stays valid
    // until the next bind() or the next lookup of the same column.
    const std::string* lookup(std::string_view name) const override;
    // The same without copying a column's value: a view into the row, valid
    // while the row lives.
    std::optional<std::string_view> lookupText(std::string_view name) const override;
    // A layout is the bound row's header with the current extra names; a
    // column's place is its position, an extra name is looked up by name.
    uint64_t layout() const override { return row_ != nullptr ? layout_ : 0; }
    int64_t placeOf(std::string_view name) const override;
    std::string_view textAt(int64_t place) const override {
        return row_->ValueAt(static_cast<size_t>(place));
    }

private:
    struct Extra {
        std::string name;
        mutable std::string text;
        int64_t number = 0;
        mutable bool written = true;  // text is the value (false: number is)
    };
    const Extra* findExtra(std::string_view name) const;
    const std::string& textOf(const Extra& e) const;

    // A new layout number, after a change of header or of extra names.
    void newLayout();

    const Tuple* row_ = nullptr;
    std::vector<Extra> extras_;
    // The header of the current layout, held so that its address cannot
    // come back as another header's while the layout number stands.
    HeaderRef layoutHeader_;
    uint64_t layout_ = 0;
    // The column of a name in a header: the evaluator asks for the same few
    // names in row after row over one header, so the last positions found
    // are remembered (by the name's text and the header, which the entry
    // keeps alive so that no other header can take its address).
    size_t columnOf(std::string_view name, const Header& h) const;
    struct Remembered {
        std::string name;
        HeaderRef header;
        size_t column;
    };
    mutable std::vector<Remembered> columns_;
    // The texts handed out for columns, copied on first use per bound row.
    mutable std::vector<std::string> scratch_;
    mutable std::vector<uint64_t> stamp_;
    uint64_t generation_ = 1;
};

}  // namespace vornic
