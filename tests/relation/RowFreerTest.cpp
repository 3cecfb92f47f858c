// The freer's thread: lists handed from several threads at once are all
// released, rows still held elsewhere survive with their counts right, and
// a forked child (which has no freer thread) releases its rows itself.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "relation/Header.h"
#include "relation/RowFreer.h"
#include "relation/Tuple.h"

namespace vornic {
namespace {

std::vector<TupleRef> rowsOf(const HeaderRef& header, int first, int count) {
    std::vector<TupleRef> rows;
    for (int i = first; i < first + count; ++i) rows.push_back(Tuple::Make(header, {std::to_string(i)}));
    return rows;
}

TEST(RowFreer, ListsFromManyThreadsAreReleasedAndSharedRowsSurvive) {
    const HeaderRef header = Header::Make({"a"});
    const uint32_t headerCount = header->useCount();
    std::vector<TupleRef> shared = rowsOf(header, 0, 1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                std::vector<TupleRef> rows = rowsOf(header, 1000 + t * 100000 + round * 1000, 1000);
                rows.insert(rows.end(), shared.begin(), shared.end());
                RowFreer::Hand(std::move(rows));
                EXPECT_TRUE(rows.empty());
            }
        });
    }
    for (std::thread& t : threads) t.join();
    RowFreer::Drain();
    for (const TupleRef& r : shared) ASSERT_EQ(r->useCount(), 1u);
    shared.clear();
    EXPECT_EQ(header->useCount(), headerCount) << "every handed row was released";
}

TEST(RowFreer, AForkedChildReleasesItsRowsItself) {
    const HeaderRef header = Header::Make({"a"});
    RowFreer::Hand(rowsOf(header, 0, 10));  // the parent's thread runs
    std::vector<TupleRef> kept = rowsOf(header, 0, 100);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<TupleRef> copy = kept;
        RowFreer::Hand(std::move(copy));
        RowFreer::Drain();
        ::_exit(kept.front()->useCount() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "released in the child, at once";
}

// A guarded text that is large when its guard goes is taken away to be
// given back on the freer's thread (a stop while it was built, or the end
// of its use); a small one, or one whose guard was released (the text is
// returned to a caller), stays where it is.
TEST(RowFreer, ALargeTextIsGivenBackByTheFreerUnlessReleased) {
    const struct {
        size_t bytes;
        bool release;
        bool taken;
    } cases[] = {
        {100, false, false},
        {size_t{16} << 20, false, true},
        {size_t{16} << 20, true, false},
    };
    for (const auto& c : cases) {
        std::string text(c.bytes, 'x');
        {
            RowFreer::TextGuard guard(text);
            if (c.release) guard.release();
        }
        EXPECT_EQ(text.empty(), c.taken) << c.bytes << (c.release ? " released" : "");
        if (!c.taken) {
            EXPECT_EQ(text.size(), c.bytes);
        }
    }
    RowFreer::Drain();
}

}  // namespace
}  // namespace vornic
