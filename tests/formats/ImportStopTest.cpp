// The readers and flatteners check the run's stop flag as they go, so the
// Stop command ends even a long import.
#include <gtest/gtest.h>

#include <atomic>

#include "base/RunControl.h"
#include "formats/ImportModule.h"
#include "formats/RelationText.h"

namespace vornic {
namespace {

TEST(ImportStop, EveryReaderStopsWhenTheRunIsStopped) {
    const std::atomic<bool> stopped{true};
    const StopFlagScope scope(stopped);
    EXPECT_THROW(ImportModule::FlattenJSONContent("[1, 2]"), RunStopped);
    EXPECT_THROW(ImportModule::FlattenXMLContent("<a>1</a>"), RunStopped);
    EXPECT_THROW(ImportModule::ImportWikiFields("[[a::1]]"), RunStopped);
    Relation r;
    EXPECT_THROW(AssignTab(r, "a\n1"), RunStopped);
    EXPECT_THROW(AssignJSON(r, "[[{\"a\": \"1\"}]]"), RunStopped);
}

}  // namespace
}  // namespace vornic
