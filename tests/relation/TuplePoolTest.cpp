// The row pool gives its memory back once every row of a large relation is
// gone, and keeps a small reserve when rows come and go one at a time; rows
// made, shared and dropped on several threads at once leave it as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "relation/Tuple.h"
#include "relation/TuplePool.h"

namespace vornic {
namespace {

TEST(TuplePool, ReturnsBlocksWhenTheLastRowOfMuchMemoryIsFreed) {
    const size_t before = TuplePool::usage().reserved;
    void* probe = TuplePool::allocate(64);
    if (TuplePool::usage().reserved == 0) {
        TuplePool::release(probe, 64);
        GTEST_SKIP() << "rows are plain heap allocations in this build";
    }
    std::vector<void*> rows;
    for (int i = 0; i < 200'000; ++i) rows.push_back(TuplePool::allocate(512));  // about 100 MB
    EXPECT_GT(TuplePool::usage().reserved, size_t{64} << 20);
    for (void* p : rows) TuplePool::release(p, 512);
    EXPECT_GT(TuplePool::usage().reserved, 0u);  // the probe row still lives
    TuplePool::release(probe, 64);
    // Other tests' rows may still be alive; then nothing is returned yet.
    if (TuplePool::usage().inUse == 0) {
        EXPECT_EQ(TuplePool::usage().reserved, 0u);
    }
    // A small pool is kept when it empties.
    void* one = TuplePool::allocate(32);
    TuplePool::release(one, 32);
    EXPECT_LE(TuplePool::usage().reserved, std::max(before, size_t{2} << 20));
}

// Rows are made on one thread and often dropped on another (a window thread
// drops a run's results), and derived rows share their parents across
// threads: every count and every free list must come out as it went in.
TEST(TuplePool, RowsMadeSharedAndDroppedOnSeveralThreads) {
    constexpr int kThreads = 6;
    constexpr int kRowsPerThread = 20'000;
    constexpr int kParents = 8;
    const size_t inUseBefore = TuplePool::usage().inUse;

    // Shared parents over (k, a, b): plain ones, and ones two steps down a
    // chain, so a row widened and joined from them is as deep as a row may
    // be and the join copies instead of linking. Some values pass 255 bytes.
    const HeaderRef base = Header::Make({"k", "a", "b"});
    const auto parentValues = [](int j) {
        return std::vector<std::string>{std::string("k").append(std::to_string(j)),
                                        std::string(j % 3 == 0 ? 300 : 7, char('a' + j)),
                                        std::string("b").append(std::to_string(j))};
    };
    std::vector<TupleRef> parents;
    {
        const HeaderRef k = Header::Make({"k"});
        const HeaderRef ka = Header::Make({"k", "a"});
        for (int j = 0; j < kParents; ++j) {
            const std::vector<std::string> v = parentValues(j);
            if (j % 2 == 0) {
                parents.push_back(Tuple::Make(base, v));
            } else {
                const TupleRef root = Tuple::Make(k, {v[0]});
                const std::string_view a[] = {v[1]}, b[] = {v[2]};
                parents.push_back(Tuple::Widen(base, Tuple::Widen(ka, root, a), b));
            }
        }
    }
    const HeaderRef partnerHeader = Header::Make({"k2", "x", "y"});
    const auto partnerValues = [](int m) {
        return std::vector<std::string>{std::string("p").append(std::to_string(m)),
                                        std::string("x").append(std::to_string(m)),
                                        std::string(m % 2 == 1 ? 260 : 3, 'y')};
    };
    std::vector<TupleRef> partners;
    for (int m = 0; m < kParents; ++m) partners.push_back(Tuple::Make(partnerHeader, partnerValues(m)));
    const HeaderRef widened = Header::Make({"k", "a", "b", "w"});
    const HeaderRef joined = Header::MakeJoined({"k", "a", "b", "w", "x", "y"}, partnerHeader, {1, 2});
    const uint32_t baseCount = base->useCount(), partnerHeaderCount = partnerHeader->useCount();

    // A row and what it must read: a plain row of a size class chosen by
    // its number (some over the pooled sizes), a row widened from a shared
    // parent, or that row joined to a shared partner.
    enum class Kind { Plain, Widened, Joined };
    struct Item {
        TupleRef row;
        Kind kind;
        int number;
    };
    const auto plainValues = [](int number) {
        static constexpr size_t kLengths[] = {0, 9, 70, 300, 700};
        return std::vector<std::string>{std::to_string(number),
                                        std::string(kLengths[number % 5], char('a' + number % 26)), ""};
    };
    const auto expected = [&](Kind kind, int number) {
        if (kind == Kind::Plain) return plainValues(number);
        std::vector<std::string> v = parentValues(number % kParents);
        v.push_back(std::string("w").append(std::to_string(number)));
        if (kind == Kind::Joined) {
            const std::vector<std::string> p = partnerValues(number / kParents % kParents);
            v.push_back(p[1]);
            v.push_back(p[2]);
        }
        return v;
    };

    struct Inbox {
        std::mutex lock;
        std::vector<Item> items;
    };
    std::vector<Inbox> inboxes(kThreads);
    std::atomic<int> producing{kThreads};
    std::atomic<int> received{0}, damaged{0};

    const auto check = [&](const Item& item) {
        const std::vector<std::string> want = expected(item.kind, item.number);
        bool intact = static_cast<size_t>(item.row->Arity()) == want.size();
        for (size_t i = 0; intact && i < want.size(); ++i) intact = item.row->ValueAt(i) == want[i];
        if (!intact) ++damaged;
        ++received;
    };
    const auto drain = [&](Inbox& box) {
        std::vector<Item> items;
        {
            const std::lock_guard<std::mutex> guard(box.lock);
            items.swap(box.items);
        }
        for (const Item& item : items) check(item);  // then dropped here, on this thread
    };

    const auto work = [&](int t) {
        Inbox& next = inboxes[(t + 1) % kThreads];
        std::vector<TupleRef> kept(32);  // rows dropped out of the order they were made in
        for (int s = 0; s < kRowsPerThread; ++s) {
            const int number = t * kRowsPerThread + s;
            const std::string w = std::string("w").append(std::to_string(number));
            const std::string_view own[] = {w};
            TupleRef plain = Tuple::Make(base, plainValues(number));
            TupleRef wide = Tuple::Widen(widened, parents[number % kParents], own);
            TupleRef join = Tuple::Join(joined, wide, *partners[number / kParents % kParents]);
            std::vector<Item> out;
            // The joined row goes alone now and then, so its parent, made
            // here, is dropped last over there.
            if (s % 3 != 0) out.push_back({std::move(join), Kind::Joined, number});
            if (s % 4 == 0) out.push_back({std::move(wide), Kind::Widened, number});
            if (s % 2 == 0) out.push_back({std::move(plain), Kind::Plain, number});
            kept[s % kept.size()] = plain ? plain : wide ? wide : join;
            {
                const std::lock_guard<std::mutex> guard(next.lock);
                for (Item& item : out) next.items.push_back(std::move(item));
            }
            if (s % 64 == 0) drain(inboxes[t]);
        }
        kept.clear();
        --producing;
        while (producing.load() != 0) {
            drain(inboxes[t]);
            std::this_thread::yield();
        }
        drain(inboxes[t]);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (std::thread& th : threads) th.join();

    int sent = 0;
    for (int s = 0; s < kRowsPerThread; ++s) sent += (s % 3 != 0) + (s % 4 == 0) + (s % 2 == 0);
    EXPECT_EQ(received.load(), kThreads * sent);
    EXPECT_EQ(damaged.load(), 0);
    // Every row made from the shared rows is gone, and only our own
    // references to them and their headers are left.
    for (const TupleRef& p : parents) EXPECT_EQ(p->useCount(), 1u);
    for (const TupleRef& p : partners) EXPECT_EQ(p->useCount(), 1u);
    EXPECT_EQ(base->useCount(), baseCount);
    EXPECT_EQ(partnerHeader->useCount(), partnerHeaderCount);
    parents.clear();
    partners.clear();
    EXPECT_EQ(TuplePool::usage().inUse, inUseBefore);
}

// A list's drop frees its rows in batches and gives back the references
// to their headers gathered: rows over more headers than it gathers at
// once, interleaved, plain, widened over shared parents and joined to
// shared partners, with holes, in lists longer and shorter than a batch,
// dropped on two threads while a third makes and drops rows one by one.
// Every count and the pool come out as they went in.
TEST(TuplePool, ListsDroppedAtOnceGiveBackEveryRowAndReference) {
    constexpr int kHeaders = 7;  // more than a drop gathers at once
    const size_t inUseBefore = TuplePool::usage().inUse;
    std::vector<HeaderRef> plainHeaders, wideHeaders, joinedHeaders;
    const HeaderRef parentHeader = Header::Make({"k", "a"});
    const HeaderRef partnerHeader = Header::Make({"k2", "p"});
    for (int h = 0; h < kHeaders; ++h) {
        const std::string w = "w" + std::to_string(h);
        plainHeaders.push_back(Header::Make({"k", "a", w}));
        wideHeaders.push_back(Header::Make({"k", "a", w}));
        joinedHeaders.push_back(Header::MakeJoined({"k", "a", w, "p"}, partnerHeader, {1}));
    }
    std::vector<TupleRef> parents, partners;
    for (int j = 0; j < 5; ++j) {
        parents.push_back(Tuple::Make(parentHeader, {std::to_string(j), std::string(j * 40, 'a')}));
        partners.push_back(Tuple::Make(partnerHeader, {std::to_string(j), std::string(j * 70, 'p')}));
    }
    std::vector<uint32_t> headerCounts;
    const auto counts = [&] {
        std::vector<uint32_t> c;
        for (const auto* hs : {&plainHeaders, &wideHeaders, &joinedHeaders}) {
            for (const HeaderRef& h : *hs) c.push_back(h->useCount());
        }
        return c;
    };
    headerCounts = counts();
    const size_t inUseWithShared = TuplePool::usage().inUse;

    // Row i of a list: its kind and header by i, some values long enough
    // for the wider offsets; every eleventh slot a hole.
    const auto makeList = [&](size_t n, int seed) {
        std::vector<TupleRef> list(n);
        for (size_t i = 0; i < n; ++i) {
            if (i % 11 == 10) continue;
            const int h = static_cast<int>((i * 3 + seed) % kHeaders);
            const std::string own(i % 13 == 0 ? 280 : i % 7, 'x');
            const std::string_view ownView[] = {own};
            const TupleRef& parent = parents[i % parents.size()];
            switch ((i + seed) % 3) {
            case 0:
                list[i] = Tuple::Make(plainHeaders[h], {std::to_string(i), std::string("a"), own});
                break;
            case 1:
                list[i] = Tuple::Widen(wideHeaders[h], parent, ownView);
                break;
            default:
                list[i] = Tuple::Join(joinedHeaders[h], Tuple::Widen(wideHeaders[h], parent, ownView),
                                      *partners[i % partners.size()]);
                break;
            }
        }
        return list;
    };
    // As a list drops its slots: the refs end in place, in storage that
    // outlives them.
    const auto dropAll = [](std::vector<TupleRef>& list) {
        const size_t n = list.size();
        std::allocator<TupleRef> alloc;
        TupleRef* slots = alloc.allocate(n);
        for (size_t i = 0; i < n; ++i) std::construct_at(slots + i, std::move(list[i]));
        list.clear();
        Tuple::DestroyRefs(slots, n);
        alloc.deallocate(slots, n);
    };

    for (const size_t n : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{257}, size_t{5000}}) {
        std::vector<TupleRef> list = makeList(n, static_cast<int>(n));
        dropAll(list);
        EXPECT_EQ(counts(), headerCounts) << n;
        EXPECT_EQ(TuplePool::usage().inUse, inUseWithShared) << n;
    }

    // Two lists over the same parents, partners and headers dropped at
    // once on two threads, while a third makes and drops single rows.
    for (int round = 0; round < 4; ++round) {
        std::vector<TupleRef> first = makeList(20'000, round), second = makeList(20'000, round + 1);
        std::atomic<int> dropping{2};
        std::thread a([&] { dropAll(first); --dropping; });
        std::thread b([&] { dropAll(second); --dropping; });
        std::thread c([&] {
            int i = 0;
            while (dropping.load() != 0 || i < 1000) {
                const std::string_view own[] = {"z"};
                TupleRef row = Tuple::Widen(wideHeaders[i % kHeaders], parents[i % parents.size()], own);
                if (row->ValueAt(2) != "z") ADD_FAILURE();
                ++i;
            }
        });
        a.join();
        b.join();
        c.join();
        EXPECT_EQ(counts(), headerCounts) << round;
        for (const TupleRef& p : parents) EXPECT_EQ(p->useCount(), 1u);
        for (const TupleRef& p : partners) EXPECT_EQ(p->useCount(), 1u);
        EXPECT_EQ(TuplePool::usage().inUse, inUseWithShared) << round;
    }
    parents.clear();
    partners.clear();
    EXPECT_EQ(TuplePool::usage().inUse, inUseBefore);
}

// Under a limit of the address space a few blocks above what the process
// maps now, takes 512-byte rows until the pool is refused a block; 0 when
// the rows handed out, and only they, were counted and all went back.
int allocateUntilRefused() {
    std::ifstream status("/proc/self/status");
    std::string word;
    size_t kb = 0;
    while (status >> word) {
        if (word == "VmSize:") status >> kb;
    }
    const rlim_t limit = (kb << 10) + (size_t{24} << 20);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0) return 2;
    const size_t before = TuplePool::usage().inUse;
    std::vector<void*> rows;
    rows.reserve(size_t{1} << 20);
    try {
        for (;;) rows.push_back(TuplePool::allocate(512));
    } catch (const std::bad_alloc&) {
    }
    const bool counted = TuplePool::usage().inUse == before + rows.size() * 512;
    for (void* p : rows) TuplePool::release(p, 512);
    return counted && TuplePool::usage().inUse == before && !rows.empty() ? 0 : 1;
}

// When the system has no memory left for a new block, the row that asked
// for it is not counted as in use: the pool's figures stay true, and it
// empties (and can give its blocks back) once the rows it did hand out go.
TEST(TuplePool, ARowRefusedForLackOfMemoryIsNotCounted) {
    void* probe = TuplePool::allocate(64);
    const bool pooled = TuplePool::usage().reserved != 0;
    TuplePool::release(probe, 64);
    if (!pooled) GTEST_SKIP() << "rows are plain heap allocations in this build";
    EXPECT_EXIT(std::exit(allocateUntilRefused()), ::testing::ExitedWithCode(0), "");
}

// Rows take their size to the next multiple of four bytes, so about half of
// them start 4 bytes past a multiple of 8, where their header pointer,
// their parent and partner links and, once freed, the pool's free-list
// link sit unaligned. Rows of every 4-byte size step, plain, widened and
// joined over such rows, read back every value, hash and compare as the
// plain rows of the same values, and give back exactly what they took,
// also when freed and made again from the free lists.
TEST(TuplePool, RowsOfEveryFourByteStepReadAndFreeWherever) {
    const size_t inUseBefore = TuplePool::usage().inUse;
    const bool pooled = [] {
        void* probe = TuplePool::allocate(64);
        const bool p = TuplePool::usage().inUse != 0;
        TuplePool::release(probe, 64);
        return p;
    }();
    const HeaderRef base = Header::Make({"k", "v"});
    const HeaderRef wide = Header::Make({"k", "v", "w"});
    const HeaderRef partnerHeader = Header::Make({"k2", "p"});
    const HeaderRef joined = Header::MakeJoined({"k", "v", "w", "p"}, partnerHeader, {1});
    const HeaderRef flatJoined = Header::Make({"k", "v", "w", "p"});
    const HeaderRef flatWide = Header::Make({"k", "v", "w"});
    const uint32_t baseCount = base->useCount(), partnerHeaderCount = partnerHeader->useCount();

    for (int round = 0; round < 2; ++round) {  // the second from the free lists
        std::vector<TupleRef> rows;
        size_t offFour = 0;
        for (size_t n = 0; n < 160; ++n) {
            const std::string k = std::to_string(n + 1000 * round);
            const std::string v(n, static_cast<char>('a' + n % 26));
            const std::string w(n % 9, 'w');
            const std::string p(n % 5, 'p');
            const TupleRef plain = Tuple::Make(base, {k, v});
            const std::string_view own[] = {w};
            const TupleRef widened = Tuple::WidenByOne(wide, plain, w);
            const TupleRef widenedSpan = Tuple::Widen(wide, plain, own);
            const TupleRef partner = Tuple::Make(partnerHeader, {k, p});
            const TupleRef join = Tuple::Join(joined, widened, *partner);
            for (const TupleRef& r : {plain, widened, widenedSpan, partner, join}) {
                offFour += reinterpret_cast<uintptr_t>(r.get()) % 8 == 4;
            }
            EXPECT_EQ(widened->ValueAt(0), k);
            EXPECT_EQ(widened->ValueAt(1), v);
            EXPECT_EQ(widened->ValueAt(2), w);
            EXPECT_EQ(&widened->header(), wide.get());
            EXPECT_EQ(join->Value("p"), p);
            EXPECT_EQ(join->Value("w"), w);
            EXPECT_EQ(join->Value("v"), v);
            const TupleRef flatW = Tuple::Make(flatWide, {k, v, w});
            const TupleRef flatJ = Tuple::Make(flatJoined, {k, v, w, p});
            EXPECT_TRUE(Tuple::SameRow(*widened, *flatW));
            EXPECT_TRUE(Tuple::SameRow(*widenedSpan, *widened));
            EXPECT_TRUE(Tuple::SameRow(*join, *flatJ));
            EXPECT_EQ(widened->Hash(), flatW->Hash());
            EXPECT_EQ(join->Hash(), flatJ->Hash());
            rows.insert(rows.end(), {plain, widened, widenedSpan, partner, join, flatW, flatJ});
        }
        if (pooled) {
            EXPECT_GT(offFour, 100u) << "rows should also start 4 bytes past a multiple of 8";
        }
        // Dropped out of the order they were made in, the list's way and
        // one by one.
        const size_t n = rows.size() / 2;
        auto* odd = static_cast<TupleRef*>(::operator new(n * sizeof(TupleRef)));
        for (size_t i = 0; i < n; ++i) new (odd + i) TupleRef(std::move(rows[2 * i + 1]));
        Tuple::DestroyRefs(odd, n);
        ::operator delete(odd);
        while (!rows.empty()) rows.pop_back();
    }
    EXPECT_EQ(base->useCount(), baseCount);
    EXPECT_EQ(partnerHeader->useCount(), partnerHeaderCount);
    EXPECT_EQ(TuplePool::usage().inUse, inUseBefore);
}

}  // namespace
}  // namespace vornic
