// Building rows in one allocation (plain, derived from a parent, joined to
// a partner), reading values through them, the identity hash and comparison.
#include "Tuple.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "TuplePool.h"
#include "expression/Errors.h"

namespace vornic {

namespace {

constexpr uint64_t kPrime = 0x9E3779B185EBCA87ULL;

inline uint64_t load64(const char* p) noexcept {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t load32(const char* p) noexcept {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The hash of one (name, value) pair, the name given by its seed. A value
// of up to sixteen bytes, as most are, is read as two words that may
// overlap, its length folded in, and mixed with the seed by one 128-bit
// multiplication; a longer one is XXH3 seeded with the name. The words are
// folded in beside the product as well, so a product that happens to be
// zero still tells the values apart.
[[gnu::always_inline]] inline uint64_t pairHash(const Header::NameSeed& seed, std::string_view v) noexcept {
    const char* const p = v.data();
    const size_t n = v.size();
    if (n > 16) return XXH3_64bits_withSeed(p, n, seed.low);
    uint64_t a;
    uint64_t b;
    if (n >= 8) {
        a = load64(p);
        b = load64(p + n - 8);
    } else if (n >= 4) {
        a = load32(p);
        b = load32(p + n - 4);
    } else if (n != 0) {
        const auto byte = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
        a = byte(0) << 16 | byte(n >> 1) << 8 | byte(n - 1);
        b = 0;
    } else {
        a = 0;
        b = 0;
    }
    b ^= seed.high + n * kPrime;
    a ^= seed.low;
    return XXH3_mul128_fold64(a, b) ^ a ^ b;
}

// The pairs of a plain row summed, the offset width known.
template <typename End>
uint64_t sumLocal(const unsigned char* local, size_t count, const Header::NameSeed* seeds) noexcept {
    const End* e = reinterpret_cast<const End*>(local);
    const char* chars = reinterpret_cast<const char*>(e + count);
    uint64_t sum = 0;
    uint32_t begin = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += pairHash(seeds[i], {chars + begin, static_cast<size_t>(e[i] - begin)});
        begin = e[i];
    }
    return sum;
}

inline void store64(char* p, uint64_t v) noexcept { std::memcpy(p, &v, sizeof v); }
inline void store32(char* p, uint32_t v) noexcept { std::memcpy(p, &v, sizeof v); }

// Copies n bytes. Values are mostly short: up to sixteen bytes are moved as
// two words that may overlap, in place, where a call to memcpy with a size
// unknown until run time costs more than the copy.
inline void copyBytes(char* to, const char* from, size_t n) noexcept {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        const uint64_t head = load64(from);
        const uint64_t tail = load64(from + n - 8);
        store64(to, head);
        store64(to + n - 8, tail);
    } else if (n >= 4) {
        const auto head = static_cast<uint32_t>(load32(from));
        const auto tail = static_cast<uint32_t>(load32(from + n - 4));
        store32(to, head);
        store32(to + n - 4, tail);
    } else if (n != 0) {
        to[0] = from[0];
        to[n >> 1] = from[n >> 1];
        to[n - 1] = from[n - 1];
    }
}

// Writes the end offsets (as End) and the bytes of values at out. With
// seeds, also returns the sum of the pairs' hashes (see pairSum), worked out
// from the values while they are at hand instead of read back from the row.
template <typename End, bool Hashing, typename Values>
uint64_t pack(unsigned char* out, const Values& values, const Header::NameSeed* seeds) {
    End* e = reinterpret_cast<End*>(out);
    char* chars = reinterpret_cast<char*>(e + values.size());
    uint32_t end = 0;
    uint64_t sum = 0;
    for (const auto& v : values) {
        const std::string_view s(v);
        copyBytes(chars + end, s.data(), s.size());
        if constexpr (Hashing) sum += pairHash(*seeds++, s);
        end += static_cast<uint32_t>(s.size());
        *e++ = static_cast<End>(end);
    }
    return sum;
}

// pack with the end offsets 1 << shift bytes wide.
template <bool Hashing, typename Values>
uint64_t packWidth(unsigned shift, unsigned char* out, const Values& values, const Header::NameSeed* seeds) {
    switch (shift) {
    case 0:
        return pack<uint8_t, Hashing>(out, values, seeds);
    case 1:
        return pack<uint16_t, Hashing>(out, values, seeds);
    default:
        return pack<uint32_t, Hashing>(out, values, seeds);
    }
}

// The identity hash of a row of arity columns whose pairs sum to sum.
// Spread so that every bit of the sum reaches the upper half, which the
// index takes as the tag and the probe position.
inline uint64_t rowHash(uint64_t sum, size_t arity) noexcept {
    const uint64_t h = XXH3_avalanche(sum + arity * kPrime);
    return h != 0 ? h : 1;
}

[[noreturn]] void countError(size_t values, size_t columns) {
    throw InvalidArgumentError("Row of " + std::to_string(values) + " values for " + std::to_string(columns) +
                               " columns");
}

}  // namespace

template <typename Values>
TupleRef Tuple::build(const HeaderRef& header, const Tuple* parent, const Values& values, const Tuple* partner,
                      uint64_t* hash) {
    const size_t arity = header->size();
    if (arity > kArityMask) throw InvalidArgumentError("Row of too many columns");
    size_t bytes = 0;
    for (const auto& v : values) bytes += std::string_view(v).size();
    if (bytes > UINT32_MAX) throw InvalidArgumentError("Row larger than 4 GB");

    // The narrowest end offset that holds the last one, which is the byte count.
    const unsigned shift = bytes <= UINT8_MAX ? 0 : bytes <= UINT16_MAX ? 1 : 2;
    const uint32_t depth =
        parent == nullptr ? 0 : std::max(parent->Depth(), partner != nullptr ? partner->Depth() : 0u) + 1;
    const size_t links = (parent != nullptr ? 1 : 0) + (partner != nullptr ? 1 : 0);
    // The row's references to its header, parent and partner are counted
    // before it is written: an atomic increment waits for every store
    // before it, and the stores into a new row miss the cache.
    header->retain();
    if (parent != nullptr) parent->retain();
    if (partner != nullptr) partner->retain();
    void* mem = nullptr;
    try {
        mem = TuplePool::allocate(sizeof(Tuple) + links * sizeof(const Tuple*) + (values.size() << shift) + bytes);
    } catch (...) {
        HeaderRef::Adopt(header.get()).reset();
        TupleRef::Adopt(parent).reset();
        TupleRef::Adopt(partner).reset();
        throw;
    }
    const uint32_t meta = static_cast<uint32_t>(arity) | (partner != nullptr ? kHasPartner : 0) |
                          shift << kWidthShift | depth << kDepthShift;
    auto* t = new (mem) Tuple(header.get(), meta);
    auto* out = reinterpret_cast<unsigned char*>(t + 1);
    for (const Tuple* link : {parent, partner}) {
        if (link == nullptr) continue;
        std::memcpy(out, &link, sizeof link);
        out += sizeof link;
    }
    if (hash != nullptr) {
        assert(parent == nullptr && "a derived row's hash is not its own values' alone");
        *hash = rowHash(packWidth<true>(shift, out, values, header->nameSeeds().data()), arity);
    } else {
        packWidth<false>(shift, out, values, nullptr);
    }
    return TupleRef::Adopt(t);
}

TupleRef Tuple::Make(const HeaderRef& header, std::span<const std::string_view> values) {
    if (values.size() != header->size()) countError(values.size(), header->size());
    return build(header, nullptr, values);
}

TupleRef Tuple::Make(const HeaderRef& header, std::span<const std::string_view> values, uint64_t& hash) {
    if (values.size() != header->size()) countError(values.size(), header->size());
    return build(header, nullptr, values, nullptr, &hash);
}

TupleRef Tuple::Make(const HeaderRef& header, std::span<const std::string> values) {
    if (values.size() != header->size()) countError(values.size(), header->size());
    return build(header, nullptr, values);
}

TupleRef Tuple::Make(const HeaderRef& header, std::initializer_list<std::string_view> values) {
    if (values.size() != header->size()) countError(values.size(), header->size());
    return build(header, nullptr, values);
}

TupleRef Tuple::Widen(const HeaderRef& header, const TupleRef& parent, std::span<const std::string_view> values) {
    const size_t inherited = parent->arity();
    if (inherited + values.size() != header->size()) countError(inherited + values.size(), header->size());
    assert(header->StartsWith(*parent->hdr()) && "Widen over a header that does not begin with the parent's");
    // A parent without columns gives nothing to share.
    if (inherited == 0) return build(header, nullptr, values);
    if (parent->Depth() < kMaxDepth) return build(header, parent.get(), values);
    std::vector<std::string_view> own;
    const Tuple* base = shortParent(parent.get(), own);
    own.insert(own.end(), values.begin(), values.end());
    return build(header, base, own);
}

TupleRef Tuple::WidenByOne(const HeaderRef& header, const TupleRef& parent, std::string_view value) {
    const size_t inherited = parent->arity();
    const unsigned depth = parent->Depth();
    // What build lays out for a parent and one value of at most 255 bytes:
    // the link and a one-byte end offset before the bytes.
    if (inherited == 0 || depth >= kMaxDepth || value.size() > UINT8_MAX || inherited + 1 != header->size() ||
        inherited + 1 > kArityMask) [[unlikely]] {
        return Widen(header, parent, std::span(&value, 1));
    }
    assert(header->StartsWith(*parent->hdr()) && "Widen over a header that does not begin with the parent's");
    // Counted before the row is written, as build does.
    header->retain();
    parent->retain();
    void* mem = nullptr;
    try {
        mem = TuplePool::allocate(sizeof(Tuple) + sizeof(const Tuple*) + 1 + value.size());
    } catch (...) {
        HeaderRef::Adopt(header.get()).reset();
        TupleRef::Adopt(parent.get()).reset();
        throw;
    }
    auto* t = new (mem) Tuple(header.get(), static_cast<uint32_t>(inherited + 1) | (depth + 1) << kDepthShift);
    auto* out = reinterpret_cast<unsigned char*>(t + 1);
    const Tuple* const link = parent.get();
    std::memcpy(out, &link, sizeof link);
    out[sizeof link] = static_cast<unsigned char>(value.size());
    copyBytes(reinterpret_cast<char*>(out + sizeof link + 1), value.data(), value.size());
    return TupleRef::Adopt(t);
}

TupleRef Tuple::Join(const HeaderRef& header, const TupleRef& parent, const Tuple& partner) {
    if (header->partner() == nullptr || &partner.header() != header->partner()) {
        throw InvalidArgumentError("Joined row with a partner over another header");
    }
    const std::vector<uint32_t>& at = header->partnerColumns();
    const size_t inherited = parent->arity();
    if (inherited + at.size() != header->size()) countError(inherited + at.size(), header->size());
    assert(header->StartsWith(*parent->hdr()) && "Join over a header that does not begin with the parent's");
    if (inherited != 0 && parent->Depth() < kMaxDepth && partner.Depth() < kMaxDepth) {
        return build(header, parent.get(), std::span<const std::string_view>(), &partner);
    }
    // A chain as long as it may be on either side: shorten the parent's,
    // copy the partner's values.
    std::vector<std::string_view> own;
    const Tuple* base = inherited == 0 ? nullptr : shortParent(parent.get(), own);
    const bool keepPartner = base != nullptr && partner.Depth() < kMaxDepth;
    if (!keepPartner) {
        for (uint32_t c : at) own.push_back(partner.ValueAt(c));
    }
    return build(header, base, own, keepPartner ? &partner : nullptr);
}

TupleRef Tuple::JoinPrecounted(const HeaderRef& header, const TupleRef& parent, const Tuple* partner,
                               unsigned partnerDepth) {
    assert(header->partner() != nullptr && header->StartsWith(*parent->hdr()));
    assert(parent->arity() != 0 && parent->arity() + header->partnerColumns().size() == header->size());
    assert(parent->Depth() < kMaxDepth && partnerDepth < kMaxDepth && partner->Depth() == partnerDepth);
    if (header->size() > kArityMask) throw InvalidArgumentError("Row of too many columns");
    parent->retain();
    void* mem = nullptr;
    try {
        mem = TuplePool::allocate(sizeof(Tuple) + 2 * sizeof(const Tuple*));
    } catch (...) {
        TupleRef::Adopt(parent.get()).reset();
        throw;
    }
    const uint32_t depth = std::max(parent->Depth(), partnerDepth) + 1;
    const uint32_t meta = static_cast<uint32_t>(header->size()) | kHasPartner | depth << kDepthShift;
    auto* t = new (mem) Tuple(header.get(), meta);
    const Tuple* const links[2] = {parent.get(), partner};
    std::memcpy(reinterpret_cast<unsigned char*>(t + 1), links, sizeof links);
    return TupleRef::Adopt(t);
}

const Tuple* Tuple::shortParent(const Tuple* parent, std::vector<std::string_view>& between) {
    if (parent->Depth() < kMaxDepth) return parent;
    // The chain is as long as it may be: hang the row on the plain row at
    // its bottom and copy the values of the rows in between.
    const Tuple* root = parent;
    while (root->Depth() != 0) root = root->parent();
    for (size_t i = root->arity(); i < parent->arity(); ++i) between.push_back(parent->ValueAt(i));
    return root;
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
    return build(Header::Make(std::move(names)), nullptr, values);
}

std::string_view Tuple::derivedValueAt(size_t i) const noexcept {
    // Each step goes to a row of smaller depth, down to a plain row.
    const Tuple* t = this;
    while (t->Depth() != 0) {
        const Tuple* p = t->parent();
        const size_t inherited = p->arity();
        if (i < inherited) {
            t = p;
            continue;
        }
        i -= inherited;
        const size_t stored = t->arity() - inherited - t->partnerCount();
        if (i < stored) return t->localValueAt(t->local(), stored, i);
        const Tuple* q = t->partner();
        i = t->hdr()->partnerColumns()[i - stored];
        t = q;
    }
    return t->ValueAt(i);
}

size_t Tuple::localBytes() const noexcept {
    // The last end offset.
    const size_t count = localCount();
    if (count == 0) return 0;
    const unsigned char* e = local();
    switch (widthShift()) {
    case 0:
        return e[count - 1];
    case 1:
        return reinterpret_cast<const uint16_t*>(e)[count - 1];
    default:
        return reinterpret_cast<const uint32_t*>(e)[count - 1];
    }
}

size_t Tuple::allocationSize() const noexcept {
    return static_cast<size_t>(local() - reinterpret_cast<const unsigned char*>(this)) + (localCount() << widthShift()) +
           localBytes();
}

// A list's drop frees rows by the million, most of them over one or two
// headers (a joined row and the extended row below it): the freed memory
// goes back to the pool a batch at a time, and the references to the
// headers are gathered and ended together instead of with an atomic
// decrement per row. Ending a reference later is always safe: the
// header merely lives a little longer.
struct Tuple::DropBatch {
    static constexpr size_t kHeaders = 4;
    TuplePool::ReleaseBatch memory;
    const Header* headers[kHeaders] = {};
    uint32_t refs[kHeaders] = {};
    size_t evict = 0;

    DropBatch() noexcept = default;
    DropBatch(const DropBatch&) = delete;
    DropBatch& operator=(const DropBatch&) = delete;
    ~DropBatch() {
        for (size_t i = 0; i < kHeaders; ++i) endRefs(i);
    }

    void dropHeader(const Header* h) noexcept {
        for (size_t i = 0; i < kHeaders; ++i) {
            if (headers[i] == h) {
                // A header's count never passes UINT32_MAX, so neither do
                // the references gathered to it.
                ++refs[i];
                return;
            }
        }
        const size_t i = evict;
        evict = (evict + 1) % kHeaders;
        endRefs(i);
        headers[i] = h;
        refs[i] = 1;
    }

    void endRefs(size_t i) noexcept {
        if (refs[i] != 0 && headers[i]->releaseLast(refs[i])) Header::destroy(headers[i]);
        headers[i] = nullptr;
        refs[i] = 0;
    }
};

void Tuple::destroyInto(const Tuple* t, DropBatch* batch) noexcept {
    // A loop over the parents this row held last; a partner, of smaller
    // depth, is released by a call that goes at most kMaxDepth deep.
    while (t != nullptr) {
        const Header* h = t->hdr();
        const Tuple* parent = t->Depth() != 0 ? t->parent() : nullptr;
        const Tuple* partner = t->hasPartner() ? t->partner() : nullptr;
        // The size needs the parent's arity: its miss and the partner's
        // overlap.
        if (partner != nullptr) __builtin_prefetch(partner);
        const size_t size = t->allocationSize();
        // A parent freed next reads its own parent's arity in turn.
        if (parent != nullptr && parent->Depth() != 0 && parent->useCount() == 1) __builtin_prefetch(parent->parent());
        t->~Tuple();
        if (batch != nullptr) {
            batch->memory.add(const_cast<Tuple*>(t), size);
            batch->dropHeader(h);
        } else {
            TuplePool::release(const_cast<Tuple*>(t), size);
            if (h->releaseLast()) Header::destroy(h);
        }
        if (partner != nullptr && partner->releaseLast()) destroyInto(partner, batch);
        t = parent != nullptr && parent->releaseLast() ? parent : nullptr;
    }
}

void Tuple::DestroyRefs(TupleRef* refs, size_t n) noexcept {
    constexpr size_t kRowsAhead = 16;
    constexpr size_t kLinksAhead = 8;
    DropBatch batch;
    for (size_t i = 0; i < n; ++i) {
        if (i + kRowsAhead < n && refs[i + kRowsAhead]) __builtin_prefetch(refs[i + kRowsAhead].get());
        if (i + kLinksAhead < n) {
            // Only a row this drop frees has its links read; the others
            // merely lose a count. (A count read here may be stale: it
            // only decides a prefetch.)
            const Tuple* ahead = refs[i + kLinksAhead].get();
            if (ahead != nullptr && ahead->useCount() == 1) ahead->PrefetchLinks();
        }
        // The freed rows and their headers' references are let go a batch
        // at a time.
        const Tuple* t = refs[i].Detach();
        if (t != nullptr && t->releaseLast()) destroyInto(t, &batch);
        std::destroy_at(refs + i);
    }
}

uint64_t Tuple::pairSum() const noexcept {
    // The pairs may be summed in any grouping: a derived row's are its
    // parent's, its own and its partner's columns, each read where it is
    // stored instead of through a walk down the chain per value.
    const Header::NameSeed* seeds = hdr()->nameSeeds().data();
    const Tuple* const p = Depth() != 0 ? parent() : nullptr;
    const size_t inherited = p != nullptr ? p->arity() : 0;
    uint64_t sum = p != nullptr ? p->pairSum() : 0;
    const unsigned char* const at = local();
    const size_t stored = localCount();
    switch (widthShift()) {
    case 0:
        sum += sumLocal<uint8_t>(at, stored, seeds + inherited);
        break;
    case 1:
        sum += sumLocal<uint16_t>(at, stored, seeds + inherited);
        break;
    default:
        sum += sumLocal<uint32_t>(at, stored, seeds + inherited);
        break;
    }
    if (hasPartner()) {
        // The partner's values under this row's names for them: its last
        // columns.
        const Tuple* const q = partner();
        const std::vector<uint32_t>& columns = hdr()->partnerColumns();
        const Header::NameSeed* const partnerSeeds = seeds + arity() - columns.size();
        for (size_t j = 0; j < columns.size(); ++j) sum += pairHash(partnerSeeds[j], q->ValueAt(columns[j]));
    }
    return sum;
}

uint64_t Tuple::Hash() const noexcept {
    // A sum over the (name, value) pairs: the same for every column order,
    // and the pairs are hashed independently of each other, not one after
    // the other through a chain of multiplications.
    return rowHash(pairSum(), arity());
}

std::string_view Tuple::Value(std::string_view name) const {
    const size_t i = hdr()->indexOf(name);
    return i == Header::npos ? std::string_view() : ValueAt(i);
}

TextDict Tuple::Fields() const {
    TextDict d;
    for (size_t i = 0; i < arity(); ++i) d.set((*hdr())[i], std::string(ValueAt(i)));
    return d;
}

bool Tuple::SameRow(const Tuple& a, const Tuple& b) {
    if (&a == &b) return true;
    if (a.arity() != b.arity()) return false;
    const size_t n = a.arity();
    if (a.hdr()->SameLayout(*b.hdr())) {
        if (a.Depth() == 0 && b.Depth() == 0) {
            // Plain rows of one layout: the offset width follows from the
            // byte count, so equal values mean equal widths, equal byte
            // counts, equal end offsets and equal bytes.
            if (a.meta_ != b.meta_) return false;
            const size_t bytes = a.localBytes();
            if (bytes != b.localBytes()) return false;
            return std::memcmp(a.local(), b.local(), (n << a.widthShift()) + bytes) == 0;
        }
        for (size_t i = 0; i < n; ++i) {
            if (a.ValueAt(i) != b.ValueAt(i)) return false;
        }
        return true;
    }
    if (!a.hdr()->SameNames(*b.hdr())) return false;
    for (size_t i = 0; i < n; ++i) {
        if (a.ValueAt(i) != b.ValueAt(b.hdr()->indexOf((*a.hdr())[i]))) return false;
    }
    return true;
}

}  // namespace vornic
