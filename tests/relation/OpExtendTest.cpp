// Extend: the new last column, rownumber, the statement form, the errors,
// and that a failure leaves header and rows exactly as they were.
#include <gtest/gtest.h>

#include <atomic>

#include "RelationTestSupport.h"
#include "base/RunControl.h"
#include "relation/RowFreer.h"

namespace vornic {
namespace {

using testing::columnOf;
using testing::makeRelation;
using testing::Raised;
using testing::raised;
using testing::Rows;
using testing::rowsOf;
using testing::snapshot;
using Values = std::vector<std::string>;

TEST(Extend, AppendsTheExpressionsDisplayValue) {
    Relation r = makeRelation("price,qty", {{"2", "3"}, {"1.5", "2"}});
    r.Extend(std::string_view("total = price * qty"));
    EXPECT_EQ(r.header->names(), (Values{"price", "qty", "total"}));
    EXPECT_EQ(rowsOf(r), (Rows{{"2", "3", "6"}, {"1.5", "2", "3"}}));
    r.Extend("blank", "");
    EXPECT_EQ(columnOf(r, "blank"), (Values{"", ""}));
    // Every row has exactly the header's columns: a union with a relation
    // over them succeeds.
    r.Union(makeRelation("blank,total,qty,price", {{"", "1", "1", "1"}}));
    EXPECT_EQ(r.Cardinality(), 3);
}

TEST(Extend, RownumberIsThePositionAndNeverStored) {
    Relation r = makeRelation("rownumber", {{"a"}, {"b"}, {"c"}});
    r.Extend(std::string_view("n = rownumber"));
    EXPECT_EQ(rowsOf(r), (Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}

TEST(Extend, IndirectNames) {
    Relation r = makeRelation("a", {{"1"}}, std::make_shared<TextDict>(TextDict{{"col", "total"}}));
    r.Extend(std::string_view("col^ = 1"));
    EXPECT_EQ(r.header->names(), (Values{"a", "total"}));
    EXPECT_EQ(raised([&] { r.Extend(std::string_view("col^ = 2")); }),
              (Raised{"Extend column exists already", 601}));
}

TEST(Extend, FailuresLeaveHeaderAndRowsAsTheyWere) {
    Relation r = makeRelation("price,qty", {{"2", "3"}, {"0", "1"}, {"5", "0"}});
    auto notifier = std::make_shared<testing::ProgressRecorder>();
    r.Notifier = notifier;
    const auto before = snapshot(r);
    const auto error = [&](const char* statement) { return raised([&] { r.Extend(std::string_view(statement)); }); };
    EXPECT_EQ(error("price = 1"), (Raised{"Extend column exists already", 601}));
    EXPECT_EQ(error("1x = 1"), (Raised{"Invalid name", 102}));
    EXPECT_EQ(error("v^ = 1"), (Raised{"Invalid name", 102}));
    EXPECT_EQ(error("x=1"), (Raised{"Extend missing =", 601}));
    EXPECT_EQ(error(""), (Raised{"Extend missing =", 601}));
    EXPECT_EQ(error("x = 1 +"), (Raised{"stack <2", 102}));
    EXPECT_EQ(error("x = (1").number, 21);
    // Fails at the third row, after two rows were built.
    EXPECT_EQ(error("x = qty = 0 and nosuch()").message.rfind("Function not defined", 0), 0u);
    EXPECT_EQ(snapshot(r), before);
    // The relation is still whole: a union over the old header succeeds.
    r.Union(makeRelation("qty,price", {{"9", "9"}}));
    EXPECT_EQ(r.Cardinality(), 4);
}

TEST(Extend, WithoutRowsAddsTheColumnAndClearsTheNotifier) {
    Relation r = makeRelation("a", {});
    r.Notifier = std::make_shared<testing::ProgressRecorder>();
    r.Extend(std::string_view("b = nosuch()"));
    EXPECT_EQ(r.header->names(), (Values{"a", "b"}));
    EXPECT_EQ(r.Notifier, nullptr);
}

// The starting stores of the table below.
enum class ExtendStart { Own, Borrowed, Shared };

// The table below over one starting store.
void expectExtendInPlaceOrRebuilt(const ExtendStart start) {
    using Start = ExtendStart;
    constexpr int kRows = 24000;  // a stop or an error past the 16,384 rows the freer takes
    // Progress is reported every 4000 rows: a stop asked at the sixth
    // report lands in the yield after row 20,000.
    struct StopAt : RelationNotifier {
        std::atomic<bool>* stop = nullptr;
        int reports = 0;
        void SetMessage(int64_t) override {
            if (++reports == 6) stop->store(true);
        }
    };
    enum class End { Done, Error, Stop };
    // The values, made once: every case makes its relation of them afresh.
    Rows rows;
    for (int i = 0; i < kRows; ++i) rows.push_back({std::to_string(i), std::to_string(i % 7)});
    for (const bool holes : {false, true}) {
        for (const bool foreign : {false, true}) {
            for (const End end : {End::Done, End::Error, End::Stop}) {
                SCOPED_TRACE(::testing::Message() << "start " << static_cast<int>(start) << " holes " << holes
                                                  << " foreign " << foreign << " end " << static_cast<int>(end));
                Relation base = makeRelation("k,q", rows);
                Relation clone = base.Clone();  // holds the rows as the read cache would
                Relation r = base.Clone();
                base = Relation();
                if (start == Start::Borrowed) r.Select1("k != 3");                              // a borrowing list
                if (start == Start::Own) r.tuples.SetValue(Tuple::Make(r.header, {"x", "1"}));  // a list of its own
                if (foreign) {
                    // Rows over another header object (names in another order), late in the store.
                    r.Union(makeRelation("q,k", {{"3", "y1"}, {"4", "y2"}}));
                }
                if (holes) {
                    r.tuples.Remove(int64_t{5});
                    r.tuples.Remove(int64_t{kRows / 2});
                }
                const auto before = snapshot(r);
                const TupleRef* const list = r.tuples.Slots().data();
                std::vector<uint32_t> counts;
                for (const TupleRef& t : r.tuples) counts.push_back(t->useCount());
                std::atomic<bool> stopFlag{false};
                auto stopper = std::make_shared<StopAt>();
                stopper->stop = &stopFlag;
                if (end == End::Stop) r.Notifier = stopper;
                const char* const statement = end == End::Error ? "z = k = 21000 and nosuch()" : "z = q * 2";
                if (end == End::Done) {
                    // The rows a rebuilt store gives: over a copy that
                    // shares the rows (it lets go of them first).
                    Relation expected = r.Clone();
                    expected.Extend(std::string_view(statement));
                    r.Extend(std::string_view(statement));
                    EXPECT_EQ(rowsOf(r), rowsOf(expected));
                    EXPECT_EQ(r.header->names(), expected.header->names());
                    EXPECT_EQ(r.Cardinality(), static_cast<int64_t>(before.rows.size()));
                    // In place: the same list.
                    if (start != Start::Shared && !foreign) {
                        EXPECT_EQ(r.tuples.Slots().data(), list);
                    }
                    size_t i = 0;
                    for (const TupleRef& t : r.tuples) {
                        if (!foreign && start != Start::Shared) {
                            EXPECT_EQ(t->ParentRow(), before.rows[i]);
                        }
                        ++i;
                    }
                    // Searchable by the new rows, not the old.
                    EXPECT_NE(r.tuples.Lookup(*Tuple::Make(r.header, {"7", "0", "0"})), nullptr);
                    EXPECT_EQ(r.tuples.Lookup(*Tuple::Make(Header::Make({"k", "q"}), {"7", "0"})), nullptr);
                } else {
                    {
                        StopFlagScope scope(stopFlag);
                        if (end == End::Stop) {
                            EXPECT_THROW(r.Extend(std::string_view(statement)), RunStopped);
                        } else {
                            EXPECT_THROW(r.Extend(std::string_view(statement)), ScriptError);
                        }
                    }
                    r.Notifier = nullptr;
                    auto after = snapshot(r);
                    after.notifier = before.notifier;
                    EXPECT_EQ(after, before);
                    if (start != Start::Shared && !foreign) {
                        EXPECT_EQ(r.tuples.Slots().data(), list);
                    }
                    RowFreer::Drain();
                    size_t i = 0;
                    for (const TupleRef& t : r.tuples) EXPECT_EQ(t->useCount(), counts[i++]);
                    EXPECT_NE(r.tuples.Lookup(*Tuple::Make(Header::Make({"k", "q"}), {"7", "0"})), nullptr);
                }
                EXPECT_EQ(clone.Cardinality(), kRows);
                EXPECT_EQ(clone.header->names(), (Values{"k", "q"}));
                EXPECT_EQ(clone.tuples.Value(int64_t{5})->ValueAt(0), "5");
            }
        }
    }
}

// A store whose rows no other store shares gets its new rows in place,
// over its own list or one borrowed from a clone (a select over a relation
// the read cache holds); a shared one is rebuilt. Table: those starting
// stores (a test each: together they were long under the sanitizers), with
// holes or not, some rows over another header (the in-place pass gives up
// there and starts again aside); each either extended (the same rows as the
// rebuilt store gives, every row holding the old one), or failing at a row
// (an error) or at a row's yield (a stop) past the first thousands: header,
// rows, row objects and every count as before, the clone untouched, and the
// store still searchable.
TEST(Extend, InPlaceOrRebuiltTheSameRowsAndAFailureLeavesEverythingAsItWasOverItsOwnRows) {
    expectExtendInPlaceOrRebuilt(ExtendStart::Own);
}
TEST(Extend, InPlaceOrRebuiltTheSameRowsAndAFailureLeavesEverythingAsItWasOverBorrowedRows) {
    expectExtendInPlaceOrRebuilt(ExtendStart::Borrowed);
}
TEST(Extend, InPlaceOrRebuiltTheSameRowsAndAFailureLeavesEverythingAsItWasOverSharedRows) {
    expectExtendInPlaceOrRebuilt(ExtendStart::Shared);
}

}  // namespace
}  // namespace vornic
