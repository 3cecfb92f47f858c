// The condition join: every pair of a row of this relation and a row of the
// other, kept unless a condition in the expression language gives "0". The
// condition sees the pair through one view: own-only and other-only columns
// by name, each common column c as c_1 (this side) and c_2 (other side).
// Kept rows hold this side's values in the common columns.
#include <unordered_map>

#include "base/RunControl.h"
#include "expression/XPEvaluator.h"
#include "join_internal.h"
#include "RowLoop.h"

namespace vornic {

namespace join_internal {

namespace {

// A pair of rows seen by name. The names are resolved once per join to a
// side and a column; values are copied on first use per row, as a view of
// one row does.
class PairView final : public NameSource {
public:
    PairView(const Header& mine, const Header& theirs) : headers_{&mine, &theirs} {}

    void addName(std::string name, int side, size_t column) {
        slots_.emplace(std::move(name), slotValues_.size());
        slotValues_.push_back({side, column, {}, 0});
    }
    void bind(int side, const Tuple* row) {
        rows_[side] = row;
        ++generation_[side];
    }

    const std::string* lookup(std::string_view name) const override {
        const auto it = slots_.find(name);
        if (it == slots_.end()) return nullptr;
        Slot& s = slotValues_[it->second];
        const Tuple& row = *rows_[s.side];
        const Header& h = *headers_[s.side];
        // A row built by hand may lack a column of its header; the name is
        // then not in the pair, as a copy of the row's fields would show.
        if (!row.IsOver(h) && !row.HasKey(h[s.column])) return nullptr;
        if (s.stamp != generation_[s.side]) {
            s.value.assign(row.ValueIn(h, s.column));
            s.stamp = generation_[s.side];
        }
        return &s.value;
    }

private:
    struct Slot {
        int side;
        size_t column;
        std::string value;
        uint64_t stamp;
    };
    const Header* headers_[2];
    const Tuple* rows_[2] = {nullptr, nullptr};
    uint64_t generation_[2] = {1, 1};
    std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> slots_;
    mutable std::vector<Slot> slotValues_;
};

// The names c_1 and c_2 must not be columns of either relation: the pair
// would hold two values under one name, and the kept row lose a column
// its header shows.
void refuseSuffixClashes(const Header& mine, const Header& theirs, const Columns& cols) {
    for (size_t c : cols.common) {
        for (const char* suffix : {"_1", "_2"}) {
            const std::string name = mine[c] + suffix;
            if (mine.contains(name) || theirs.contains(name)) {
                throw RelationError("Join column name clash " + name, 671);
            }
        }
        yieldPoint();
    }
}

// The progress rule of the pair loop: the pair counter and the share use
// the row counts less one, as the loop has always reported them.
class PairProgress {
public:
    PairProgress(RelationNotifier* notifier, int64_t n, int64_t m)
        : notifier_((n - 1) * (m - 1) > 4000 ? notifier : nullptr), m1_(m - 1), total_((n - 1) * (m - 1) + 1) {}

    void Before(int64_t j, int64_t k) const {
        if (notifier_ == nullptr || (j * m1_ + k) % 4000 != 0) return;
        notifier_->SetMessage(static_cast<int64_t>(100.0 * static_cast<double>(j * m1_) / static_cast<double>(total_)));
    }

private:
    RelationNotifier* notifier_;
    int64_t m1_;
    int64_t total_;
};

}  // namespace

Outcome conditionJoin(const Relation& self, const Relation& other, std::string_view condition) {
    const Header& mine = *self.header;
    const Header& theirs = *other.header;
    const Columns cols = columnsOf(mine, theirs);
    Outcome out;
    takeDisplaySettings(self, other, cols, out);
    refuseSuffixClashes(mine, theirs, cols);

    // The header: the common columns last to first, then the own-only, then
    // the other-only columns.
    std::vector<std::string> names;
    for (size_t j = cols.common.size(); j-- > 0;) names.push_back(mine[cols.common[j]]);
    for (size_t c : cols.ownOnly) {
        requireValidName(self, mine[c]);
        names.push_back(mine[c]);
        yieldPoint();
    }
    for (size_t c : cols.otherOnly) {
        requireValidName(self, theirs[c]);
        names.push_back(theirs[c]);
        yieldPoint();
    }
    out.header = Header::Make(std::move(names));

    XPEvaluator xp(self.functions.get());
    xp.compile(condition);

    PairView pair(mine, theirs);
    for (size_t c : cols.ownOnly) pair.addName(mine[c], 0, c);
    for (size_t j = 0; j < cols.common.size(); ++j) {
        pair.addName(mine[cols.common[j]] + "_1", 0, cols.common[j]);
        pair.addName(mine[cols.common[j]] + "_2", 1, cols.commonOther[j]);
    }
    for (size_t c : cols.otherOnly) pair.addName(theirs[c], 1, c);

    const std::vector<const Tuple*> left = relation_internal::rowList(self.tuples);
    const std::vector<const Tuple*> right = relation_internal::rowList(other.tuples);
    const auto n = static_cast<int64_t>(left.size());
    const auto m = static_cast<int64_t>(right.size());
    const PairProgress progress(self.Notifier.get(), n, m);
    relation_internal::RebuiltStore result(0);
    const size_t commons = cols.common.size();
    const size_t ownOnly = cols.ownOnly.size();
    std::vector<std::string_view> values(out.header->size());
    for (int64_t j = 0; j < n; ++j) {
        const Tuple& r = *left[static_cast<size_t>(j)];
        pair.bind(0, &r);
        for (size_t i = 0; i < commons; ++i) values[i] = r.ValueIn(mine, cols.common[commons - 1 - i]);
        for (size_t i = 0; i < ownOnly; ++i) values[commons + i] = r.ValueIn(mine, cols.ownOnly[i]);
        for (int64_t k = 0; k < m; ++k) {
            progress.Before(j, k);
            const Tuple& s = *right[static_cast<size_t>(k)];
            pair.bind(1, &s);
            // Every numeric zero and the empty text come back as "0"; any
            // other text, a word included, keeps the pair.
            if (xp.Evaluate(&pair, self.globals.get()) != "0") {
                for (size_t i = 0; i < cols.otherOnly.size(); ++i) {
                    values[commons + ownOnly + i] = s.ValueIn(theirs, cols.otherOnly[i]);
                }
                result.add(Tuple::Make(out.header, values));
            }
            yieldPoint();
        }
        yieldPoint();
    }
    out.tuples = result.take();
    return out;
}

}  // namespace join_internal

}  // namespace vornic
