// The packed row layouts: end offsets of 1, 2 or 4 bytes by the row's size,
// rows derived from a parent row (chains, the depth bound, release) and
// joined rows reading their last columns from a partner row.
// Every layout of the same names and values must be the same row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression/Errors.h"
#include "relation/Relation.h"
#include "relation/Tuple.h"
#include "relation/TuplePool.h"
#include "RelationTestSupport.h"

namespace vornic {
namespace {

using Values = std::vector<std::string>;

std::vector<std::string> namesFor(size_t n) {
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) names.push_back(std::string("c").append(std::to_string(i)));
    return names;
}

std::vector<std::pair<std::string, std::string>> fieldsOf(const Tuple& t) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : t.Fields()) out.emplace_back(name, value);
    return out;
}

TupleRef plain(const HeaderRef& h, const Values& values) { return Tuple::Make(h, values); }

// Values [from, to) as views.
std::vector<std::string_view> slice(const Values& v, size_t from, size_t to) {
    return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to)};
}

// The first k columns of h as a header of their own.
HeaderRef prefixOf(const Header& h, size_t k) {
    return Header::Make(std::vector<std::string>(h.names().begin(), h.names().begin() + static_cast<std::ptrdiff_t>(k)));
}

// The row over h built as: a plain row of the first `split` values, then
// widened by the rest `step` values at a time (step 0: all at once), a
// single value by WidenByOne when byOne.
TupleRef derived(const HeaderRef& h, const Values& v, size_t split, size_t step, bool byOne = false) {
    TupleRef row = Tuple::Make(prefixOf(*h, split), slice(v, 0, split));
    size_t done = split;
    while (done < v.size() || &row->header() != h.get()) {
        const size_t next = step == 0 ? v.size() : std::min(v.size(), done + step);
        const HeaderRef over = next == v.size() ? h : prefixOf(*h, next);
        const std::vector<std::string_view> own = slice(v, done, next);
        row = byOne && own.size() == 1 ? Tuple::WidenByOne(over, row, own[0]) : Tuple::Widen(over, row, own);
        done = next;
    }
    return row;
}

// Checks that row answers as the plain row of names and values would.
void expectSameAsPlain(const TupleRef& row, const HeaderRef& h, const Values& v, const std::string& what) {
    SCOPED_TRACE(what);
    const TupleRef flat = plain(h, v);
    std::vector<std::string> reversedNames(h->names().rbegin(), h->names().rend());
    const HeaderRef reversed = Header::Make(reversedNames);
    const TupleRef other = plain(reversed, Values(v.rbegin(), v.rend()));

    ASSERT_EQ(row->Arity(), static_cast<int64_t>(v.size()));
    EXPECT_LE(row->Depth(), Tuple::kMaxDepth);
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(row->ValueAt(i), v[i]) << i;
        EXPECT_EQ(row->Value((*h)[i]), v[i]) << i;
        EXPECT_EQ(row->ValueIn(*h, i), v[i]) << i;
        EXPECT_EQ(row->ValueIn(*reversed, i), v[v.size() - 1 - i]) << i;
    }
    EXPECT_EQ(row->Value("absent"), "");
    EXPECT_EQ(fieldsOf(*row), fieldsOf(*flat));
    EXPECT_EQ(row->Hash(), flat->Hash());
    EXPECT_EQ(row->Hash(), other->Hash());
    for (const TupleRef& t : {flat, other}) {
        EXPECT_TRUE(Tuple::SameRow(*row, *t));
        EXPECT_TRUE(Tuple::SameRow(*t, *row));
    }
    if (v.empty()) return;
    // One byte more in the last value, or one byte moved across a value
    // boundary, is another row, in either layout.
    Values longer = v;
    longer.back() += "!";
    Values moved = v;
    if (v.size() > 1) {
        moved[1] = "#" + moved[1];
        moved[0] += "#";
    } else {
        moved[0] = "#" + moved[0];
    }
    for (const Values& changed : {longer, moved}) {
        for (const TupleRef& t : {plain(h, changed), derived(h, changed, v.size() / 2, 1)}) {
            EXPECT_FALSE(Tuple::SameRow(*row, *t));
            EXPECT_FALSE(Tuple::SameRow(*t, *row));
        }
    }
}

struct LayoutCase {
    const char* what;
    Values values;
};

std::vector<LayoutCase> cases() {
    return {
        {"no columns", {}},
        {"empty values", {"", "", ""}},
        {"one value", {"x"}},
        {"255 bytes, 1-byte offsets", {std::string(250, 'a'), "bcdef"}},
        {"256 bytes, 2-byte offsets", {std::string(250, 'a'), "bcdefg"}},
        {"65535 bytes", {std::string(65535, 'q'), ""}},
        {"65536 bytes, 4-byte offsets", {"", std::string(65536, 'q')}},
        {"long middle value", {"\xC3\xA9", std::string(70000, 'z'), "", "t"}},
        {"300 columns", Values(300, "v")},
        {"short values around empty ones", {"1", "", "22", "", "", "333", "4"}},
    };
}

TEST(TupleLayout, EveryLayoutIsTheSameRowAsThePlainOne) {
    for (const LayoutCase& c : cases()) {
        const HeaderRef h = Header::Make(namesFor(c.values.size()));
        expectSameAsPlain(plain(h, c.values), h, c.values, std::string(c.what) + ", plain");
        const size_t n = c.values.size();
        for (size_t split : {size_t{0}, size_t{1}, n / 2, n}) {
            if (split > n) continue;
            for (size_t step : {size_t{0}, size_t{1}}) {
                for (const bool byOne : {false, true}) {
                    const TupleRef row = derived(h, c.values, split, step, byOne);
                    expectSameAsPlain(row, h, c.values,
                                      std::string(c.what) + ", parent of " + std::to_string(split) + ", step " +
                                          std::to_string(step) + (byOne ? ", by one" : ""));
                }
            }
        }
    }
}

TEST(TupleLayout, DerivedRowsCompareWithEachOtherAcrossDepths) {
    const HeaderRef h = Header::Make(namesFor(8));
    const Values v{"a", "", "ccc", std::string(300, 'd'), "e", "", "g", "h"};
    const TupleRef deep = derived(h, v, 1, 1);
    const TupleRef shallow = derived(h, v, 4, 0);
    EXPECT_EQ(deep->Depth(), 1u + (7 - 1) % Tuple::kMaxDepth);  // collapsed on the way
    EXPECT_EQ(shallow->Depth(), 1u);
    EXPECT_TRUE(Tuple::SameRow(*deep, *shallow));
    EXPECT_EQ(deep->Hash(), shallow->Hash());
}

TEST(TupleLayout, ChainsStayBoundedAndHoldTheirParents) {
    const size_t before = TuplePool::usage().inUse;
    {
        std::vector<std::string> names{"base"};
        TupleRef row = Tuple::Make(Header::Make(names), {std::string_view("b")});
        Values expected{"b"};
        // Many widenings in a row, each dropping the previous row: a chain
        // longer than the bound is hung on the plain row at its bottom.
        for (int i = 0; i < 100; ++i) {
            names.push_back("n" + std::to_string(i));
            expected.push_back(std::to_string(i));
            const std::string_view own = expected.back();
            row = i % 2 == 0 ? Tuple::Widen(Header::Make(names), row, std::span(&own, 1))
                             : Tuple::WidenByOne(Header::Make(names), row, own);
            ASSERT_LE(row->Depth(), Tuple::kMaxDepth);
        }
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(row->ValueAt(i), expected[i]) << i;
        // The parent lives on through the row that holds it.
        TupleRef parent = Tuple::Make(Header::Make({"a"}), {"1"});
        const std::string_view own = "2";
        const TupleRef child = Tuple::Widen(Header::Make({"a", "b"}), parent, std::span(&own, 1));
        parent.reset();
        EXPECT_EQ(child->ValueAt(0), "1");
        EXPECT_EQ(child->Value("b"), "2");
    }
    // Every row of the chains went back to the pool (plain heap rows under
    // the address sanitizer, which checks the same).
    EXPECT_EQ(TuplePool::usage().inUse, before);
}

// A joined row: this side's row as parent, the other side's row as
// partner, read through the header's partner positions; at every depth of
// either side it is the same row as the plain one.
TEST(TupleLayout, JoinedRowsReadThePartnerThroughTheHeader) {
    for (const LayoutCase& c : cases()) {
        const Values& v = c.values;
        const size_t n = v.size();
        if (n < 2) continue;
        const size_t k = n / 2;  // this side's columns; the partner gives the rest
        const HeaderRef h = Header::Make(namesFor(n));
        // The partner's header: the other-only columns in reverse order
        // behind a common column and one of its own.
        std::vector<std::string> partnerNames{"c0", "mine"};
        Values partnerValues{v[0], "p"};
        std::vector<uint32_t> at(n - k);
        for (size_t i = n; i-- > k;) {
            at[i - k] = static_cast<uint32_t>(partnerNames.size());
            partnerNames.push_back((*h)[i]);
            partnerValues.push_back(v[i]);
        }
        const HeaderRef partnerHeader = Header::Make(partnerNames);
        const HeaderRef joined = Header::MakeJoined(h->names(), partnerHeader, at);
        const Values left(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k));
        const HeaderRef leftHeader = prefixOf(*h, k);
        // Partners and parents plain, at the depth bound, and past it.
        std::vector<std::pair<std::string, TupleRef>> partners;
        std::vector<std::pair<std::string, TupleRef>> parents;
        partners.emplace_back("plain partner", plain(partnerHeader, partnerValues));
        parents.emplace_back("plain parent", plain(leftHeader, left));
        if (partnerValues.size() > Tuple::kMaxDepth) {
            partners.emplace_back("deep partner",
                                  derived(partnerHeader, partnerValues, partnerValues.size() - Tuple::kMaxDepth, 1));
            EXPECT_EQ(partners.back().second->Depth(), Tuple::kMaxDepth);
        }
        if (k > 1) parents.emplace_back("deep parent", derived(leftHeader, left, k > Tuple::kMaxDepth ? k - Tuple::kMaxDepth : 1, 1));
        for (const auto& [parentName, parent] : parents) {
            for (const auto& [partnerName, partner] : partners) {
                const TupleRef row = Tuple::Join(joined, parent, *partner);
                expectSameAsPlain(row, h, v, std::string(c.what) + ", " + parentName + ", " + partnerName);
                // A joined row as a parent in turn.
                const HeaderRef wider = joined->With("extra");
                Values more = v;
                more.push_back("x");
                const std::string_view own = more.back();
                expectSameAsPlain(Tuple::Widen(wider, row, std::span(&own, 1)), wider, more,
                                  std::string(c.what) + ", widened, " + parentName + ", " + partnerName);
            }
        }
        // A partner over another header object is refused.
        const TupleRef stranger = plain(Header::Make(partnerNames), partnerValues);
        EXPECT_THROW(Tuple::Join(joined, parents[0].second, *stranger), InvalidArgumentError) << c.what;
    }
}

TEST(TupleLayout, JoinedRowsHoldTheirPartners) {
    const size_t before = TuplePool::usage().inUse;
    {
        const HeaderRef partnerHeader = Header::Make({"k", "name"});
        TupleRef partner = Tuple::Make(partnerHeader, {"1", "ann"});
        TupleRef parent = Tuple::Make(Header::Make({"k", "qty"}), {"1", "3"});
        const TupleRef row = Tuple::Join(Header::MakeJoined({"k", "qty", "name"}, partnerHeader, {1}), parent, *partner);
        partner.reset();
        parent.reset();
        EXPECT_EQ(row->Value("name"), "ann");
        EXPECT_EQ(row->Value("qty"), "3");
    }
    EXPECT_EQ(TuplePool::usage().inUse, before);
}

TEST(TupleLayout, WidenRefusesACountThatDoesNotAddUp) {
    const TupleRef parent = Tuple::Make(Header::Make({"a"}), {"1"});
    const std::vector<std::string_view> two{"x", "y"};
    EXPECT_THROW(Tuple::Widen(Header::Make({"a", "b"}), parent, two), InvalidArgumentError);
    EXPECT_THROW(Tuple::WidenByOne(Header::Make({"a", "b", "c"}), parent, "x"), InvalidArgumentError);
}

// Operators build derived rows; a relation of them behaves as one of plain
// rows: duplicates against plain rows are found, differences are exact.
TEST(TupleLayout, DerivedRowsInRelationsMeetPlainRows) {
    using testing::makeRelation;
    using testing::rowsOf;
    Relation r = makeRelation("a,b", {{"1", "x"}, {"2", ""}});
    for (const char* column : {"c", "d", "e", "f", "g"}) r.Extend(column, "a * 2");
    Relation customers = makeRelation("a,name", {{"1", "ann"}, {"3", "cy"}});
    // One customer row over another header object: its values are copied.
    customers.Union(makeRelation("name,a", {{"bo", "2"}}));
    r.JoinHash(customers, "left");
    const testing::Rows expected{{"1", "x", "2", "2", "2", "2", "2", "ann"}, {"2", "", "4", "4", "4", "4", "4", "bo"}};
    EXPECT_EQ(rowsOf(r), expected);

    // The same rows, plain and over a header in another column order.
    Relation same = makeRelation("name,g,f,e,d,c,b,a", {{"ann", "2", "2", "2", "2", "2", "x", "1"},
                                                        {"bo", "4", "4", "4", "4", "4", "", "2"}});
    Relation u = r.Clone();
    u.Union(same);
    EXPECT_EQ(u.Cardinality(), 2);
    r.Difference(same);
    EXPECT_EQ(r.Cardinality(), 0);
}

}  // namespace
}  // namespace vornic
