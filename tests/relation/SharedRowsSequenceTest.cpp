// Long random sequences of changes over a family of stores that clone, move
// and drop one another, each store checked after every step against a plain
// list of its keys: chains of borrowing lists (a list borrowed from a list
// that borrows), lists made owning by an append after being thinned, and
// keepers outliving or not the stores that made them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "relation/OrderedDictionary.h"
#include "relation/RowFreer.h"

namespace vornic {
namespace {

using Keys = std::vector<std::string>;

Keys storeKeys(const OrderedDictionary& d) {
    Keys out;
    for (const TupleRef& r : d) out.emplace_back(r->ValueAt(0));
    return out;
}

struct Family {
    HeaderRef header = Header::Make({"k"});
    std::vector<TupleRef> made;  // every row handed to a store, to count them at the end
    std::vector<OrderedDictionary> stores;
    std::vector<Keys> models;

    TupleRef row(const std::string& v) {
        made.push_back(Tuple::Make(header, {std::string_view(v)}));
        return made.back();
    }
    TupleRef probe(const std::string& v) const { return Tuple::Make(header, {std::string_view(v)}); }
};

// What sorting keys descending gives a store of its own.
Keys orderedAlone(Family& f, const Keys& keys) {
    OrderedDictionary d;
    for (const std::string& k : keys) d.SetValue(f.probe(k));
    d.OrderPairs = {"k Z"};
    d.Order();
    return storeKeys(d);
}

void runSequence(unsigned seed, int steps, int universe) {
    std::mt19937 gen(seed);
    auto pick = [&gen](int low, int high) { return std::uniform_int_distribution<int>(low, high)(gen); };
    Family f;
    f.stores.emplace_back();
    f.models.emplace_back();
    for (int step = 0; step < steps; ++step) {
        const size_t s = static_cast<size_t>(pick(0, static_cast<int>(f.stores.size()) - 1));
        OrderedDictionary& d = f.stores[s];
        Keys& m = f.models[s];
        const std::string key = "v" + std::to_string(pick(0, universe - 1));
        const int op = pick(0, 14);
        // The model's keys as a set, made at the first put of the step:
        // made at every step it cost more than the stores' work.
        std::unordered_set<std::string> present;
        bool presentMade = false;
        // Adds k to the model unless held: a new row goes to the end.
        auto put = [&](const std::string& k) {
            if (!presentMade) {
                present.insert(m.begin(), m.end());
                presentMade = true;
            }
            if (present.insert(k).second) m.push_back(k);
        };
        std::string what;
        switch (op) {
            case 0:
            case 1: {  // a few rows in
                const int n = pick(1, universe / 4 + 1);
                for (int i = 0; i < n; ++i) {
                    const std::string k = "v" + std::to_string(pick(0, universe - 1));
                    d.SetValue(f.row(k));
                    put(k);
                }
                what = "SetValue";
                break;
            }
            case 2: {
                what = "AppendDistinct";
                if (std::find(m.begin(), m.end(), key) != m.end()) break;
                d.AppendDistinct(f.row(key));
                m.push_back(key);
                break;
            }
            case 3: {
                what = "SetValues";
                std::vector<TupleRef> batch;
                for (int i = 0; i < 5; ++i) {
                    const std::string k = "v" + std::to_string(pick(0, universe - 1));
                    batch.push_back(f.row(k));
                    put(k);
                }
                d.SetValues(batch);
                break;
            }
            case 4: {
                what = "Remove by position";
                if (m.empty()) break;
                const int p = pick(0, static_cast<int>(m.size()) - 1);
                d.Remove(int64_t{p});
                m.erase(m.begin() + p);
                break;
            }
            case 5: {
                what = "Discard";
                const auto at = std::find(m.begin(), m.end(), key);
                EXPECT_EQ(d.Discard(*f.probe(key)), at != m.end());
                if (at != m.end()) m.erase(at);
                break;
            }
            case 6: {
                what = "RemoveFlagged";
                std::vector<bool> drop(m.size());
                const int rate = pick(0, 4);
                Keys kept;
                for (size_t i = 0; i < m.size(); ++i) {
                    drop[i] = rate != 0 && pick(0, rate) == 0;
                    if (!drop[i]) kept.push_back(m[i]);
                }
                d.RemoveFlagged(drop);
                m = kept;
                break;
            }
            case 7: {
                what = "KeepRun";
                const int first = pick(0, static_cast<int>(m.size()));
                const int end = pick(first, static_cast<int>(m.size()));
                d.KeepRun(first, end);
                m = Keys(m.begin() + first, m.begin() + end);
                break;
            }
            case 8: {
                what = "Order";
                d.OrderPairs = {"k Z"};
                d.Order();
                if (m.size() >= 2) m = orderedAlone(f, m);
                break;
            }
            case 9:
            case 10: {
                what = "Clone";
                if (f.stores.size() >= 6) break;
                OrderedDictionary copy = d.Clone();
                const Keys model = m;
                f.stores.push_back(std::move(copy));
                f.models.push_back(model);
                break;
            }
            case 11: {
                what = "drop a store";
                if (f.stores.size() == 1) break;
                f.stores.erase(f.stores.begin() + static_cast<std::ptrdiff_t>(s));
                f.models.erase(f.models.begin() + static_cast<std::ptrdiff_t>(s));
                break;
            }
            case 12: {
                what = "move a store over another";
                const size_t t = static_cast<size_t>(pick(0, static_cast<int>(f.stores.size()) - 1));
                if (t == s) break;
                f.stores[t] = std::move(f.stores[s]);
                f.models[t] = f.models[s];
                f.models[s].clear();
                break;
            }
            case 14: {
                // A batch large enough to be filed in the index's order,
                // with rows repeated in it and rows already stored; a
                // positional read first may build the counting tree.
                what = "SetValues of a large batch";
                if (pick(0, 4) != 0) break;
                if (!m.empty() && pick(0, 1) == 0) (void)d.Value(static_cast<int64_t>(m.size()) - 1);
                std::vector<TupleRef> batch;
                const int n = pick(4096, 6000);
                for (int i = 0; i < n; ++i) {
                    const std::string k = "b" + std::to_string(pick(0, 5000));
                    const bool stored = !m.empty() && pick(0, 7) == 0;
                    const std::string& chosen = stored ? m[static_cast<size_t>(pick(0, static_cast<int>(m.size()) - 1))] : k;
                    batch.push_back(f.row(chosen));
                    put(chosen);
                }
                d.SetValues(batch);
                break;
            }
            case 13: {
                what = "RemoveAll";
                if (pick(0, 3) != 0) break;
                d.RemoveAll();
                m.clear();
                break;
            }
        }
        for (size_t i = 0; i < f.stores.size(); ++i) {
            const OrderedDictionary& e = f.stores[i];
            const Keys& model = f.models[i];
            ASSERT_EQ(e.Count(), static_cast<int64_t>(model.size()))
                << "seed " << seed << " step " << step << " (" << what << ") store " << i;
            // The walk against the model, the keys listed only on a
            // mismatch: listed at every step they cost more than the
            // stores' work.
            size_t walked = 0;
            bool same = true;
            for (const TupleRef& r : e) {
                same = same && walked < model.size() && r->ValueAt(0) == model[walked];
                ++walked;
            }
            if (!same || walked != model.size()) {
                ASSERT_EQ(storeKeys(e), model) << "seed " << seed << " step " << step << " (" << what << ") store " << i;
            }
            for (size_t p = 0; p < model.size(); p += 1 + model.size() / 7) {
                ASSERT_EQ(e.Value(static_cast<int64_t>(p))->ValueAt(0), model[p]) << "seed " << seed << " step " << step;
                const Tuple* found = e.Lookup(*f.probe(model[p]));
                ASSERT_NE(found, nullptr) << "seed " << seed << " step " << step << " " << model[p];
                ASSERT_EQ(found->ValueAt(0), model[p]);
            }
        }
    }
    f.stores.clear();
    RowFreer::Drain();
    int miscounted = 0;
    for (const TupleRef& r : f.made) miscounted += r->useCount() != 1 ? 1 : 0;
    EXPECT_EQ(miscounted, 0) << "seed " << seed;
}

// Seeds 1 to 40, ten to a test: all forty in one test were long under the
// sanitizers.
class SharedRowsSequenceSeeds : public ::testing::TestWithParam<unsigned> {};

TEST_P(SharedRowsSequenceSeeds, ClonesThinnedMovedAndDroppedInAnyOrderKeepTheirRows) {
    for (unsigned seed = GetParam(); seed < GetParam() + 10; ++seed) runSequence(seed, 400, 60);
}

INSTANTIATE_TEST_SUITE_P(TenEach, SharedRowsSequenceSeeds, ::testing::Values(1u, 11u, 21u, 31u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "from" + std::to_string(info.param) + "to" + std::to_string(info.param + 9);
                         });

TEST(SharedRowsSequence, LargeListsGoingToTheFreer) {
    // Stores past the freer's hand-off size.
    for (unsigned seed = 100; seed <= 102; ++seed) runSequence(seed, 60, 60000);
}

}  // namespace
}  // namespace vornic
