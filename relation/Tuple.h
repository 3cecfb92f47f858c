// One row of a relation: a text value per column of its header, immutable
// once built and shared between relations. The values live packed in the
// same allocation as the row (end offsets, then the bytes), so a row costs
// one allocation: a 12-byte fixed part (count, arity and layout bits, and
// the header's number, see Header::Number), one end offset per column (1,
// 2 or 4 bytes each, the smallest that holds the row's byte count) and its
// text.
//
// A derived row takes its first columns from a parent row, which it holds
// by reference, and stores only the values of the columns after them: an
// extended or widened row then costs its new values instead of a copy of
// the whole row. A joined row may also read its last columns from a
// partner row (the other relation's row it matched), through the column
// positions its header keeps. Chains are kept short (a row never sits more
// than kMaxDepth rows above a plain row), so reading a value stays a few
// steps. A derived row answers every question exactly as the plain row with
// the same names and values would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // The same, with the row's Hash() worked out as its values are laid out
    // (cheaper than asking the row afterwards), for rows about to be filed.
    static TupleRef Make(const HeaderRef& header, std::span<const std::string_view> values, uint64_t& hash);
    static TupleRef Make(const HeaderRef& header, std::span<const std::string> values);
    static TupleRef Make(const HeaderRef& header, std::initializer_list<std::string_view> values);
    // A row over header whose first columns are parent's, in the order of
    // parent's header, followed by the values given. header must list the
    // names of parent's header first, in the same order (the caller builds
    // it so; checked in debug builds); a count that does not add up raises
    // InvalidArgumentError. The row holds parent, or parent's own parents
    // and a copy of some values when the chain would grow too long.
    static TupleRef Widen(const HeaderRef& header, const TupleRef& parent, std::span<const std::string_view> values);
    // Widen by one value (an extend's row), laid out without the general
    // loops where the parent's chain has room and the value is short: the
    // same row as Widen makes.
    static TupleRef WidenByOne(const HeaderRef& header, const TupleRef& parent, std::string_view value);
    // A row over a header made by Header::MakeJoined: parent's columns,
    // then partner's columns at the header's partner positions. parent's
    // header must be the first columns of header (as for Widen) and partner
    // must be over the header's partner header (else InvalidArgumentError).
    static TupleRef Join(const HeaderRef& header, const TupleRef& parent, const Tuple& partner);
    // Join for a caller that counts the new row's references to header and
    // partner itself, in bulk, before any row so made can be released (the
    // hash join: a count per matched row would write into a row of the
    // other relation, anywhere in memory, per joined row). partner is not
    // read: it must be over header's partner header, and parent and partner
    // (of depth partnerDepth) must sit less than kMaxDepth above a plain
    // row; parent must have a column.
    static TupleRef JoinPrecounted(const HeaderRef& header, const TupleRef& parent, const Tuple* partner,
                                   unsigned partnerDepth);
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
        return IsOver(h) ? ValueAt(i) : Value(h[i]);
    }
    bool HasKey(std::string_view name) const { return hdr()->contains(name); }
    // A new dictionary of the row's columns and values, in header order.
    TextDict Fields() const;
    // The identity hash: a function of the set of (name, value) pairs only.
    // Worked out on every call: most rows are never hashed, and those that
    // are (the rows filed in an index) are hashed about once, so keeping it
    // would cost every row 8 bytes for little.
    uint64_t Hash() const noexcept;
    // True when both rows have the same set of column names.
    bool SameFamily(const Tuple& other) const { return hdr()->SameNames(*other.hdr()); }

    // The row this one takes its first columns from (see Widen), or null
    // for a plain row.
    const Tuple* ParentRow() const noexcept { return Depth() != 0 ? parent() : nullptr; }

    // Asks the cache for the rows that reading this row's values visits
    // besides this one (its parent and partner), without waiting for them:
    // for loops that read many rows, a few rows ahead of the one they read.
    void PrefetchLinks() const noexcept {
        if (Depth() == 0) return;
        __builtin_prefetch(parent());
        if (hasPartner()) __builtin_prefetch(partner());
    }

    const Header& header() const noexcept { return *hdr(); }
    // Whether the row is over h itself (&header() == &h, without the
    // header's lookup).
    bool IsOver(const Header& h) const noexcept { return h.Number() == header_; }
    HeaderRef headerRef() const { return HeaderRef(hdr()); }

    // Row identity: the same set of column names and, name by name, equal
    // values. This is what keeps ("ab","c") and ("a","bc") two rows.
    static bool SameRow(const Tuple& a, const Tuple& b);

    // The longest chain of parents and partners below a row.
    static constexpr unsigned kMaxDepth = 3;
    // The longest chain of parents and partners from this row down to a
    // plain row (0 for a plain row); reading a value takes at most this
    // many steps. For tests and measurements.
    unsigned Depth() const noexcept { return meta_ >> kDepthShift; }

    static void destroy(const Tuple* t) noexcept { destroyInto(t, nullptr); }
    // Ends n counted refs to rows (holes, empty refs, allowed), as
    // std::destroy_n would, for dropping a whole list of rows: the rows
    // are asked for from the cache a few refs ahead, and the rows a row
    // about to be freed holds (its parent and partner) a few refs ahead of
    // that, so the misses of neighbouring rows overlap instead of coming
    // one after the other.
    static void DestroyRefs(TupleRef* refs, size_t n) noexcept;

private:
    // meta_ holds the arity (low bits), whether a partner is held, the
    // width of the end offsets as a shift (1 << shift bytes) and the depth
    // (high bits, so a plain row is told apart by one comparison).
    static constexpr unsigned kPartnerBit = 26;
    static constexpr unsigned kWidthShift = 27;
    static constexpr unsigned kDepthShift = 29;
    static constexpr uint32_t kArityMask = (uint32_t{1} << kPartnerBit) - 1;
    static constexpr uint32_t kHasPartner = uint32_t{1} << kPartnerBit;
    static constexpr uint32_t kDepthUnit = uint32_t{1} << kDepthShift;

    // Made with its first reference counted (see Ref::Adopt).
    Tuple(const Header* header, uint32_t meta) noexcept : RefCounted(1), meta_(meta), header_(header->Number()) {}
    ~Tuple() = default;

    size_t arity() const noexcept { return meta_ & kArityMask; }
    unsigned widthShift() const noexcept { return (meta_ >> kWidthShift) & 3u; }

    // A derived row's parent sits right after the fixed part, then its
    // partner if it has one, then its own end offsets and bytes; a plain
    // row's end offsets come first. A derived row's columns are the
    // parent's, its own, then the partner's (the header's last ones).
    bool hasPartner() const noexcept { return (meta_ & kHasPartner) != 0; }
    const Tuple* parent() const noexcept { return link(0); }
    const Tuple* partner() const noexcept { return link(1); }
    size_t partnerCount() const noexcept { return hasPartner() ? hdr()->partnerColumns().size() : 0; }
    const unsigned char* local() const noexcept {
        const size_t links = Depth() == 0 ? 0 : hasPartner() ? 2 : 1;
        return reinterpret_cast<const unsigned char*>(this + 1) + links * sizeof(const Tuple*);
    }
    // The columns stored in this row itself (all of a plain row's).
    size_t localCount() const noexcept {
        return Depth() != 0 ? arity() - parent()->arity() - partnerCount() : arity();
    }
    size_t localBytes() const noexcept;
    size_t allocationSize() const noexcept;
    // What a list's drop defers (see Tuple.cpp).
    struct DropBatch;
    // destroy, deferring the release of memory and headers to batch when
    // there is one.
    static void destroyInto(const Tuple* t, DropBatch* batch) noexcept;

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
    // The sum of the hashes of the row's (name, value) pairs (see Hash).
    uint64_t pairSum() const noexcept;

    // Lays out a row of values over header (plain when parent is null;
    // partner only with a parent). hash, for a plain row only, receives
    // the row's Hash().
    template <typename Values>
    static TupleRef build(const HeaderRef& header, const Tuple* parent, const Values& values,
                          const Tuple* partner = nullptr, uint64_t* hash = nullptr);
    // The parent to hang a row on instead of parent when parent's chain is
    // as long as it may be (its plain row at the bottom), and the values
    // between the two, which the new row then stores itself.
    static const Tuple* shortParent(const Tuple* parent, std::vector<std::string_view>& between);

    const Header* hdr() const noexcept { return Header::ByNumber(header_); }
    // The links are read and written through memcpy: a row is only 4-byte
    // aligned (see TuplePool), so they may sit at an address that is not a
    // multiple of 8.
    const Tuple* link(size_t i) const noexcept {
        const Tuple* t;
        std::memcpy(&t, reinterpret_cast<const unsigned char*>(this + 1) + i * sizeof t, sizeof t);
        return t;
    }

    uint32_t meta_;    // sits in the tail padding of RefCounted
    // The header's number (a row holds one reference to the header): 4
    // bytes instead of a pointer's 8, 40 MB of a ten-million-row file.
    uint32_t header_;
};

static_assert(sizeof(Tuple) == 12, "a row's fixed part is three 4-byte words");
static_assert(alignof(Tuple) == 4, "rows are laid out at any multiple of four bytes");

}  // namespace vornic
