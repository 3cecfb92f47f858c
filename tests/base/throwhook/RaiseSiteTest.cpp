// Raise sites: the frames of a raise, ours and the standard library's, named
// with the raising function first; none inside an error-line scope, with the
// recording off, or for an exception never thrown; the slots given back and
// the objects destroyed as before; a raise site that crosses threads.
#include "base/RaiseSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Errors.h"

namespace vornic::raisesite_test {

// Raising functions with names to look for; out of line, so that each keeps
// a frame of its own.
[[gnu::noinline, gnu::noclone]] void raiseOurError() { throw ScriptError("ours", 7); }

[[gnu::noinline, gnu::noclone]] int raiseFromTheLibrary() {
    const std::vector<int> empty;
    return empty.at(3);  // std::out_of_range, raised inside the library
}

[[gnu::noinline, gnu::noclone]] int raiseFromAParse() { return std::stoi("not a number"); }

int gDestroyed = 0;

struct Counted : std::runtime_error {
    Counted() : std::runtime_error("counted") {}
    Counted(const Counted& other) = default;
    ~Counted() override { ++gDestroyed; }
};

[[gnu::noinline, gnu::noclone]] void raiseCounted() { throw Counted(); }

namespace {

// Whether our sources carry line tables (scripts/line_tables.cmake): a
// frame then names its file and line too.
constexpr bool kLineTables = VORNIC_LINE_TABLES;

// The raise site of what body raises, taken in its catch. Out of line, so
// that its frame is named from the symbol table too, where no line tables
// name the calls inlined into a frame.
[[gnu::noinline]] std::vector<std::string> raiseSiteOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return RaiseSiteOf(e);
    }
    ADD_FAILURE() << "nothing was raised";
    return {};
}

// The index of the first frame that names function, or -1.
int frameNaming(const std::vector<std::string>& frames, const std::string& function) {
    const auto it = std::find_if(frames.begin(), frames.end(),
                                 [&](const std::string& f) { return f.find(function) != std::string::npos; });
    return it == frames.end() ? -1 : static_cast<int>(it - frames.begin());
}

std::string joined(const std::vector<std::string>& frames) {
    std::string out;
    for (const std::string& f : frames) out += f + "\n";
    return out;
}

class RaiseSiteTest : public ::testing::Test {
protected:
    void SetUp() override { RecordRaiseSites(true); }
    void TearDown() override { RecordRaiseSites(false); }
};

TEST_F(RaiseSiteTest, NamesTheRaisingFunctionAndItsCallers) {
    struct Case {
        const char* function;
        std::function<void()> body;
        // Our raise is the first frame; the library's own frames come
        // before the caller in a library raise.
        bool first;
    } cases[] = {
        {"raisesite_test::raiseOurError", raiseOurError, true},
        {"raisesite_test::raiseCounted", raiseCounted, true},
        {"raisesite_test::raiseFromTheLibrary", [] { raiseFromTheLibrary(); }, false},
        {"raisesite_test::raiseFromAParse", [] { raiseFromAParse(); }, false},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> frames = raiseSiteOf(c.body);
        const int raiser = frameNaming(frames, c.function);
        ASSERT_GE(raiser, 0) << c.function << " missing from\n" << joined(frames);
        if (c.first) {
            EXPECT_EQ(raiser, 0) << joined(frames);
        }
        // The callers follow, outwards.
        EXPECT_GT(frameNaming(frames, "raiseSiteOf"), raiser) << joined(frames);
        // Line tables give the raiser's file and line; without them, the
        // symbol table gives its program.
        const std::string& named = frames[static_cast<size_t>(raiser)];
        EXPECT_NE(named.find(kLineTables ? " at " : " in "), std::string::npos) << named;
        EXPECT_NE(named.find(kLineTables ? "RaiseSiteTest.cpp:" : "base_throwhook_tests"), std::string::npos) << named;
    }
}

TEST_F(RaiseSiteTest, NoneInsideAnErrorLineScopeWithRecordingOffOrWithoutAThrow) {
    EXPECT_TRUE(raiseSiteOf([] {
                    const ErrorLineScope scope;
                    raiseOurError();
                }).empty());
    EXPECT_TRUE(raiseSiteOf([] {
                    const ErrorLineScope outer;
                    {
                        const ErrorLineScope inner;
                    }
                    raiseFromTheLibrary();
                }).empty());
    // The scope ends with its block.
    EXPECT_FALSE(raiseSiteOf([] {
                     { const ErrorLineScope scope; }
                     raiseOurError();
                 }).empty());
    RecordRaiseSites(false);
    EXPECT_TRUE(raiseSiteOf(raiseOurError).empty());
    RecordRaiseSites(true);
    // An exception made without a throw was raised nowhere.
    try {
        std::rethrow_exception(std::make_exception_ptr(std::runtime_error("made")));
    } catch (const std::exception& e) {
        EXPECT_TRUE(RaiseSiteOf(e).empty());
    }
}

// Each exception gives its slot back when it is destroyed, after its own
// destructor ran, so a long session's raises never run out of slots.
TEST_F(RaiseSiteTest, ManyRaisesKeepTheirSitesAndAreDestroyedOnce) {
    gDestroyed = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::vector<std::string> frames = raiseSiteOf(raiseCounted);
        ASSERT_EQ(frameNaming(frames, "raisesite_test::raiseCounted"), 0) << "raise " << i << "\n" << joined(frames);
    }
    EXPECT_EQ(gDestroyed, 1000);
    // Kept alive, an exception keeps its raise site until its last owner
    // lets go.
    std::vector<std::exception_ptr> kept;
    for (int i = 0; i < 10; ++i) {
        try {
            raiseCounted();
        } catch (...) {
            kept.push_back(std::current_exception());
        }
    }
    for (const std::exception_ptr& p : kept) {
        try {
            std::rethrow_exception(p);
        } catch (const std::exception& e) {
            EXPECT_EQ(frameNaming(RaiseSiteOf(e), "raisesite_test::raiseCounted"), 0);
        }
    }
    gDestroyed = 0;
    kept.clear();
    EXPECT_EQ(gDestroyed, 10);
}

// A worker's exception, handed over as a run hands its failure to the main
// thread, keeps the worker's raise site; the scope of one thread does not
// reach another.
TEST_F(RaiseSiteTest, ARaiseSiteCrossesThreads) {
    const ErrorLineScope scopeOfThisThread;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            raiseOurError();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        EXPECT_EQ(frameNaming(RaiseSiteOf(e), "raisesite_test::raiseOurError"), 0);
    }
}

}  // namespace
}  // namespace vornic::raisesite_test
