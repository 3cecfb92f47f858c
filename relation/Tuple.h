// One row of a relation: a text value per column of its header, immutable
// once built and shared between relations. The values live packed in the
// same allocation as the row (end offsets, then the bytes), so a row costs
// one allocation and about 24 bytes plus 4 per column beyond its text.
#pragma once

#include <atomic>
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
    // A row from a dictionary of column names and values, over a header of
    // its own in the dictionary's order.
    static TupleRef FromFields(const TextDict& fields);

    int64_t Arity() const noexcept { return arity_; }
    // The value of the named column; the empty text when the row lacks it.
    std::string_view Value(std::string_view name) const;
    // The value of the column at position i of the row's header.
    std::string_view ValueAt(size_t i) const noexcept {
        const uint32_t* e = ends();
        const uint32_t begin = i == 0 ? 0 : e[i - 1];
        return {chars() + begin, e[i] - begin};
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
    // Worked out on first use (most rows made by an operator are never
    // indexed nor compared) and kept; never 0 once known.
    uint64_t Hash() const noexcept {
        const uint64_t h = hash_.load(std::memory_order_relaxed);
        return h != 0 ? h : computeHash();
    }
    // True when both rows have the same set of column names.
    bool SameFamily(const Tuple& other) const { return header_->SameNames(*other.header_); }

    const Header& header() const noexcept { return *header_; }
    HeaderRef headerRef() const { return HeaderRef(header_); }

    // Row identity: the same set of column names and, name by name, equal
    // values. This is what keeps ("ab","c") and ("a","bc") two rows.
    static bool SameRow(const Tuple& a, const Tuple& b);

    static void destroy(const Tuple* t) noexcept;

private:
    Tuple(const Header* header, uint32_t arity) noexcept : arity_(arity), header_(header) {}
    ~Tuple() = default;

    const uint32_t* ends() const noexcept { return reinterpret_cast<const uint32_t*>(this + 1); }
    uint32_t* ends() noexcept { return reinterpret_cast<uint32_t*>(this + 1); }
    const char* chars() const noexcept { return reinterpret_cast<const char*>(ends() + arity_); }
    uint32_t byteCount() const noexcept { return arity_ == 0 ? 0 : ends()[arity_ - 1]; }

    template <typename Values>
    static TupleRef build(const HeaderRef& header, const Values& values);

    uint32_t arity_;         // sits in the tail padding of RefCounted
    const Header* header_;   // one reference held
    uint64_t computeHash() const noexcept;

    // 0 until worked out. Rows are shared and may be read from more than
    // one thread; racing first uses store the same value.
    mutable std::atomic<uint64_t> hash_{0};
};

static_assert(sizeof(Tuple) == 24, "a row's fixed part is three words");

}  // namespace vornic
