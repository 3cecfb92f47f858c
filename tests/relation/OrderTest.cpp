// Sorting rows: the six modes, several items, how items are read, and when
// the errors arise (and that a failed sort moves no row).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "RelationTestSupport.h"
#include "relation/RowOrder.h"

namespace vornic {
namespace {

using testing::columnOf;
using testing::makeRelation;
using testing::Rows;
using Values = std::vector<std::string>;

Relation oneColumn(const Values& values) {
    Rows rows;
    for (const std::string& v : values) rows.push_back({v});
    return makeRelation("v", rows);
}

// The rows of r in the order a stable sort by the plain comparison of the
// order items gives them; leaves r's sort order set to the items. The plain
// comparison is the store's DictCompare, a RowOrder's Compare: the order is
// read once here, not again at each of the sort's comparisons (most of what
// the large sorts cost under the sanitizers).
std::vector<TupleRef> plainOrder(Relation& r, const std::vector<std::string>& items) {
    std::vector<TupleRef> expected(r.tuples.begin(), r.tuples.end());
    r.tuples.OrderPairs = items;
    const RowOrder order(r.tuples.OrderPairs);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const TupleRef& a, const TupleRef& b) { return order.Compare(*a, *b) < 0; });
    return expected;
}

// Orders r by the items and expects the very rows of the plain order.
void expectPlainOrder(Relation& r, const std::vector<std::string>& items, const std::string& where) {
    const std::vector<TupleRef> expected = plainOrder(r, items);
    r.Order(items);
    ASSERT_EQ(r.Cardinality(), static_cast<int64_t>(expected.size())) << where;
    for (int64_t i = 0; i < r.Cardinality(); ++i) {
        ASSERT_EQ(r.tuples.Value(i).get(), expected[static_cast<size_t>(i)].get()) << where << " position " << i;
    }
}

TEST(Order, EachModeOnOneColumn) {
    const std::string Q30(30, 'q');
    const std::string q16(16, 'q');
    const std::string Q16(16, 'Q');
    struct Case {
        Values in;
        const char* spec;
        Values out;
    };
    const Case cases[] = {
        {{"b", "c", "a"}, "v", {"a", "b", "c"}},
        {{"b", "c", "a"}, "v Z", {"c", "b", "a"}},
        {{"10", "9", "x"}, "v 1", {"x", "9", "10"}},
        {{"10", "9", "x"}, "v 9", {"10", "9", "x"}},
        {{"10", "9", "x"}, "v A", {"10", "9", "x"}},
        {{"-1", " 5", "2e3", "3abc"}, "v 1", {"-1", "3abc", " 5", "2e3"}},
        {{"b", "a", "B", "A"}, "v A", {"A", "B", "a", "b"}},
        // Ties keep their order: b before B, and the other way round.
        {{"b", "B", "A"}, "v a", {"A", "b", "B"}},
        {{"B", "b", "A"}, "v a", {"A", "B", "b"}},
        {{"b", "B", "A", "c"}, "v z", {"c", "b", "B", "A"}},
        // Folding is Unicode's: É and é tie, and sort after plain letters.
        {{"\xC3\xA9", "f", "\xC3\x89", "E"}, "v a", {"E", "f", "\xC3\xA9", "\xC3\x89"}},
        {{"b", "a", "c"}, "v A extra words", {"a", "b", "c"}},
        // Prefixes, and texts equal in their first eight bytes.
        {{"ab", "b", "a", "abc"}, "v", {"a", "ab", "abc", "b"}},
        {{"abcdefghZ", "abcdefghA", "abcdefgh"}, "v", {"abcdefgh", "abcdefghA", "abcdefghZ"}},
        {{"abcdefghA", "abcdefgh", "abcdefghZ"}, "v Z", {"abcdefghZ", "abcdefghA", "abcdefgh"}},
        {{"abcdefgh", "abcdefg", "abcdefga"}, "v", {"abcdefg", "abcdefga", "abcdefgh"}},
        {{"abcdefgh", "abcdefg", "abcdefga"}, "v Z", {"abcdefgh", "abcdefga", "abcdefg"}},
        {{"ABCDEFGHIb", "abcdefghia", "ABCDEFGHIA"}, "v a", {"abcdefghia", "ABCDEFGHIA", "ABCDEFGHIb"}},
        // Texts that share a long start: the sort goes on from where they
        // first differ (for folded texts, as far as they are plain ASCII).
        {{Q30 + "b", Q30, Q30 + "a"}, "v", {Q30, Q30 + "a", Q30 + "b"}},
        {{Q30 + "b", Q30, Q30 + "a"}, "v Z", {Q30 + "b", Q30 + "a", Q30}},
        {{q16 + "\xE3\x81\x82", Q16 + "\xC3\xA9", q16 + "\xC3\x89"}, "v a",
         {Q16 + "\xC3\xA9", q16 + "\xC3\x89", q16 + "\xE3\x81\x82"}},
        {{q16 + "\xE3\x81\x82", Q16 + "\xC3\xA9", q16 + "\xC3\x89"}, "v z",
         {q16 + "\xE3\x81\x82", Q16 + "\xC3\xA9", q16 + "\xC3\x89"}},
        // Signs, infinities, and 0 and -0 tying.
        {{"0", "-0", "1e999", "-1e999", "-2.5", "-3"}, "v 1", {"-1e999", "-3", "-2.5", "0", "-0", "1e999"}},
        {{"0", "-0", "1e999", "-1e999", "-2.5", "-3"}, "v 9", {"1e999", "0", "-0", "-2.5", "-3", "-1e999"}},
    };
    for (const Case& c : cases) {
        Relation r = oneColumn(c.in);
        r.Order(std::string_view(c.spec));
        EXPECT_EQ(columnOf(r, "v"), c.out) << c.spec;
    }
}

TEST(Order, LaterItemsDecideAmongTies) {
    Relation r = makeRelation("city,name,n", {{"Rome", "eve", "2"},
                                              {"Oslo", "bob", "1"},
                                              {"Rome", "ann", "2.0"},
                                              {"Oslo", "amy", "3"},
                                              {"Rome", "cat", "1"}});
    r.Order(std::string_view("city, name"));
    EXPECT_EQ(columnOf(r, "name"), (Values{"amy", "bob", "ann", "cat", "eve"}));
    // 2 and 2.0 tie numerically; the name decides between them.
    r.Order(std::vector<std::string>{"n 9", "name Z"});
    EXPECT_EQ(columnOf(r, "name"), (Values{"amy", "eve", "ann", "cat", "bob"}));
}

TEST(Order, ListAndTextFormsReadAlike) {
    const Rows rows = {{"1", "b"}, {"2", "a"}, {"1", "a"}};
    Relation list = makeRelation("x,y", rows);
    list.Order(std::vector<std::string>{"x", "y"});
    Relation text = makeRelation("x,y", rows);
    text.Order(std::string_view("x, y"));
    EXPECT_EQ(testing::rowsOf(list), testing::rowsOf(text));
    EXPECT_EQ(columnOf(text, "y"), (Values{"a", "b", "a"}));
}

TEST(Order, IndirectionOnlyAtTheStartOfTheText) {
    auto globals = std::make_shared<TextDict>(TextDict{{"col", "y"}});
    Relation r = makeRelation("x,y", {{"1", "b"}, {"2", "a"}}, globals);
    r.Order(std::string_view("col^"));
    EXPECT_EQ(columnOf(r, "y"), (Values{"a", "b"}));
    try {
        r.Order(std::string_view("x, col^"));
        ADD_FAILURE();
    } catch (const XPError& e) {
        EXPECT_STREQ(e.what(), "Dict Compare missing field col^");
        EXPECT_EQ(e.number(), 609);
    }
}

TEST(Order, InvalidNameLeavesTheModeWordAsColumn) {
    // "1x" is no name: the item becomes " A", trimmed to "A", a column with
    // the default mode.
    Relation r = makeRelation("A,v", {{"b", "1"}, {"a", "2"}});
    r.Order(std::string_view("1x A"));
    EXPECT_EQ(columnOf(r, "A"), (Values{"a", "b"}));
}

struct Failure {
    const char* spec;
    const char* message;
    int64_t number;
};

class OrderFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(OrderFailure, RaisesOnTwoRowsAndMovesNothing) {
    const Failure& f = GetParam();
    Relation r = makeRelation("x,y", {{"2", "a"}, {"1", "a"}, {"3", "b"}});
    try {
        r.Order(std::string_view(f.spec));
        ADD_FAILURE() << f.spec;
    } catch (const ScriptError& e) {
        EXPECT_STREQ(e.what(), f.message);
        EXPECT_EQ(e.number(), f.number);
    }
    EXPECT_EQ(columnOf(r, "x"), (Values{"2", "1", "3"}));

    Relation single = makeRelation("x,y", {{"1", "a"}});
    EXPECT_NO_THROW(single.Order(std::string_view(f.spec)));
}

INSTANTIATE_TEST_SUITE_P(
    Order, OrderFailure,
    ::testing::Values(Failure{"x X", "invalid order parameter", 501},
                      Failure{"x  Z", "invalid order parameter", 501},  // two blanks: an empty mode
                      Failure{"y, x X", "invalid order parameter", 501},  // reached on the tie of the a's
                      Failure{"nope", "Dict Compare missing field nope", 609},
                      Failure{"x, nope Z", "Dict Compare missing field nope", 609},
                      Failure{"", "Dict Compare missing field ", 609}));

TEST(Order, BadModeOfALaterItemGoesUnnoticedWithoutTies) {
    Relation r = makeRelation("x,y", {{"2", "a"}, {"1", "b"}});
    r.Order(std::string_view("x, y X"));
    EXPECT_EQ(columnOf(r, "x"), (Values{"1", "2"}));
}

TEST(Order, RowsWithoutTheColumnFailWhenCompared) {
    // A row over other columns (as a parse leaves unmatched rows).
    Relation r = makeRelation("x,y", {{"2", "a"}, {"1", "b"}});
    r.tuples.SetValue(Tuple::Make(Header::Make({"y"}), {"c"}));
    EXPECT_THROW(r.Order(std::string_view("x")), XPError);
    EXPECT_EQ(columnOf(r, "y"), (Values{"a", "b", "c"}));
    r.Order(std::string_view("y Z"));  // every row has y
    EXPECT_EQ(columnOf(r, "y"), (Values{"c", "b", "a"}));
}

TEST(Order, EmptyListKeepsTheOrderAndNewRowsGoLast) {
    Relation r = oneColumn({"b", "c", "a"});
    r.Order(std::vector<std::string>{});
    EXPECT_EQ(columnOf(r, "v"), (Values{"b", "c", "a"}));
    r.Order(std::string_view("v"));
    r.tuples.SetValue(Tuple::Make(r.header, {"0"}));
    EXPECT_EQ(columnOf(r, "v"), (Values{"a", "b", "c", "0"}));
    EXPECT_EQ(r.tuples.OrderPairs, (Values{"v"}));
}

TEST(Order, SortsAStoreWithHolesAndKeepsItsIndex) {
    Relation r = makeRelation("v", {});
    for (int i = 0; i < 500; ++i) r.tuples.SetValue(Tuple::Make(r.header, {std::to_string(i)}));
    for (int64_t n = 499; n >= 0; n -= 2) r.tuples.Remove(n);
    r.Order(std::string_view("v 9"));
    ASSERT_EQ(r.Cardinality(), 250);
    EXPECT_EQ(r.tuples.Value(0)->ValueAt(0), "498");
    EXPECT_EQ(r.tuples.Value(249)->ValueAt(0), "0");
    EXPECT_TRUE(r.tuples.HasHash(*Tuple::Make(r.header, {"250"})));
    r.tuples.Remove(*Tuple::Make(r.header, {"250"}));
    EXPECT_EQ(r.Cardinality(), 249);
}

// The keyed sort against a plain stable sort by DictCompare, the
// comparison as specified, over random values and specifications.
TEST(Order, KeyedSortAgreesWithThePlainComparison) {
    std::mt19937 rng(7);
    const char* pieces[] = {"a", "B", "b", "10", "9", "-1", "2.0", "2", "abcdefg", "ABCDEFG", "\xC3\xA9", " "};
    const char* modes[] = {"A", "Z", "a", "z", "1", "9"};
    auto randomValue = [&] {
        std::string v;
        const int n = std::uniform_int_distribution<int>(0, 3)(rng);
        for (int i = 0; i < n; ++i) v += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
        return v;
    };
    for (int round = 0; round < 40; ++round) {
        Relation r = makeRelation("x,y,z", {});
        for (int i = 0; i < 300; ++i) r.tuples.SetValue(Tuple::Make(r.header, {randomValue(), randomValue(), randomValue()}));
        std::vector<std::string> spec;
        const int items = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int i = 0; i < items; ++i) {
            spec.push_back(std::string(1, "xyz"[std::uniform_int_distribution<int>(0, 2)(rng)]) + " " +
                           modes[std::uniform_int_distribution<size_t>(0, 5)(rng)]);
        }
        expectPlainOrder(r, spec, "round " + std::to_string(round));
    }
}

// The same on values shaped to reach every corner of the run-by-run sort:
// few distinct values (long runs of ties), texts that agree in their first
// 7, 8, 14 or 15 bytes or far longer, capitals, folds that change a text's length (the
// Kelvin sign folds to "k", the long s to "s") or its bytes past the plain
// ASCII start, invalid UTF-8, NUL bytes, empty texts and numbers as text.
TEST(Order, RunByRunSortAgreesWithThePlainComparisonOnShapedValues) {
    std::mt19937 rng(33);
    const std::string pieces[] = {std::string(40, 'q'),
                                  std::string(40, 'Q'),
                                  "abcdef",
                                  "abcdefg",
                                  "ABCDEFG",
                                  "abcdefghijklm",
                                  "x",
                                  "y",
                                  "3.14159",
                                  "0.1",
                                  "-7.25",
                                  "abcdefgh",
                                  "2024-02-",
                                  "a",
                                  "A",
                                  "b",
                                  "k",
                                  "K",
                                  "\xE2\x84\xAA",  // Kelvin sign
                                  "s",
                                  "\xC5\xBF",  // long s
                                  "\xC3\xA9",
                                  "\xC3\x89",
                                  "\xE1\xBA\x9E",  // capital sharp s
                                  "\xC3\x9F",
                                  "\xE3\x81\x82",  // a lead byte that is a capital's fold in Latin-1
                                  "\x80",
                                  "\xFF",
                                  std::string(1, '\0'),
                                  " ",
                                  "-",
                                  "0",
                                  "9",
                                  "10",
                                  "2.0",
                                  "1e3"};
    const char* modes[] = {"A", "Z", "a", "z", "1", "9"};
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    auto shapedValue = [&] {
        std::string v;
        const size_t n = pick(6);
        for (size_t i = 0; i < n; ++i) {
            // Now and then a letter or two, so that texts differ at every byte.
            // Also the neighbours of the capitals: @ [ ` {.
            if (pick(4) == 0) v += std::string(1 + pick(2), "aAbBzZ@[`{"[pick(10)]);
            else v += pieces[pick(std::size(pieces))];
        }
        return v;
    };
    for (int round = 0; round < 150; ++round) {
        // A pool per column: a small one makes long runs of ties.
        std::vector<std::string> pools[3];
        for (auto& pool : pools) {
            const size_t size = 1 + pick(round % 3 == 0 ? 4 : 40);
            for (size_t i = 0; i < size; ++i) pool.push_back(shapedValue());
        }
        Relation r = makeRelation("x,y,z", {});
        const size_t rows = 2 + pick(round % 5 == 0 ? 8000 : 300);
        for (size_t i = 0; i < rows; ++i) {
            r.tuples.SetValue(Tuple::Make(r.header, {pools[0][pick(pools[0].size())], pools[1][pick(pools[1].size())],
                                                     pools[2][pick(pools[2].size())]}));
        }
        std::vector<std::string> spec;
        const size_t items = 1 + pick(4);
        for (size_t i = 0; i < items; ++i) spec.push_back(std::string(1, "xyz"[pick(3)]) + " " + modes[pick(6)]);
        expectPlainOrder(r, spec, "round " + std::to_string(round));
    }
}

// Thousands of rows tied on the first item, so that the next item's keys
// are worked out in a sweep over the rows: texts over a few letters (some
// folding to others) of up to 20 bytes, differing anywhere, and numbers.
TEST(Order, ManyTiedRowsSortAsThePlainComparison) {
    std::mt19937 rng(3);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const char* firsts[] = {"same start, then a", "same start, then b", "SAME START, THEN A"};
    const char* letters[] = {"a", "A", "b", "B", "\xC3\xA9", "\xC3\x89", " ", "\xE2\x84\xAA", "k"};
    Relation r = makeRelation("x,y,z", {});
    for (int i = 0; i < 12000; ++i) {
        std::string y;
        for (size_t n = pick(12); n > 0; --n) y += letters[pick(std::size(letters))];
        r.tuples.SetValue(Tuple::Make(r.header, {firsts[pick(3)], y, std::to_string(static_cast<int>(pick(2000)) - 1000) + "." + std::to_string(pick(10))}));
    }
    const std::vector<std::vector<std::string>> specs = {
        {"x", "y"}, {"x a", "y z"}, {"x Z", "y a", "z 9"}, {"x z", "z 1", "y"}, {"x 1", "y A"}, {"y a", "x", "z 9"}};
    for (const auto& spec : specs) {
        expectPlainOrder(r, spec, spec[0]);
    }
}

// Rows over other headers: the columns elsewhere (sorted as any row), or a
// later item's column missing, where the sort fails exactly when a tie on
// the first item reaches it, as the plain comparison does.
TEST(Order, RowsOverOtherHeadersSortAsThePlainComparison) {
    struct Case {
        Values spec;
        Values firstColumn;  // x of the rows over x,y, then of the row over the other header
        Values otherHeader;
        Values out;  // x after the sort, or empty when it fails
    };
    const Case cases[] = {
        {{"x", "y Z"}, {"2", "1", "2", "1"}, {"y", "x"}, {"1", "1", "2", "2"}},
        {{"x a", "y"}, {"b", "a", "B", "c"}, {"y", "x"}, {"a", "b", "B", "c"}},
        {{"x 9", "y"}, {"1", "2", "3", "4"}, {"x"}, {"4", "3", "2", "1"}},  // no tie: y never compared
        {{"x 9", "y"}, {"1", "2", "3", "3"}, {"x"}, {}},
        {{"x", "y"}, {"1", "1", "3", "4"}, {"x"}, {"1", "1", "3", "4"}},  // only rows with y tie
    };
    for (const Case& c : cases) {
        Relation r = makeRelation("x,y", {{c.firstColumn[0], "p"}, {c.firstColumn[1], "q"}, {c.firstColumn[2], "r"}});
        const HeaderRef other = Header::Make(c.otherHeader);
        r.tuples.SetValue(Tuple::Make(other, other->size() == 2 ? Values{"s", c.firstColumn[3]} : Values{c.firstColumn[3]}));
        std::vector<TupleRef> expected;
        bool plainFails = false;
        try {
            expected = plainOrder(r, c.spec);
        } catch (const XPError&) {
            plainFails = true;
        }
        EXPECT_EQ(plainFails, c.out.empty()) << c.spec[0];
        if (c.out.empty()) {
            try {
                r.Order(c.spec);
                ADD_FAILURE() << c.spec[0];
            } catch (const XPError& e) {
                EXPECT_STREQ(e.what(), "Dict Compare missing field y") << c.spec[0];
            }
            continue;
        }
        r.Order(c.spec);
        EXPECT_EQ(columnOf(r, "x"), c.out) << c.spec[0];
        for (int64_t i = 0; i < r.Cardinality(); ++i) {
            EXPECT_EQ(r.tuples.Value(i).get(), expected[static_cast<size_t>(i)].get()) << c.spec[0];
        }
    }
}

TEST(Order, DictCompareFollowsTheSpecification) {
    OrderedDictionary d;
    d.OrderPairs = {"x 9"};
    const HeaderRef h = Header::Make({"x"});
    EXPECT_EQ(d.DictCompare(*Tuple::Make(h, {"2"}), *Tuple::Make(h, {"10"})), 1);
    EXPECT_EQ(d.DictCompare(*Tuple::Make(h, {"2"}), *Tuple::Make(h, {"2.0"})), 0);
}

}  // namespace
}  // namespace vornic
