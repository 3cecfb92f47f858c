// Rows: identity by value, column access, families, and the shared header.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vornic
