// The hash join probes its rows in a pipeline: a row's links, key, slot,
// bucket and match are fetched while the rows before it are joined, 8 rows
// apart, so up to 40 rows are in flight. These cases check it against a nested loop
// over the same rows, for every kind the hash join serves, on inputs shaped
// to meet its edges: fewer rows than the pipeline holds, a key recurring
// while it is in flight, a run of rows of one hot key, keys that differ
// only where their values part ("1","11" against "11","1"), empty values,
// and more rows in a row than the pipeline holds without a match.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "RelationTestSupport.h"
#include "base/RunControl.h"
#include "relation/JoinBuckets.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Rows;
using testing::rowsOf;

// The rows a join of mine (a,k1,k2) with theirs (k1,k2,c) gives, by the
// definition: this relation's rows in order, each with its matches in the
// other relation's order.
Rows nestedLoop(const Rows& mine, const Rows& theirs, const std::string& kind) {
    Rows out;
    for (const auto& m : mine) {
        Rows matches;
        for (const auto& t : theirs) {
            if (m[1] == t[0] && m[2] == t[1]) matches.push_back({m[0], m[1], m[2], t[2]});
        }
        if (kind == "leftsemi" && !matches.empty()) out.push_back(m);
        if (kind == "leftanti" && matches.empty()) out.push_back(m);
        if (kind == "natural" || kind == "left") out.insert(out.end(), matches.begin(), matches.end());
        if (kind == "left" && matches.empty()) out.push_back({m[0], m[1], m[2], ""});
    }
    return out;
}

struct Shape {
    const char* what;
    Rows mine;    // a, k1, k2
    Rows theirs;  // k1, k2, c
};

std::vector<Shape> shapes() {
    std::vector<Shape> all;
    {
        // 50 rows cycling over 7 keys, 5 of which have 1 to 5 rows on the
        // other side: every key is in flight several times at once.
        Shape s{"keys recurring in flight", {}, {}};
        for (int i = 0; i < 50; ++i)
            s.mine.push_back(
                {std::string("r").append(std::to_string(i)), std::string("k").append(std::to_string(i % 7)), "x"});
        for (int k = 0; k < 5; ++k) {
            for (int j = 0; j <= k; ++j)
                s.theirs.push_back({std::string("k").append(std::to_string(k)), "x",
                                    std::string("c").append(std::to_string(k)) + std::to_string(j)});
        }
        all.push_back(std::move(s));
    }
    {
        // Every row with the same key, which has 40 matches.
        Shape s{"one hot key", {}, {}};
        for (int i = 0; i < 33; ++i) s.mine.push_back({std::string("r").append(std::to_string(i)), "hot", ""});
        for (int j = 0; j < 40; ++j) s.theirs.push_back({"hot", "", std::string("c").append(std::to_string(j))});
        s.theirs.push_back({"cold", "", "c"});
        all.push_back(std::move(s));
    }
    {
        // Keys whose joined bytes are alike: only the value boundaries
        // tell them apart, and an empty value is a value.
        Shape s{"value boundaries",
                {{"r0", "1", "11"}, {"r1", "11", "1"}, {"r2", "111", ""}, {"r3", "", "111"}, {"r4", "", ""},
                 {"r5", "1", "1"}},
                {{"11", "1", "b"}, {"1", "11", "a"}, {"", "111", "d"}, {"111", "", "c"}, {"", "", "e"}}};
        all.push_back(std::move(s));
    }
    {
        // 32 rows that match nothing, between rows that do.
        Shape s{"a long run without a match", {}, {{"k", "0", "hit"}}};
        s.mine.push_back({"first", "k", "0"});
        for (int i = 0; i < 32; ++i)
            s.mine.push_back(
                {std::string("r").append(std::to_string(i)), std::string("none").append(std::to_string(i)), "0"});
        s.mine.push_back({"last", "k", "0"});
        all.push_back(std::move(s));
    }
    {
        // More rows than the pipeline holds, a third of them matching a
        // key of one row, a third a key of three rows.
        Shape s{"longer than the pipeline", {}, {}};
        for (int i = 0; i < 100; ++i) {
            const std::string k = std::string(i % 3 == 0 ? "one" : i % 3 == 1 ? "three" : "none") + std::to_string(i % 11);
            s.mine.push_back({std::string("r").append(std::to_string(i)), k, "x"});
        }
        for (int k = 0; k < 11; ++k) {
            s.theirs.push_back({"one" + std::to_string(k), "x", "c" + std::to_string(k)});
            for (int j = 0; j < 3; ++j) s.theirs.push_back({"three" + std::to_string(k), "x", "t" + std::to_string(j)});
        }
        all.push_back(std::move(s));
    }
    {
        Shape s{"nothing on the other side", {{"r0", "k", "0"}, {"r1", "k", "1"}}, {}};
        all.push_back(std::move(s));
    }
    {
        Shape s{"one row", {{"r0", "k", "0"}}, {{"k", "0", "c"}}};
        all.push_back(std::move(s));
    }
    return all;
}

TEST(JoinPipeline, MatchesTheNestedLoopForEveryKind) {
    for (const Shape& shape : shapes()) {
        for (const std::string kind : {"natural", "left", "leftsemi", "leftanti"}) {
            Relation r = makeRelation("a,k1,k2", shape.mine);
            const Relation other = makeRelation("k1,k2,c", shape.theirs);
            r.Join(other, kind);
            EXPECT_EQ(rowsOf(r), nestedLoop(shape.mine, shape.theirs, kind)) << shape.what << ", " << kind;
        }
    }
}

// A widening join followed by a grouped projection is fed to the
// projection without making the joined rows: on every shape, with groups
// from either side and aggregates of either side's columns, it gives what
// the join and then the projection give, down to the row order.
TEST(JoinPipeline, ProjectedJoinGivesTheJoinThenTheProjection) {
    const char* const projections[] = {"c, a count, a sum", "k1, k2, c count, c avg", "a", "c sum, c count",
                                       "k1,c,k1 count"};
    for (const Shape& shape : shapes()) {
        for (const std::string kind : {"natural", "left"}) {
            for (const char* projection : projections) {
                Relation expected = makeRelation("a,k1,k2", shape.mine);
                const Relation other = makeRelation("k1,k2,c", shape.theirs);
                expected.Join(other, kind);
                expected.Project(projection);
                Relation r = makeRelation("a,k1,k2", shape.mine);
                ASSERT_TRUE(r.JoinProjected(other, kind, projection)) << shape.what << ", " << kind << ", " << projection;
                EXPECT_EQ(r.header->names(), expected.header->names()) << projection;
                EXPECT_EQ(rowsOf(r), rowsOf(expected)) << shape.what << ", " << kind << ", " << projection;
            }
        }
    }
}

// Rows of the other relation over a header of the same names in another
// order (a union keeps them so) are matched by name: a key of one such row
// is filed in the arena like a key of several rows, and both find it.
TEST(JoinPipeline, RowsOverAnotherHeaderMatchByName) {
    const Rows mine = {{"r0", "a", "1"}, {"r1", "b", "2"}, {"r2", "c", "3"}, {"r3", "d", "4"}};
    const Rows theirs = {{"a", "1", "x"}, {"c", "3", "y"}};
    const Rows permuted = {{"z", "4", "d"}, {"w", "3", "c"}};  // c, k2, k1
    for (const std::string kind : {"natural", "left", "leftsemi", "leftanti"}) {
        Relation r = makeRelation("a,k1,k2", mine);
        Relation other = makeRelation("k1,k2,c", theirs);
        other.Union(makeRelation("c,k2,k1", permuted));
        r.Join(other, kind);
        const Rows all = {{"a", "1", "x"}, {"c", "3", "y"}, {"d", "4", "z"}, {"c", "3", "w"}};
        EXPECT_EQ(rowsOf(r), nestedLoop(mine, all, kind)) << kind;
    }
    Relation other = makeRelation("k1,k2,c", theirs);
    other.Union(makeRelation("c,k2,k1", permuted));
    const join_internal::JoinBuckets buckets(other.tuples, *other.header, {0, 1});
    EXPECT_EQ(buckets.bucketCount(), 3u);
    EXPECT_EQ(buckets.arenaBucketCount(), 2u);  // ("c","3") of two rows, ("d","4") over the other header
}

// The bucket table on its own: a bucket per distinct key, the rows of a
// key in filing order, and nothing for a key whose bytes run on across a
// value boundary.
TEST(JoinPipeline, BucketsHoldEachKeysRowsInOrder) {
    const Relation other = makeRelation("k1,k2,c", {{"1", "11", "a"}, {"11", "1", "b"}, {"1", "11", "c"}, {"", "", "d"}});
    const join_internal::JoinBuckets buckets(other.tuples, *other.header, {0, 1});
    EXPECT_EQ(buckets.bucketCount(), 3u);

    const auto cOf = [&](std::initializer_list<std::string_view> key) {
        std::vector<std::string> cs;
        const std::vector<std::string_view> k(key);
        for (const Tuple* t : buckets.find(k)) cs.emplace_back(t->ValueAt(2));
        return cs;
    };
    EXPECT_EQ(cOf({"1", "11"}), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(cOf({"11", "1"}), (std::vector<std::string>{"b"}));
    EXPECT_EQ(cOf({"", ""}), (std::vector<std::string>{"d"}));
    EXPECT_TRUE(cOf({"111", ""}).empty());
    EXPECT_TRUE(cOf({"", "111"}).empty());
}

// A key is confirmed a word at a time, against its one row's value or
// against its bucket's bytes in the arena (a key filed twice): a key of
// any length up to past 16 bytes matches itself and nothing that differs
// in one byte, wherever that byte is.
TEST(JoinPipeline, KeysOfEveryLengthAreComparedInEveryByte) {
    // Up to 8 bytes, keys of one row are all held in their slots (filed in
    // one pass); longer keys or keys of two rows take the general filing.
    for (const size_t longest : {8u, 20u}) {
        for (const size_t copies : {1u, 2u}) {
            Rows rows;
            for (size_t n = 0; n <= longest; ++n) {
                std::string k;
                for (size_t i = 0; i < n; ++i) k += static_cast<char>('a' + i);
                for (size_t c = 0; c < copies; ++c) rows.push_back({k, std::to_string(n), std::to_string(c)});
            }
            const Relation other = makeRelation("k,n,copy", rows);
            const join_internal::JoinBuckets buckets(other.tuples, *other.header, {0});
            EXPECT_EQ(buckets.bucketCount(), longest + 1);
            EXPECT_EQ(buckets.arenaBucketCount(), copies == 1 ? 0u : longest + 1);
            EXPECT_EQ(buckets.heldKeyCount(), copies == 1 ? 9u : 0u);  // lengths 0 to 8 held in their slot
            for (const auto& row : rows) {
                const std::string& k = row[0];
                const std::vector<std::string_view> same = {k};
                const auto found = buckets.find(same);
                ASSERT_EQ(found.size(), copies) << k;
                EXPECT_EQ(found[0]->ValueAt(1), row[1]);
                for (size_t at = 0; at < k.size(); ++at) {
                    std::string changed = k;
                    changed[at] = 'Z';
                    const std::vector<std::string_view> key = {changed};
                    EXPECT_TRUE(buckets.find(key).empty()) << changed;
                }
            }
        }
    }
}

// A key met a second time after many keys of one row each: the one-pass
// filing of held keys gives way to the general one, which files both rows
// of that key in order and every other key as before.
TEST(JoinPipeline, AKeyRepeatedLateTakesTheGeneralFiling) {
    Rows rows;
    for (int i = 0; i < 200; ++i) rows.push_back({std::string("k").append(std::to_string(i)), std::to_string(i)});
    rows.push_back({"k150", "again"});
    const Relation other = makeRelation("k,n", rows);
    const join_internal::JoinBuckets buckets(other.tuples, *other.header, {0});
    EXPECT_EQ(buckets.bucketCount(), 200u);
    EXPECT_EQ(buckets.arenaBucketCount(), 1u);
    EXPECT_EQ(buckets.heldKeyCount(), 199u);
    for (int i = 0; i < 200; ++i) {
        const std::string k = std::string("k").append(std::to_string(i));
        const std::vector<std::string_view> key = {k};
        std::vector<std::string> ns;
        for (const Tuple* t : buckets.find(key)) ns.emplace_back(t->ValueAt(1));
        const std::vector<std::string> expected =
            i == 150 ? std::vector<std::string>{"150", "again"} : std::vector<std::string>{std::to_string(i)};
        EXPECT_EQ(ns, expected) << k;
    }
}

// A key of one value of up to eight bytes, with one row, is held in its
// slot: the probe matches it without reading the row, and the joined rows
// count their references to it (and to the output header) apart, adding
// them once the join is done. Keys alike but for a zero byte or their
// length stay apart; rows of any depth join as the definition says, those
// too deep to be linked without reading them through the usual path.
TEST(JoinPipeline, HeldKeysJoinLikeAnyOther) {
    // With or without a key too long to be held (which takes the general
    // filing for all keys).
    for (const bool withLong : {false, true}) {
        std::vector<std::string> keys = {"", "a", std::string("a\0", 2), std::string("\0a", 2), "ab", "abc",
                                         "abcdefg", "abcdefgh", "bcdefgh", "zz"};
        if (withLong) keys.insert(keys.begin() + 3, "abcdefgh1");
        Rows theirs;
        for (size_t i = 0; i + 1 < keys.size(); ++i) theirs.push_back({keys[i], std::string("c").append(std::to_string(i))});
        Rows mine;
        for (size_t i = 0; i < 90; ++i) mine.push_back({std::string("r").append(std::to_string(i)), keys[i * 7 % keys.size()]});
        for (unsigned depth = 0; depth <= Tuple::kMaxDepth; ++depth) {
            for (const std::string kind : {"natural", "left"}) {
                Relation other = makeRelation("k,c", theirs);
                for (unsigned d = 0; d < depth; ++d) other.Extend(std::string("e").append(std::to_string(d)).append(" = 1"));
                Relation r = makeRelation("a,k", mine);
                for (unsigned d = 0; d < depth; ++d) r.Extend(std::string("f").append(std::to_string(d)).append(" = 2"));
                r.Join(other, kind);
                Rows expected;
                for (const auto& m : mine) {
                    std::vector<std::string> row = m;
                    row.insert(row.end(), depth, "2");
                    const auto match = std::find_if(theirs.begin(), theirs.end(), [&](const auto& t) { return t[0] == m[1]; });
                    if (match == theirs.end() && kind == "natural") continue;
                    row.push_back(match == theirs.end() ? "" : (*match)[1]);
                    row.insert(row.end(), depth, match == theirs.end() ? "" : "1");
                    expected.push_back(row);
                }
                EXPECT_EQ(rowsOf(r), expected) << "depth " << depth << ", " << kind << (withLong ? ", a long key" : "");
            }
        }
    }
}

// With stand-ins, a table whose every key is held in its slot points each
// key at its row's stand-in; a table that cannot hold every key (a key of
// two rows, a key too long) files the rows as usual and points at them.
TEST(JoinPipeline, HeldKeysPointAtStandInsOnlyWhenEveryKeyIsHeld) {
    const HeaderRef standInHeader = Header::Make({"s"});
    const std::vector<TupleRef> standIns = {Tuple::Make(standInHeader, {"even"}), Tuple::Make(standInHeader, {"odd"})};
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        bool held;
    };
    const Case cases[] = {
        {"unique short keys", {"k0", "k1", "k2", "k3", "k4", ""}, true},
        {"a key of two rows", {"k0", "k1", "k2", "k1", "k4", "k5"}, false},
        {"a key too long to hold", {"k0", "k1", "k2", "k3", "k4", "k5-longer"}, false},
    };
    for (const Case& c : cases) {
        Rows rows;
        std::vector<uint16_t> of;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            rows.push_back({c.keys[i], std::to_string(i)});
            of.push_back(static_cast<uint16_t>(i % 2));
        }
        const Relation other = makeRelation("k,n", rows);
        const join_internal::JoinBuckets::StandIns given{of, standIns};
        const join_internal::JoinBuckets buckets(other.tuples, *other.header, {0}, &given);
        EXPECT_EQ(buckets.holdsStandIns(), c.held) << c.what;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const std::vector<std::string_view> key = {c.keys[i]};
            const auto found = buckets.find(key);
            ASSERT_FALSE(found.empty()) << c.what << ", " << c.keys[i];
            if (c.held) {
                EXPECT_EQ(found.size(), 1u);
                EXPECT_EQ(found[0], standIns[i % 2].get()) << c.what << ", " << c.keys[i];
            } else {
                EXPECT_TRUE(found[0]->IsOver(*other.header)) << c.what << ", " << c.keys[i];
            }
        }
        const std::vector<std::string_view> missing = {"k9"};
        EXPECT_TRUE(buckets.find(missing).empty()) << c.what;
    }
}

// A join with a dimension whose few attribute values the projection reads
// takes them from one small row per combination: the result is what the
// join and then the projection give, for dimensions that do and do not
// allow it (too many combinations, a key of two rows, a key too long to
// hold, too few rows), keys without a match, and either kind.
TEST(JoinPipeline, ProjectedJoinReadsAFewDimensionValuesAsTheJoinWould) {
    const auto dimension = [](size_t count, const std::function<std::string(size_t)>& key) {
        Rows rows;
        for (size_t i = 0; i < count; ++i) {
            rows.push_back({key(i), i % 3 == 0 ? "retail" : i % 3 == 1 ? "online" : "", std::string("n").append(std::to_string(i)),
                            i % 2 == 0 ? "east" : "west"});
        }
        return rows;
    };
    const auto plainKey = [](size_t i) { return std::string("c").append(std::to_string(i)); };
    struct Case {
        const char* what;
        Rows theirs;  // k, seg, name, zone
    };
    std::vector<Case> cases = {
        {"a dimension of unique short keys", dimension(60, plainKey)},
        {"too few rows for stand-ins", dimension(3, plainKey)},
        {"a key of two rows", [&] {
             Rows d = dimension(60, plainKey);
             d.push_back({"c7", "online", "again", "east"});
             return d;
         }()},
        {"a key too long to hold", [&] {
             Rows d = dimension(60, plainKey);
             d[30][0] = "c-with-a-long-key";
             return d;
         }()},
    };
    Rows mine;  // a, k, region
    for (size_t i = 0; i < 300; ++i) {
        mine.push_back({std::to_string(i % 17), std::string("c").append(std::to_string(i * 7 % 70)), i % 5 == 0 ? "north" : "south"});
    }
    const char* const projections[] = {"seg, region, a sum, a count", "seg, zone, a avg", "region, seg count", "name, a sum",
                                       "seg, zone, name count"};
    for (const Case& c : cases) {
        for (const std::string kind : {"natural", "left"}) {
            for (const char* projection : projections) {
                const Relation other = makeRelation("k,seg,name,zone", c.theirs);
                Relation expected = makeRelation("a,k,region", mine);
                expected.Join(other, kind);
                expected.Project(projection);
                Relation r = makeRelation("a,k,region", mine);
                ASSERT_TRUE(r.JoinProjected(other, kind, projection)) << c.what << ", " << kind << ", " << projection;
                EXPECT_EQ(rowsOf(r), rowsOf(expected)) << c.what << ", " << kind << ", " << projection;
            }
        }
    }
}

// Sets the stop flag when the join reports the given percentage.
class StopAt : public RelationNotifier {
public:
    StopAt(std::atomic<bool>& stop, int64_t percent) : stop_(stop), percent_(percent) {}
    void SetMessage(int64_t percent) override {
        if (percent >= percent_) stop_ = true;
    }

private:
    std::atomic<bool>& stop_;
    int64_t percent_;
};

// The references a join counts apart reach the rows: each row of the
// other relation is held once by its relation and once per joined row (a
// hot key matched past what a slot counts at once included), the output
// header once per row; when the rows go, or when a stop ends the join
// half way, only the other relation holds its rows again.
TEST(JoinPipeline, HeldKeysCountEveryReference) {
    Rows theirs;
    for (int i = 0; i < 50; ++i) theirs.push_back({std::string("k").append(std::to_string(i)), "c"});
    Rows mine;
    for (int i = 0; i < 6000; ++i) mine.push_back({std::string("r").append(std::to_string(i)), std::string("k").append(std::to_string(i % 2 == 0 ? 0 : i % 61))});
    const Relation other = makeRelation("k,c", theirs);
    const auto counts = [&] {
        std::vector<uint32_t> c;
        for (const TupleRef& t : other.tuples) c.push_back(t->useCount());
        return c;
    };
    const std::vector<uint32_t> before = counts();
    const uint32_t headerBefore = other.header->useCount();
    {
        Relation r = makeRelation("a,k", mine);
        r.Join(other, "natural");
        std::vector<uint32_t> expected = before;
        for (const auto& m : mine) {
            const int n = std::stoi(m[1].substr(1));
            if (n < 50) ++expected[static_cast<size_t>(n)];
        }
        EXPECT_EQ(counts(), expected);
        EXPECT_EQ(r.header->useCount(), 1 + static_cast<uint32_t>(r.Cardinality()));
    }
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(other.header->useCount(), headerBefore);

    for (const int64_t percent : {0, 50}) {  // reported every 4000 rows
        std::atomic<bool> stop{false};
        Relation r = makeRelation("a,k", mine);
        r.Notifier = std::make_shared<StopAt>(stop, percent);
        {
            StopFlagScope scope(stop);
            EXPECT_THROW(r.Join(other, "natural"), RunStopped) << percent;
        }
        EXPECT_EQ(counts(), before) << percent;
        EXPECT_EQ(other.header->useCount(), headerBefore) << percent;
    }
}

}  // namespace
}  // namespace vornic
