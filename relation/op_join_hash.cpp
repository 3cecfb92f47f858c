// Relation.JoinHash: the joins that match rows by equal values in the
// columns both headers share ("natural", "left", "leftsemi", "leftanti").
// The other relation's rows are filed once into buckets by those values;
// this relation's rows then probe the buckets in order, pipelined: the
// slot, bucket and match of rows further on are fetched while a row is
// joined, so the probes' cache misses overlap instead of following one
// another. A bucket is a run of row pointers, so a probe costs its matches
// and nothing more, however many rows share a key. A widening join followed
// by a grouped projection (JoinProjected) feeds the rows it would make to
// the projection instead: they are never made, and the few values a
// dimension's rows share are read from small stand-ins that stay in cache.
#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>

#include "GroupTable.h"
#include "GroupedProjection.h"
#include "JoinBuckets.h"
#include "RowLoop.h"
#include "ScratchArray.h"
#include "base/RunControl.h"
#include "expression/ScriptLine.h"
#include "join_internal.h"
#include "project_internal.h"

namespace vornic {

namespace join_internal {

namespace {

enum class Kind { Natural, Left, LeftSemi, LeftAnti };

Kind kindOf(std::string_view kind) {
    if (kind == "natural") return Kind::Natural;
    if (kind == "left") return Kind::Left;
    if (kind == "leftsemi") return Kind::LeftSemi;
    if (kind == "leftanti") return Kind::LeftAnti;
    throw RelationError("Join Hash invalid expression", 671);
}

// A matched row of the other relation must hold every column of its
// relation's header, since the output takes them all from it. Rows carry
// their header's names unless built by hand; the test costs a comparison
// of header numbers for rows over the relation's own header.
[[gnu::noinline]] void requireFieldsByName(const Tuple& row, const Header& h, const Header*& lastGood) {
    for (const std::string& name : h) {
        if (!row.HasKey(name)) throw RelationError("Join missing field " + name, 671);
    }
    lastGood = &row.header();
}

inline void requireFields(const Tuple& row, const Header& h, const Header*& lastGood) {
    if (row.IsOver(h) || (lastGood != nullptr && row.IsOver(*lastGood))) [[likely]] return;
    requireFieldsByName(row, h, lastGood);
}

// What a hash join of other into self makes before any row: the columns
// the headers share, the output header and display settings. Raises "Invalid
// name" (102) for a column of other's that cannot join this header.
struct Prepared {
    Columns cols;
    Kind kind = Kind::Natural;
    // Whether output rows gain the other relation's own columns.
    bool widens = false;
};

Prepared prepare(const Relation& self, const Relation& other, std::string_view kind, Outcome& out) {
    const Header& mine = *self.header;
    const Header& theirs = *other.header;
    Prepared p{columnsOf(mine, theirs)};
    const Columns& cols = p.cols;
    takeDisplaySettings(self, other, cols, out);
    // Without a shared column nothing can match: the result has no columns
    // and no rows, whatever the kind (never a cross product).
    if (cols.common.empty()) {
        out.header = Header::Empty();
        return p;
    }
    const Kind k = p.kind = kindOf(kind);
    p.widens = (k == Kind::Natural || k == Kind::Left) && !cols.otherOnly.empty();
    if (p.widens) {
        std::vector<std::string> names = mine.names();
        std::vector<uint32_t> partnerColumns;
        for (size_t c : cols.otherOnly) {
            requireValidName(self, theirs[c]);
            names.push_back(theirs[c]);
            partnerColumns.push_back(static_cast<uint32_t>(c));
            yieldPoint();
        }
        // Output rows read the other-only columns from the matched row.
        out.header = Header::MakeJoined(std::move(names), other.header, std::move(partnerColumns));
    } else {
        out.header = self.header;
    }
    return p;
}

// Calls onRow(row, matches) for each row of self in store order, with the
// rows of other (filed in buckets by their values in the common columns,
// common being those columns' positions in self's header) that match it.
// With kReadsMatches, a held key's row is fetched before its turn too, for
// a caller that reads its values.
template <bool kReadsMatches, class OnRow>
void probeInOrder(const Relation& self, const JoinBuckets& buckets, const std::vector<size_t>& common,
                  RelationNotifier* notifier, OnRow&& onRow) {
    // A probe is a chain of dependent fetches: the row (and the rows it
    // reads its values through), its slot, its bucket or match, and the
    // match's row. So the rows are probed in a pipeline: while row i is
    // joined, the rows kDistance, 2, 3, 4 and 5 kDistance further on have
    // their match, slot, key and links fetched, each fetch given the time
    // of kDistance rows to arrive. The rows are joined one by one in store
    // order, with the progress rule and a yield after each row as in
    // relation_internal::forEachRow.
    constexpr size_t kDistance = 8;
    constexpr size_t kStages = 5;
    constexpr size_t kRing = 64;  // a power of two above kStages kDistance
    static_assert(kRing > kStages * kDistance && (kRing & (kRing - 1)) == 0);
    struct Probe {
        const TupleRef* row;
        uint64_t hash;
        JoinBuckets::HeldKey held;
        size_t slot;
        JoinBuckets::Matches matches;
    };
    std::array<Probe, kRing> ring{};
    const Header& mine = *self.header;
    const size_t width = common.size();
    std::vector<std::string_view> keys(kRing * width);
    const auto keyOf = [&](size_t j) { return std::span<const std::string_view>(keys.data() + (j % kRing) * width, width); };
    // The step of the pipeline that row i reaches at turn j (row i enters
    // at turn i), or none when it is past every step or not yet in.
    const auto step = [](size_t j, size_t stage, size_t rows) -> std::optional<size_t> {
        if (j < stage * kDistance || j - stage * kDistance >= rows) return std::nullopt;
        return j - stage * kDistance;
    };
    const RowProgress progress(notifier, self.Cardinality());
    const auto rows = static_cast<size_t>(self.Cardinality());
    auto it = self.tuples.begin();
    for (size_t j = 0; j < rows + kStages * kDistance; ++j) {
        if (j < rows) {
            Probe& p = ring[j % kRing];
            p.row = &*it;
            ++it;
            __builtin_prefetch(p.row->get());
        }
        if (const auto i = step(j, 1, rows)) (*ring[*i % kRing].row)->PrefetchLinks();
        if (const auto i = step(j, 2, rows)) {
            Probe& p = ring[*i % kRing];
            const Tuple& row = **p.row;
            std::string_view* key = keys.data() + (*i % kRing) * width;
            for (size_t c = 0; c < width; ++c) key[c] = row.ValueIn(mine, common[c]);
            p.hash = JoinBuckets::hashOf(keyOf(*i));
            p.held = JoinBuckets::heldKeyOf(keyOf(*i));
            buckets.prefetchSlot(p.hash);
        }
        if (const auto i = step(j, 3, rows)) {
            Probe& p = ring[*i % kRing];
            p.slot = buckets.candidate(p.hash, p.held);
        }
        if (const auto i = step(j, 4, rows)) {
            Probe& p = ring[*i % kRing];
            p.matches = buckets.confirm(p.slot, p.hash, p.held, keyOf(*i));
            // A key's one row was read to confirm it, unless its key is
            // held in its slot; a bucket's first row is fetched now, and a
            // held key's row when the caller reads it.
            if (p.matches.inBucket() || (kReadsMatches && p.matches.counting() != JoinBuckets::kNoSlot)) {
                __builtin_prefetch(p.matches[0]);
                __builtin_prefetch(reinterpret_cast<const char*>(p.matches[0]) + 63);
            }
        }
        if (const auto i = step(j, kStages, rows)) {
            const Probe& p = ring[*i % kRing];
            progress.Before(static_cast<int64_t>(*i), static_cast<int64_t>(*i));
            onRow(*p.row, p.matches);
            yieldPoint();
        }
    }
}

}  // namespace

Outcome hashJoin(const Relation& self, const Relation& other, std::string_view kind, RelationNotifier* notifier) {
    const Header& mine = *self.header;
    const Header& theirs = *other.header;
    Outcome out;
    const Prepared prepared = prepare(self, other, kind, out);
    if (prepared.cols.common.empty()) return out;
    const Kind k = prepared.kind;
    const Columns& cols = prepared.cols;
    const bool widens = prepared.widens;

    JoinBuckets buckets(other.tuples, theirs, cols.commonOther);

    // No kind can repeat a row: each output row holds all of one distinct
    // row of this relation, and the rows joined to it differ in the columns
    // only the other relation has. So rows go in without the probe.
    relation_internal::RebuiltStore result(self.Cardinality(), relation_internal::NewRows::Distinct);
    const size_t arity = mine.size();
    std::vector<std::string_view> values(out.header->size());
    const Header* lastGood = nullptr;
    // Rows joined to a row whose key is held in its slot count their
    // references to it and to the output header here, added once the rows
    // are made; also when a stop or an error ends the join early, before
    // the rows made so far are dropped (this is declared after the store
    // that holds them, so it goes first).
    struct Precounted {
        JoinBuckets& buckets;
        const Header* header;
        size_t headerRefs = 0;  // also the references counted in the slots
        void add() noexcept {
            if (headerRefs == 0) return;  // nothing counted (since the last time)
            buckets.retainCounted();
            for (; headerRefs > UINT32_MAX; headerRefs -= UINT32_MAX) header->retain(UINT32_MAX);
            if (headerRefs != 0) header->retain(static_cast<uint32_t>(headerRefs));
            headerRefs = 0;
        }
        ~Precounted() { add(); }
    } precounted{buckets, out.header.get()};
    // Inlined into the probe loop: called apart, it cost more than the
    // work it saves in most rows.
    const auto joinRow = [&](const TupleRef& row, const JoinBuckets::Matches& matches) __attribute__((always_inline)) {
        switch (k) {
        case Kind::LeftSemi:
            if (!matches.empty()) result.add(row);
            break;
        case Kind::LeftAnti:
            if (matches.empty()) result.add(row);
            break;
        case Kind::Natural:
        case Kind::Left:
            if (!widens) {
                // Every column of the other header is one of this header's,
                // and a match holds the same values in them: the output row
                // is the row itself.
                // (A held key's row is over the other header.)
                if (matches.counting() == JoinBuckets::kNoSlot) {
                    for (const Tuple* m : matches) requireFields(*m, theirs, lastGood);
                }
                if (!matches.empty() || k == Kind::Left) result.add(row);
                break;
            }
            if (matches.empty() && k == Kind::Natural) break;
            // A row over this header is held by the output rows, which add
            // the other-only values; any other row is copied out.
            const bool derive = row->IsOver(mine);
            if (!derive) {
                for (size_t c = 0; c < arity; ++c) values[c] = row->ValueIn(mine, c);
            }
            const auto build = [&] {
                return derive ? Tuple::Widen(out.header, row, std::span(values).subspan(arity))
                              : Tuple::Make(out.header, values);
            };
            if (matches.empty()) {
                for (size_t c = arity; c < values.size(); ++c) values[c] = std::string_view();
                result.add(build());
                break;
            }
            // The common columns hold equal values on both sides, so only
            // the other-only columns are read from the match: a match over
            // the other header is held by the output row, any other match
            // has its values copied.
            if (derive && matches.counting() != JoinBuckets::kNoSlot && row->Depth() < Tuple::kMaxDepth) {
                // A held key's one row (over the other header, shallow
                // enough to be a partner) is linked without being read.
                // The store's room is made first: once made, the row must
                // reach the store, since dropping it would give back
                // references to the header and the held row that were not
                // added yet. (Added when the store failed to take it, they
                // would come too late: the row, handed down by value, is
                // dropped as the failure leaves the store's calls.)
                result.makeRoom();
                const size_t s = matches.counting();
                TupleRef joined = Tuple::JoinPrecounted(out.header, row, matches[0], buckets.depthAt(s));
                buckets.countReference(s);
                ++precounted.headerRefs;
                result.add(std::move(joined));
                yieldPoint();
                break;
            }
            for (const Tuple* m : matches) {
                const Tuple& o = *m;
                requireFields(o, theirs, lastGood);
                if (derive && o.IsOver(theirs)) {
                    result.add(Tuple::Join(out.header, row, o));
                } else {
                    for (size_t j = 0; j < cols.otherOnly.size(); ++j) values[arity + j] = o.ValueIn(theirs, cols.otherOnly[j]);
                    result.add(build());
                }
                yieldPoint();
            }
            break;
        }
    };

    probeInOrder<false>(self, buckets, cols.common, notifier, joinRow);
    precounted.add();
    out.tuples = result.take();
    return out;
}

namespace {

// The values a projection reads from the matches of a join, when the other
// relation holds few distinct combinations of them (a dimension's
// attributes, such as a customer's segment): each combination made once as
// a small row over header, and the number of each row of other's among
// them, in store order. A probe then reads its match's values from rows that
// stay in cache, where a large relation's own rows would each cost a cache
// miss.
struct MatchValues {
    HeaderRef header;
    std::vector<TupleRef> rows;
    relation_internal::ScratchArray<uint16_t> of;
    JoinBuckets::StandIns standIns() const { return {of.view(), rows}; }
};

// The match values of other's rows in its columns of theirs, or none when
// the table could not take them or they would not pay: a key of several
// columns or too long to be held in its slot, a row over another header,
// or more combinations than stay in cache (the pass ends at the first).
std::optional<MatchValues> matchValuesOf(const Relation& other, const Columns& cols, const std::vector<size_t>& columns) {
    const Header& theirs = *other.header;
    const auto rowCount = static_cast<size_t>(other.Cardinality());
    const size_t most = std::min<size_t>(rowCount / 4, size_t{UINT16_MAX} + 1);
    if (cols.commonOther.size() != 1 || most == 0) return std::nullopt;
    std::vector<std::string> names;
    for (size_t c : columns) names.push_back(theirs[c]);
    MatchValues out{Header::Make(std::move(names)), {}, {rowCount, relation_internal::ScratchArray<uint16_t>::Uncleared}};
    relation_internal::GroupTable combinations(columns.size());
    std::vector<std::string_view> values(columns.size());
    size_t i = 0;
    const size_t keyColumn = cols.commonOther[0];
    for (const TupleRef& row : other.tuples) {
        if (!row->IsOver(theirs) || row->ValueAt(keyColumn).size() > JoinBuckets::kInlineBytes) return std::nullopt;
        for (size_t c = 0; c < columns.size(); ++c) values[c] = row->ValueAt(columns[c]);
        const size_t g = combinations.groupOf(values.data());
        if (g == out.rows.size()) {
            if (g == most) return std::nullopt;
            out.rows.push_back(Tuple::Make(out.header, values));
        }
        out.of[i++] = static_cast<uint16_t>(g);
        yieldPoint();
    }
    return out;
}

// The widening natural or left join of other into self fed to projection
// (read against the joined header) instead of being made, and the
// projection made self: each output row's values in the projection's
// columns come straight from the row and its match, in the order the join
// would make the rows.
void joinIntoProjection(Relation& self, const Relation& other, const Prepared& prepared,
                        GroupedProjection& projection, RelationNotifier* notifier) {
    const Header& mine = *self.header;
    const Header& theirs = *other.header;
    const Columns& cols = prepared.cols;

    // Each read column is one of self's or one of other's own.
    const size_t arity = mine.size();
    const std::vector<size_t>& read = projection.readColumns();
    std::vector<size_t> fromRow;    // places among the read columns
    std::vector<size_t> fromMatch;
    std::vector<size_t> matchColumns;  // of fromMatch, in theirs
    for (size_t c = 0; c < read.size(); ++c) {
        if (read[c] < arity) {
            fromRow.push_back(c);
        } else {
            fromMatch.push_back(c);
            matchColumns.push_back(cols.otherOnly[read[c] - arity]);
        }
    }

    // The entries the other relation's load left for an index are given
    // back before the stand-ins are made, so that these take their memory.
    other.tuples.ForgetLoadEntries();
    std::optional<MatchValues> few = fromMatch.empty() ? std::nullopt : matchValuesOf(other, cols, matchColumns);
    const JoinBuckets::StandIns standIns = few ? few->standIns() : JoinBuckets::StandIns{};
    const JoinBuckets buckets(other.tuples, theirs, cols.commonOther, few ? &standIns : nullptr);
    // A match is then a stand-in over its own header, in which the values
    // lie in fromMatch's order; a matched row was checked as it was filed.
    const bool viaStandIns = buckets.holdsStandIns();
    const Header& matchHeader = viaStandIns ? *few->header : theirs;
    if (viaStandIns) std::iota(matchColumns.begin(), matchColumns.end(), size_t{0});

    std::vector<std::string_view> values(read.size());
    const Header* lastGood = nullptr;
    const bool left = prepared.kind == Kind::Left;
    const auto feed = [&](const TupleRef& row, const JoinBuckets::Matches& matches) {
        if (matches.empty() && !left) return;
        for (size_t c : fromRow) values[c] = row->ValueIn(mine, read[c]);
        if (matches.empty()) {
            for (size_t c : fromMatch) values[c] = std::string_view();
            projection.add(values.data());
            return;
        }
        for (const Tuple* m : matches) {
            if (!viaStandIns) requireFields(*m, theirs, lastGood);
            for (size_t j = 0; j < fromMatch.size(); ++j) values[fromMatch[j]] = m->ValueIn(matchHeader, matchColumns[j]);
            projection.add(values.data());
            if (matches.size() > 1) yieldPoint();
        }
    };
    // A held key's row is fetched ahead only when its values are read.
    if (fromMatch.empty()) probeInOrder<false>(self, buckets, cols.common, notifier, feed);
    else probeInOrder<true>(self, buckets, cols.common, notifier, feed);
    // The groups view their values where the rows fed them: in the
    // stand-ins too, which last until the result is made.
    projection.finish(self);
}

}  // namespace

}  // namespace join_internal

void Relation::JoinHash(const Relation& other, std::string_view kind) {
    join_internal::apply(*this, join_internal::hashJoin(*this, other, kind, Notifier.get()));
}

bool Relation::JoinProjected(const Relation& other, std::string_view kind, std::string_view projection) {
    using namespace join_internal;
    const std::string_view word = ScriptLine::statement(kind);
    if (word != "natural" && word != "left") return false;
    const std::optional<std::vector<std::string>> items = project_internal::listForm(projection);
    if (!items) return false;
    Outcome out;
    const Prepared prepared = prepare(*this, other, word, out);
    if (!prepared.widens) return false;
    // The joined relation as the projection would see it, without rows.
    Relation joined;
    joined.header = out.header;
    joined.formats = std::move(out.formats);
    joined.labels = std::move(out.labels);
    joined.globals = globals;
    joined.functions = functions;
    joined.aggregators = aggregators;
    std::optional<GroupedProjection> grouped;
    try {
        grouped.emplace(joined, *items);
    } catch (const ScriptError&) {
        // The projection fails on the joined relation: the caller joins,
        // and then projects apart to report it.
        return false;
    }
    // A script's own aggregate runs its code per row, which may fail or
    // print: it sees the joined relation made first.
    if (!grouped->runningTotalsOnly()) return false;
    joinIntoProjection(*this, other, prepared, *grouped, Notifier.get());
    return true;
}

}  // namespace vornic
