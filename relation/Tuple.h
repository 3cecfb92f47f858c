// One row of a relation: a text value per column of its header, immutable
// once built and shared between relations. The values live packed in the
// same allocation as the row (end offsets, then the bytes), so a row costs
// one allocation: a 16-byte fixed part, one end offset per column (1, 2 or
// 4 bytes each, the smallest that holds the row's byte count) and its text.
//
// A derived row takes its first columns from a parent row, which it holds
// by reference, and stores only the values of the columns after them: an
// extended or widened row then costs its new values instead of a copy of
// the whole row. Chains of parents are kept short (a row never sits more
// than kMaxDepth parents above a plain row), so reading a value stays a few
// steps. A derived row answers every question exactly as the plain row with
// the same names and values would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "Header.h"
#include "RefCounted.h"
#include "expression/NameSource.h"

namespace vornic {

class Tuple;
using TupleRef = Ref<Tuple>;

class Tuple final : public RefCounted {
public:
    // A row over header with one value per column, in column order. A count
    // that differs from the header's size raises InvalidArgumentError.
    static TupleRef Make(const HeaderRef& header, std::span<const std::string_view> values);
    static TupleRef Make(const HeaderRef& header, std::span<const std::string> values);
    static TupleRef Make(const HeaderRef& header, std::initializer_list<std::string_view> values);
    // A row over header whose first columns are parent's, in the order of
    // parent's header, followed by the values given. header must list the
    // names of parent's header first, in the same order (the caller builds
    // it so; checked in debug builds); a count that does not add up raises
    // InvalidArgumentError. The row holds parent, or parent's own parents
    // and a copy of some values when the chain would grow too long.
    static TupleRef Widen(const HeaderRef& header, const TupleRef& parent, std::span<const std::string_view> values);
    // A row from a dictionary of column names and values, over a header of
    // its own in the dictionary's order.
    static TupleRef FromFields(const TextDict& fields);

    int64_t Arity() const noexcept { return arity(); }
    // The value of the named column; the empty text when the row lacks it.
    std::string_view Value(std::string_view name) const;
    // The value of the column at position i of the row's header.
    std::string_view ValueAt(size_t i) const noexcept {
        if (meta_ >= kDepthUnit) [[unlikely]] return derivedValueAt(i);
        return localValueAt(reinterpret_cast<const unsigned char*>(this + 1), arity(), i);
    }
    // The value of column i of header h: by position when the row is over h
    // itself, else by name. Rows of one relation need not share its header
    // object (a union keeps the other relation's rows, whose header may list
    // the same names in another order), so operators read through this.
    std::string_view ValueIn(const Header& h, size_t i) const {
        return &h == header_ ? ValueAt(i) : Value(h[i]);
    }
    bool HasKey(std::string_view name) const { return header_->contains(name); }
    // A new dictionary of the row's columns and values, in header order.
    TextDict Fields() const;
    // The identity hash: a function of the set of (name, value) pairs only.
    // Worked out on every call: most rows are never hashed, and those that
    // are (the rows filed in an index) are hashed about once, so keeping it
    // would cost every row 8 bytes for little.
    uint64_t Hash() const noexcept;
    // True when both rows have the same set of column names.
    bool SameFamily(const Tuple& other) const { return header_->SameNames(*other.header_); }

    const Header& header() const noexcept { return *header_; }
    HeaderRef headerRef() const { return HeaderRef(header_); }

    // Row identity: the same set of column names and, name by name, equal
    // values. This is what keeps ("ab","c") and ("a","bc") two rows.
    static bool SameRow(const Tuple& a, const Tuple& b);

    // The most parents above any plain row.
    static constexpr unsigned kMaxDepth = 3;
    // The number of parents between this row and the plain row under it
    // (0 for a plain row); for tests and measurements.
    unsigned Depth() const noexcept { return meta_ >> kDepthShift; }

    static void destroy(const Tuple* t) noexcept;

private:
    // meta_ holds the arity (low bits), the width of the end offsets as a
    // shift (1 << shift bytes) and the depth (high bits, so a plain row is
    // told apart by one comparison).
    static constexpr unsigned kWidthShift = 27;
    static constexpr unsigned kDepthShift = 29;
    static constexpr uint32_t kArityMask = (uint32_t{1} << kWidthShift) - 1;
    static constexpr uint32_t kDepthUnit = uint32_t{1} << kDepthShift;

    // Made with its first reference counted (see Ref::Adopt).
    Tuple(const Header* header, uint32_t meta) noexcept : RefCounted(1), meta_(meta), header_(header) {}
    ~Tuple() = default;

    size_t arity() const noexcept { return meta_ & kArityMask; }
    unsigned widthShift() const noexcept { return (meta_ >> kWidthShift) & 3u; }

    // A derived row's parent sits right after the fixed part, its own end
    // offsets and bytes after that; a plain row's end offsets come first.
    const Tuple* parent() const noexcept { return *reinterpret_cast<const Tuple* const*>(this + 1); }
    const unsigned char* local() const noexcept {
        return reinterpret_cast<const unsigned char*>(this + 1) + (Depth() != 0 ? sizeof(const Tuple*) : 0);
    }
    // The columns stored in this row itself (all of a plain row's).
    size_t localCount() const noexcept { return Depth() != 0 ? arity() - parent()->arity() : arity(); }
    size_t localBytes() const noexcept;
    size_t allocationSize() const noexcept;

    template <typename End>
    static std::string_view valueOf(const unsigned char* local, size_t count, size_t i) noexcept {
        const End* e = reinterpret_cast<const End*>(local);
        const char* chars = reinterpret_cast<const char*>(e + count);
        const uint32_t begin = i == 0 ? 0 : e[i - 1];
        return {chars + begin, static_cast<size_t>(e[i] - begin)};
    }
    // Value i of the count values stored at local.
    std::string_view localValueAt(const unsigned char* local, size_t count, size_t i) const noexcept {
        switch (widthShift()) {
        case 0:
            return valueOf<uint8_t>(local, count, i);
        case 1:
            return valueOf<uint16_t>(local, count, i);
        default:
            return valueOf<uint32_t>(local, count, i);
        }
    }
    std::string_view derivedValueAt(size_t i) const noexcept;

    // Lays out a row of values over header (plain when parent is null).
    template <typename Values>
    static TupleRef build(const HeaderRef& header, const Tuple* parent, const Values& values);

    uint32_t meta_;          // sits in the tail padding of RefCounted
    const Header* header_;   // one reference held
};

static_assert(sizeof(Tuple) == 16, "a row's fixed part is two words");

}  // namespace vornic
