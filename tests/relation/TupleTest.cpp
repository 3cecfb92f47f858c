// Rows: identity by value, column access, families, and the shared header.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "expression/Errors.h"
#include "relation/Tuple.h"

namespace vornic {
namespace {

TEST(Tuple, IdentityKeepsValueBoundariesApart) {
    const HeaderRef h = Header::Make({"a", "b"});
    const TupleRef x = Tuple::Make(h, {"ab", "c"});
    const TupleRef y = Tuple::Make(h, {"a", "bc"});
    EXPECT_FALSE(Tuple::SameRow(*x, *y));
    EXPECT_TRUE(Tuple::SameRow(*x, *Tuple::Make(h, {"ab", "c"})));
    // Moving text between columns must not give an equal row either.
    EXPECT_FALSE(Tuple::SameRow(*Tuple::Make(h, {"", "x"}), *Tuple::Make(h, {"x", ""})));
    // The same through another header object with the same names.
    const HeaderRef other = Header::Make({"a", "b"});
    EXPECT_FALSE(Tuple::SameRow(*x, *Tuple::Make(other, {"a", "bc"})));
    EXPECT_TRUE(Tuple::SameRow(*x, *Tuple::Make(other, {"ab", "c"})));
}

TEST(Tuple, IdentityDependsOnTheSetOfNamesAndValuesOnly) {
    // Built from dictionaries listing the columns in different orders.
    const TupleRef x = Tuple::FromFields(TextDict{{"b", "x"}, {"a", "y"}});
    const TupleRef y = Tuple::FromFields(TextDict{{"a", "y"}, {"b", "x"}});
    EXPECT_EQ(x->Hash(), y->Hash());
    EXPECT_TRUE(Tuple::SameRow(*x, *y));
    // The same values under other names is another row.
    const TupleRef z = Tuple::FromFields(TextDict{{"a", "y"}, {"c", "x"}});
    EXPECT_FALSE(Tuple::SameRow(*x, *z));
    const TupleRef w = Tuple::FromFields(TextDict{{"b", "y"}, {"a", "x"}});
    EXPECT_FALSE(Tuple::SameRow(*x, *w));
}

TEST(Tuple, HashSeesEveryByteAndEveryValueBoundary) {
    // The hash reads short values as overlapping words: every byte of a
    // value of each length must still count, and so must where one value
    // ends and the next begins. (Equal hashes would only slow the index,
    // but a byte left out would make whole families of rows collide.)
    const HeaderRef h = Header::Make({"a", "b", "c"});
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
    lengths.push_back(300);  // two-byte end offsets
    for (const size_t n : lengths) {
        std::string value(n, 'q');
        for (size_t i = 0; i < n; ++i) value[i] = static_cast<char>('a' + (i * 7) % 26);
        const uint64_t base = Tuple::Make(h, {"x", value, "y"})->Hash();
        for (size_t i = 0; i < n; ++i) {
            std::string changed = value;
            changed[i] = static_cast<char>(changed[i] ^ 1);
            EXPECT_NE(Tuple::Make(h, {"x", changed, "y"})->Hash(), base) << "length " << n << " byte " << i;
        }
        // One byte more or less, moved to or from a neighbour, or the value
        // in another column.
        EXPECT_NE(Tuple::Make(h, {"x", value + "y", ""})->Hash(), base) << n;
        if (n > 0) {
            EXPECT_NE(Tuple::Make(h, {"x" + value, "", "y"})->Hash(), base) << n;
            EXPECT_NE(Tuple::Make(h, {"x", value.substr(1), "y"})->Hash(), base) << n;
            EXPECT_NE(Tuple::Make(h, {"x", value.substr(0, n - 1), "y"})->Hash(), base) << n;
            EXPECT_NE(Tuple::Make(h, {value, "x", "y"})->Hash(), base) << n;
        }
    }
}

TEST(Tuple, HashIsTheSameInEveryColumnOrderAndOffsetWidth) {
    // Rows of one set of pairs over headers listing the names in every
    // order, with values short, past 255 bytes and past 65,535 bytes (end
    // offsets of one, two and four bytes).
    for (const size_t big : {size_t{3}, size_t{300}, size_t{70000}}) {
        const std::vector<std::string> names = {"id", "name", "note"};
        const std::vector<std::string> values = {"17", "Ann Lee", std::string(big, 'n')};
        std::vector<size_t> order = {0, 1, 2};
        uint64_t first = 0;
        do {
            std::vector<std::string> n;
            std::vector<std::string> v;
            for (const size_t i : order) {
                n.push_back(names[i]);
                v.push_back(values[i]);
            }
            const uint64_t hash = Tuple::Make(Header::Make(n), std::span<const std::string>(v))->Hash();
            if (first == 0) first = hash;
            EXPECT_EQ(hash, first) << big;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(Tuple, HashWorkedOutWhileBuildingIsTheRowsHash) {
    // Rows built for filing hash their values as they copy them; that must
    // be the hash the row itself answers, for every value length (the word
    // reads, the long-value path), every offset width and any arity.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
    lengths.insert(lengths.end(), {300, 70000});
    for (const size_t columns : {size_t{0}, size_t{1}, size_t{3}, size_t{9}}) {
        std::vector<std::string> names;
        for (size_t c = 0; c < columns; ++c) names.push_back("c" + std::to_string(c));
        const HeaderRef h = Header::Make(names);
        for (const size_t n : lengths) {
            std::vector<std::string> texts;
            for (size_t c = 0; c < columns; ++c) {
                std::string v(c == columns / 2 ? n : c, 'v');
                for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>('a' + (i * 5 + c) % 26);
                texts.push_back(std::move(v));
            }
            const std::vector<std::string_view> values(texts.begin(), texts.end());
            uint64_t built = 0;
            const TupleRef row = Tuple::Make(h, std::span<const std::string_view>(values), built);
            EXPECT_EQ(built, row->Hash()) << columns << " columns, length " << n;
            EXPECT_EQ(built, Tuple::Make(h, std::span<const std::string_view>(values))->Hash());
        }
    }
}

TEST(Tuple, ValueHasKeyAndFields) {
    const TupleRef t = Tuple::Make(Header::Make({"name", "note"}), {"ann", ""});
    EXPECT_EQ(t->Arity(), 2);
    EXPECT_EQ(t->Value("name"), "ann");
    EXPECT_EQ(t->Value("note"), "");
    EXPECT_TRUE(t->HasKey("note"));
    EXPECT_EQ(t->Value("age"), "");
    EXPECT_FALSE(t->HasKey("age"));
    EXPECT_FALSE(t->HasKey("Name"));  // names compare with letter case

    TextDict fields = t->Fields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields.at(0).first, "name");
    fields.set("name", "bob");
    EXPECT_EQ(t->Value("name"), "ann");
}

TEST(Tuple, ValueInReadsByNameAcrossHeaders) {
    const HeaderRef ab = Header::Make({"a", "b"});
    const TupleRef mine = Tuple::Make(ab, {"1", "2"});
    const TupleRef theirs = Tuple::Make(Header::Make({"b", "a"}), {"2", "1"});
    EXPECT_TRUE(Tuple::SameRow(*mine, *theirs));
    for (const TupleRef& t : {mine, theirs}) {
        EXPECT_EQ(t->ValueIn(*ab, 0), "1");
        EXPECT_EQ(t->ValueIn(*ab, 1), "2");
    }
}

TEST(Tuple, DictionaryChangedAfterConstructionDoesNotReachTheRow) {
    TextDict d{{"a", "1"}};
    const TupleRef t = Tuple::FromFields(d);
    const uint64_t hash = t->Hash();
    d.set("a", "2");
    EXPECT_EQ(t->Value("a"), "1");
    EXPECT_EQ(t->Hash(), hash);
}

TEST(Tuple, SameFamilyComparesTheNameSets) {
    struct Case {
        std::vector<std::string> left, right;
        bool same;
    };
    const Case cases[] = {
        {{"a", "b"}, {"a", "c"}, false},
        {{"a"}, {"a", "b"}, false},
        {{"a", "b"}, {"b", "a"}, true},
        {{}, {}, true},
    };
    for (const Case& c : cases) {
        const TupleRef l = Tuple::Make(Header::Make(c.left), std::vector<std::string>(c.left.size(), "v"));
        const TupleRef r = Tuple::Make(Header::Make(c.right), std::vector<std::string>(c.right.size(), "w"));
        EXPECT_EQ(l->SameFamily(*r), c.same) << c.left.size() << " vs " << c.right.size();
    }
}

TEST(Tuple, EmptyRowsAreOneRow) {
    const TupleRef x = Tuple::Make(Header::Empty(), std::vector<std::string>{});
    const TupleRef y = Tuple::FromFields(TextDict{});
    EXPECT_EQ(x->Arity(), 0);
    EXPECT_EQ(x->Value("a"), "");
    EXPECT_TRUE(Tuple::SameRow(*x, *y));
}

TEST(Tuple, LongAndMultibyteValuesSurvivePacking) {
    const std::string longText(100000, 'x');
    const TupleRef t = Tuple::Make(Header::Make({"a", "b", "c"}), {"\xC3\xA9t\xC3\xA9", longText, ""});
    EXPECT_EQ(t->ValueAt(0), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(t->ValueAt(1), longText);
    EXPECT_EQ(t->ValueAt(2), "");
}

TEST(Tuple, WrongValueCountAndRepeatedNamesAreRefused) {
    EXPECT_THROW(Tuple::Make(Header::Make({"a", "b"}), {"1"}), InvalidArgumentError);
    EXPECT_THROW(Header::Make({"a", "b", "a"}), InvalidArgumentError);
}

TEST(Tuple, RowsKeepTheirHeaderAlive) {
    TupleRef t;
    {
        HeaderRef h = Header::Make({"a"});
        t = Tuple::Make(h, {"1"});
    }
    EXPECT_EQ(t->header()[0], "a");
    TupleRef copy = t;
    t.reset();
    EXPECT_EQ(copy->Value("a"), "1");
}

// A row holds its header by number. Numbers of headers that are gone are
// given again (a refused header takes none), rows over many live headers
// each find their own, and headers made and dropped on several threads
// while rows over them are read never hand one row another's header.
TEST(Tuple, RowsFindTheirHeaderByNumberAsHeadersComeAndGo) {
    {
        const HeaderRef a = Header::Make({"a"});
        const uint32_t n = a->Number();
        EXPECT_EQ(Header::ByNumber(n), a.get());
        const HeaderRef other = Header::Make({"b"});
        EXPECT_NE(other->Number(), n);
        EXPECT_THROW(Header::Make({"x", "x"}), InvalidArgumentError);
        const HeaderRef after = Header::Make({"c"});
        EXPECT_NE(after->Number(), n);
        EXPECT_NE(after->Number(), other->Number());
    }
    // A number is free once its header is gone, rows and all.
    uint32_t freed;
    {
        const HeaderRef h = Header::Make({"k"});
        const TupleRef row = Tuple::Make(h, {"1"});
        freed = h->Number();
    }
    const HeaderRef again = Header::Make({"k2"});
    EXPECT_EQ(again->Number(), freed);

    std::vector<HeaderRef> headers;
    std::vector<TupleRef> rows;
    for (int i = 0; i < 3000; ++i) {
        headers.push_back(Header::Make({"c" + std::to_string(i), "v"}));
        rows.push_back(Tuple::Make(headers.back(), {std::to_string(i), "x"}));
        if (i % 3 == 0) headers.pop_back();  // the row keeps it
    }
    for (int i = 0; i < 3000; ++i) {
        EXPECT_EQ(rows[i]->header()[0], "c" + std::to_string(i));
        EXPECT_TRUE(rows[i]->IsOver(rows[i]->header()));
        EXPECT_EQ(rows[i]->Value("c" + std::to_string(i)), std::to_string(i));
    }

    std::atomic<int> wrong{0};
    const auto work = [&](int t) {
        for (int i = 0; i < 20000; ++i) {
            const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
            const HeaderRef h = Header::Make({name});
            const TupleRef row = Tuple::Make(h, {name});
            const TupleRef kept = rows[(t * 7919 + i) % rows.size()];
            if (&row->header() != h.get() || row->Value(name) != name || !row->IsOver(*h)) ++wrong;
            if (kept->Arity() != 2 || kept->ValueAt(1) != "x") ++wrong;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, t);
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace vornic
