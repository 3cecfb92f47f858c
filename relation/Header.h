// The column names of a relation as one immutable, shared object: the names
// in column order, an index from name to position and a seed per name for
// the row hash. A relation and all the rows
// built for it point to the same Header; changing the columns makes a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "RefCounted.h"
#include "base/OrderedMap.h"

namespace vornic {

class Header;
using HeaderRef = Ref<Header>;

class Header final : public RefCounted {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // A header over the given names, which must be distinct (a repeated
    // name is a fault of the caller and raises InvalidArgumentError).
    static HeaderRef Make(std::vector<std::string> names);
    // A header whose last columns can be read from a partner row over
    // partner (a join's other row), at the given positions of partner:
    // rows built by Tuple::Join keep that row instead of copies of its values.
    static HeaderRef MakeJoined(std::vector<std::string> names, HeaderRef partner,
                                std::vector<uint32_t> partnerColumns);
    // The header without columns (one shared object).
    static HeaderRef Empty();

    size_t size() const noexcept { return names_.size(); }
    bool empty() const noexcept { return names_.empty(); }
    const std::vector<std::string>& names() const noexcept { return names_; }
    const std::string& operator[](size_t i) const { return names_[i]; }
    auto begin() const noexcept { return names_.begin(); }
    auto end() const noexcept { return names_.end(); }

    // The position of the column, or npos. Names compare byte-wise.
    size_t indexOf(std::string_view name) const;
    bool contains(std::string_view name) const { return indexOf(name) != npos; }

    // Two words worked out from each column's name (by position), which
    // the row hash folds in with the column's value: a row's hash is then a
    // sum over its (name, value) pairs, the same whatever the column order.
    struct NameSeed {
        uint64_t low;
        uint64_t high;
    };
    const std::vector<NameSeed>& nameSeeds() const noexcept { return nameSeeds_; }

    // True when both headers hold the same set of names, in any order.
    bool SameNames(const Header& other) const;
    // True when both headers list the same names in the same order, so rows
    // over either have the same layout.
    bool SameLayout(const Header& other) const {
        return this == &other || (layoutHash_ == other.layoutHash_ && names_ == other.names_);
    }

    // True when this header's first columns are prefix's, in its order.
    bool StartsWith(const Header& prefix) const;

    // The header of the partner rows of MakeJoined (null for other
    // headers), and the positions in it of this header's last columns.
    const Header* partner() const noexcept { return partner_.get(); }
    const std::vector<uint32_t>& partnerColumns() const noexcept { return partnerColumns_; }

    // This header with one more column at the end (the name must be new).
    HeaderRef With(std::string name) const;

    static void destroy(const Header* h) { delete h; }

    // A number that stands for the header while it lives, for rows to hold
    // in 4 bytes instead of a pointer; a number is given again once its
    // header is gone. ByNumber is a load from a table whose entries in
    // use stay in the cache (a run has few headers).
    uint32_t Number() const noexcept { return number_; }
    static const Header* ByNumber(uint32_t number) noexcept { return numbered_[number]; }
    // How many headers may live at once (a header past that raises
    // std::bad_alloc): 16M, past what memory holds (a header with its names
    // takes a few hundred bytes); the tables are address space until used.
    static constexpr size_t kMaxNumbers = size_t{1} << 24;

private:
    explicit Header(std::vector<std::string> names);
    ~Header();
    // Takes a free number for this header (last in the constructor: a
    // header that failed to be made has none to give back).
    void takeNumber();

    // Each live header's entry, by number (kMaxNumbers of them, mapped when
    // the first header takes a number). Untouched entries cost address
    // space only.
    static const Header** numbered_;

    std::vector<std::string> names_;
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> index_;
    std::vector<NameSeed> nameSeeds_;
    uint64_t nameSetHash_ = 0;  // order-independent, to reject SameNames quickly
    uint64_t layoutHash_ = 0;   // order-dependent, to reject SameLayout quickly
    HeaderRef partner_;
    std::vector<uint32_t> partnerColumns_;
    uint32_t number_ = 0;
};

}  // namespace vornic
