// Every test program that may hand rows to the freer (relation/RowFreer)
// ends only once the freer has released them. Rows still held by the
// freer's thread when the program ends are memory the leak check of the
// sanitizer build may find unreachable (a header and its names, held only
// through those rows): the program would fail at exit, on a busy machine,
// after its tests had passed. Linked into each such program (the relation
// tests and every program above them, tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include "relation/RowFreer.h"

namespace vornic {
namespace {

class FreerDrainedAtEnd final : public ::testing::Environment {
public:
    void TearDown() override { RowFreer::Drain(); }
};

// Registered before main runs; torn down after the last test, before exit.
[[maybe_unused]] ::testing::Environment* const kFreerDrainedAtEnd =
    ::testing::AddGlobalTestEnvironment(new FreerDrainedAtEnd);

}  // namespace
}  // namespace vornic
