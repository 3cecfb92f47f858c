// The relation value: constructors, columns, the empty row and cloning.
#include <gtest/gtest.h>

#include "RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Rows;
using testing::rowsOf;
using Names = std::vector<std::string>;

// Runs f and passes only if it throws a RelationError with number 102 and exactly this text. The
// failure after f() is reached only when f returns normally; an exception of another type is not
// caught here and fails the calling test itself.
void expectInvalidName(const std::function<void()>& f) {
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const RelationError& e) {
        EXPECT_EQ(e.number(), 102);
        EXPECT_STREQ(e.what(), "Invalid name");
    }
}

TEST(Relation, TextConstructorTrimsSplitsAndDropsRepeats) {
    struct Case {
        const char* text;
        Names header;
    };
    // A repeat is dropped without an error, so "a,a" leaves one column, and the empty text gives a
    // header with no columns.
    const Case cases[] = {
        {"a, b ,c", {"a", "b", "c"}},
        {"a,a", {"a"}},
        {"", {}},
        {"\xC2\xA0x\t", {"x"}},  // Unicode white space is trimmed too
    };
    for (const Case& c : cases) {
        const Relation r = Relation::FromText(c.text, nullptr);
        EXPECT_EQ(r.header->names(), c.header) << c.text;
        EXPECT_EQ(r.Arity(), static_cast<int64_t>(c.header.size()));
        EXPECT_EQ(r.Cardinality(), 0);
        EXPECT_TRUE(r.formats.empty());
        EXPECT_EQ(r.Notifier, nullptr);
    }
    // Unlike the empty text above, blanks alone are refused, as is an empty place between commas
    // or after the last one.
    for (const char* bad : {"a,,b", "a,", "   ", "1a", "a-b", "a b"}) {
        expectInvalidName([&] { Relation::FromText(bad, nullptr); });
    }
}

TEST(Relation, IndirectHeaderNamesResolveAgainstTheGlobals) {
    auto globals = std::make_shared<TextDict>(TextDict{{"col", "price"}});
    const Relation r = Relation::FromText("id, col^", globals);
    EXPECT_EQ(r.header->names(), (Names{"id", "price"}));
    EXPECT_EQ(r.globals, globals);
    // With no globals there is nothing to look "col" up in, which is reported as an invalid name.
    expectInvalidName([] { Relation::FromText("col^", nullptr); });
}

// A name that can't be used comes back as the empty string, without an exception; only circular
// indirection throws. Indirection is followed repeatedly: "hop^" reads "col^", which reads
// "price". The end of the chain must itself be valid, so "bad^", which reads "1x", gives the empty
// string.
TEST(Relation, ValidName) {
    const Relation r = Relation::FromText(
        "", std::make_shared<TextDict>(TextDict{
                {"col", "price"}, {"bad", "1x"}, {"hop", "col^"}, {"self", "self^"},
                {"ping", "pong^"}, {"pong", "ping^"}}));
    struct Case {
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"name", "name"}, {"_tmp", "_tmp"}, {"a1_b", "a1_b"}, {"Z9", "Z9"},
        {"", ""},         {"1a", ""},       {"a-b", ""},      {"a b", ""},
        {" a", ""},       {"\xC3\xA9t\xC3\xA9", ""},          {"^", ""},
        {"col^", "price"}, {"bad^", ""},    {"hop^", "price"}, {"nothing^", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(r.ValidName(c.name), c.result) << '"' << c.name << '"';

    // The loops are one name long (self) and two names long (ping, pong, ping). The number is
    // again 102 but the text differs, so expectInvalidName doesn't fit here.
    for (const char* loop : {"self^", "ping^"}) {
        try {
            r.ValidName(loop);
            ADD_FAILURE() << loop;
        } catch (const RelationError& e) {
            EXPECT_EQ(e.number(), 102);
            EXPECT_NE(std::string(e.what()).find("circular"), std::string::npos) << e.what();
        }
    }
}

TEST(Relation, LongIndirectionChainsAreCut) {
    auto globals = std::make_shared<TextDict>();
    const int n = Relation::kMaxIndirection + 5;
    // Builds one chain without a loop: v0 holds "v1^", v1 holds "v2^", and so on until the last, v
    // followed by n, holds "target". From v10 that takes n - 9 lookups, which is kMaxIndirection -
    // 4; from v0 it takes n + 1, or kMaxIndirection + 6. So only the length can make the second
    // call throw.
    for (int i = 0; i < n; ++i)
        globals->set(std::string("v").append(std::to_string(i)), std::string("v").append(std::to_string(i + 1)) + "^");
    globals->set(std::string("v").append(std::to_string(n)), "target");
    const Relation r = Relation::FromText("", globals);
    EXPECT_EQ(r.ValidName("v10^"), "target");  // within the bound
    EXPECT_THROW(r.ValidName("v0^"), RelationError);
}

// A first character that can't start the result is dropped, once only; later unsuitable ones each
// become one underscore, counted by character and not by byte, so the two bytes of the accented
// letter in "caf\xC3\xA9" give a single "_".
TEST(Relation, CleanColumn) {
    struct Case {
        const char* text;
        const char* clean;
    };
    const Case cases[] = {
        {"First Name", "First_Name"}, {"1abc", "abc"}, {"_id", "id"}, {"a-b.c", "a_b_c"},
        {"", ""},                     {"12ab", "2ab"}, {"caf\xC3\xA9", "caf_"},
        {"\xC3\xA9t\xC3\xA9", "t_"},  // a multibyte first character is dropped whole
        // KELVIN SIGN folds onto "k" but is no clean character: a valid name
        // must come out.
        {"\xE2\x84\xAAm", "m"},    {"a\xE2\x84\xAA", "a_"},
    };
    for (const Case& c : cases) EXPECT_EQ(Relation::CleanColumn(c.text), c.clean) << c.text;
    // Cleaning doesn't guarantee a valid name: "12ab" loses just its "1", and AddColumn refuses
    // the remaining "2ab".
    Relation r;
    expectInvalidName([&] { r.AddColumn(Relation::CleanColumn("12ab")); });
}

TEST(Relation, AddColumnChangesTheHeaderOnly) {
    Relation r = makeRelation("a", {{"1"}, {"2"}});
    // Holding this reference keeps the row alive, so an equal address further down really means
    // the same row and not a new one in reused memory.
    const TupleRef before = r.tuples.Value(0);
    r.AddColumn("a");
    EXPECT_EQ(r.header->names(), (Names{"a"}));
    r.AddColumn("b");
    EXPECT_EQ(r.header->names(), (Names{"a", "b"}));
    EXPECT_EQ(r.tuples.Value(0).get(), before.get());
    // Rows are not widened: the header now has two columns while this row still has one, so it is
    // no longer of the same family as a row made from the header.
    EXPECT_EQ(r.tuples.Value(0)->Arity(), 1);
    EXPECT_FALSE(r.tuples.Value(0)->SameFamily(*r.EmptyTuple()));
    expectInvalidName([&] { r.AddColumn(""); });
}

TEST(Relation, EmptyTupleHasEveryColumnEmpty) {
    const Relation r = makeRelation("a,b", {});
    const TupleRef e = r.EmptyTuple();
    EXPECT_EQ(e->Arity(), 2);
    EXPECT_TRUE(e->HasKey("b"));
    EXPECT_EQ(e->Value("b"), "");
    EXPECT_EQ(Relation().EmptyTuple()->Arity(), 0);
}

TEST(Relation, InsertingAnEqualRowKeepsTheCardinality) {
    Relation r = makeRelation("a,b", {{"1", "x"}, {"2", "y"}});
    // The row is built without r's header and with its fields in another order, yet counts as
    // equal to the first row, since the values agree by column name.
    r.tuples.SetValue(Tuple::FromFields(TextDict{{"b", "x"}, {"a", "1"}}));
    EXPECT_EQ(r.Cardinality(), 2);
}

TEST(Relation, CloneIsIndependentAndSharesOnlyGlobalsAndFunctions) {
    auto globals = std::make_shared<TextDict>(TextDict{{"v", "1"}});
    Relation r = makeRelation("a,b", {{"1", "x"}, {"2", "y"}}, globals);
    r.formats.set("a", "%.2f");
    r.labels.set("a", "Amount");
    r.functions = std::make_shared<FunctionDict>();
    r.aggregators = std::make_shared<AggregatorDict>();
    // Does nothing; it only has to be non-null, so that the clone's null Notifier proves it was
    // left out.
    struct Quiet : RelationNotifier {
        void SetMessage(int64_t) override {}
    };
    r.Notifier = std::make_shared<Quiet>();

    Relation c = r.Clone();
    EXPECT_EQ(c.header->names(), r.header->names());
    EXPECT_EQ(rowsOf(c), rowsOf(r));
    // The rows themselves are shared by pointer; the list that holds them is not, as the insertion
    // into c below shows.
    EXPECT_EQ(c.tuples.Value(1).get(), r.tuples.Value(1).get());
    EXPECT_EQ(c.globals, globals);
    EXPECT_EQ(c.functions, r.functions);
    EXPECT_EQ(c.aggregators, nullptr);
    EXPECT_EQ(c.Notifier, nullptr);
    EXPECT_EQ(*c.formats.find("a"), "%.2f");
    EXPECT_EQ(*c.labels.find("a"), "Amount");

    c.tuples.SetValue(Tuple::Make(c.header, {"3", "z"}));
    c.formats.set("a", "%d");
    c.AddColumn("extra");
    EXPECT_EQ(r.Cardinality(), 2);
    EXPECT_EQ(*r.formats.find("a"), "%.2f");
    EXPECT_EQ(r.Arity(), 2);
}

TEST(Relation, MovedFromRelationIsEmptyAndUsable) {
    Relation a = makeRelation("a", {{"1"}, {"2"}});
    a.tuples.Remove(int64_t{0});
    Relation b = std::move(a);
    EXPECT_EQ(rowsOf(b), (Rows{{"2"}}));
    EXPECT_EQ(a.Arity(), 0);  // NOLINT(bugprone-use-after-move): the state is specified
    EXPECT_EQ(a.Cardinality(), 0);
    EXPECT_THROW(a.tuples.Value(0), OutOfBoundsError);
    // The moved-from relation must take a new column and row, and find that row by hash from a
    // separately built equal one.
    a.AddColumn("x");
    a.tuples.SetValue(Tuple::Make(a.header, {"y"}));
    EXPECT_TRUE(a.tuples.HasHash(*Tuple::Make(a.header, {"y"})));
    // Assigning over a relation that still holds a row must replace that row, not add to it.
    b = std::move(a);
    EXPECT_EQ(rowsOf(b), (Rows{{"y"}}));
}

TEST(Relation, CloneKeepsAHeaderThatWouldNotPassValidationAgain) {
    // Imports may take names as they stand; a name ending in "^" must not
    // be resolved again either.
    auto globals = std::make_shared<TextDict>(TextDict{{"x", "other"}});
    Relation r(Relation::FromText("", globals));
    // Assigning the header directly bypasses the name check. Were the names checked again, "first
    // name" would fail for its space and "x^" would turn into "other".
    r.header = Header::Make({"first name", "x^"});
    r.tuples.SetValue(Tuple::Make(r.header, {"ann", "1"}));
    const Relation c = r.Clone();
    EXPECT_EQ(c.header->names(), (Names{"first name", "x^"}));
    EXPECT_EQ(rowsOf(c), (Rows{{"ann", "1"}}));
}

}  // namespace
}  // namespace vornic
