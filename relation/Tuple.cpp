// Building rows in one allocation, their identity hash and comparison.
#include "Tuple.h"

#include <cstring>
#include <new>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "TuplePool.h"
#include "expression/Errors.h"

namespace vornic {

namespace {

// Folds one value into the row hash: XXH3 of the value's bytes seeded with
// the hash so far. XXH3 covers the length, so value boundaries count; for
// the short values of typical rows it is a few multiplications.
inline uint64_t mix(uint64_t h, std::string_view v) { return XXH3_64bits_withSeed(v.data(), v.size(), h); }

}  // namespace

template <typename Values>
TupleRef Tuple::build(const HeaderRef& header, const Values& values) {
    const size_t arity = header->size();
    if (values.size() != arity) {
        throw InvalidArgumentError("Row of " + std::to_string(values.size()) + " values for " +
                                   std::to_string(arity) + " columns");
    }
    size_t bytes = 0;
    for (const auto& v : values) bytes += std::string_view(v).size();
    if (bytes > UINT32_MAX) throw InvalidArgumentError("Row larger than 4 GB");

    const size_t size = sizeof(Tuple) + arity * sizeof(uint32_t) + bytes;
    void* mem = TuplePool::allocate(size);
    auto* t = new (mem) Tuple(header.get(), static_cast<uint32_t>(arity));
    header->retain();
    uint32_t* e = t->ends();
    char* out = reinterpret_cast<char*>(e + arity);
    uint32_t end = 0;
    size_t i = 0;
    for (const auto& v : values) {
        const std::string_view s(v);
        if (!s.empty()) std::memcpy(out + end, s.data(), s.size());
        end += static_cast<uint32_t>(s.size());
        e[i++] = end;
    }
    return TupleRef(t);
}

uint64_t Tuple::computeHash() const noexcept {
    uint64_t h = 0x243f6a8885a308d3ULL ^ arity_;
    for (uint32_t pos : header_->nameOrder()) h = mix(h, ValueAt(pos));
    if (h == 0) h = 1;  // 0 means "not yet"
    hash_.store(h, std::memory_order_relaxed);
    return h;
}

TupleRef Tuple::Make(const HeaderRef& header, std::span<const std::string_view> values) {
    return build(header, values);
}

TupleRef Tuple::Make(const HeaderRef& header, std::span<const std::string> values) {
    return build(header, values);
}

TupleRef Tuple::Make(const HeaderRef& header, std::initializer_list<std::string_view> values) {
    return build(header, values);
}

TupleRef Tuple::FromFields(const TextDict& fields) {
    std::vector<std::string> names;
    std::vector<std::string_view> values;
    names.reserve(fields.size());
    values.reserve(fields.size());
    for (const auto& [name, value] : fields) {
        names.push_back(name);
        values.push_back(value);
    }
    return build(Header::Make(std::move(names)), values);
}

void Tuple::destroy(const Tuple* t) noexcept {
    const Header* h = t->header_;
    const size_t size = sizeof(Tuple) + t->arity_ * sizeof(uint32_t) + t->byteCount();
    t->~Tuple();
    TuplePool::release(const_cast<Tuple*>(t), size);
    if (h->releaseLast()) Header::destroy(h);
}

std::string_view Tuple::Value(std::string_view name) const {
    const size_t i = header_->indexOf(name);
    return i == Header::npos ? std::string_view() : ValueAt(i);
}

TextDict Tuple::Fields() const {
    TextDict d;
    for (size_t i = 0; i < arity_; ++i) d.set((*header_)[i], std::string(ValueAt(i)));
    return d;
}

bool Tuple::SameRow(const Tuple& a, const Tuple& b) {
    if (&a == &b) return true;
    if (a.arity_ != b.arity_ || a.Hash() != b.Hash()) return false;
    if (a.header_->SameLayout(*b.header_)) {
        // The same layout: equal end offsets and equal bytes mean equal values.
        return std::memcmp(a.ends(), b.ends(), a.arity_ * sizeof(uint32_t)) == 0 &&
               std::memcmp(a.chars(), b.chars(), a.byteCount()) == 0;
    }
    if (!a.header_->SameNames(*b.header_)) return false;
    for (size_t i = 0; i < a.arity_; ++i) {
        if (a.ValueAt(i) != b.ValueAt(b.header_->indexOf((*a.header_)[i]))) return false;
    }
    return true;
}

}  // namespace vornic
