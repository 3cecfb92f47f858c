// The readers and flatteners check the run's stop flag as they go, so the
// Stop command ends even a long import.
#include <gtest/gtest.h>

#include <atomic>

#include "base/RunControl.h"
#include "formats/Import.h"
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

// A stop part way through the JSON import, whose rows go straight into the
// store as the text is read, leaves the relation without rows.
TEST(ImportStop, AStoppedJSONImportLeavesNoRows) {
    const std::atomic<bool> stopped{true};
    const StopFlagScope scope(stopped);
    for (const char* json : {"[1, 2, 3]", R"({"a": {"b": 1}, "c": 2})", R"({"a": 1, "a": 2})"}) {
        Relation r;
        EXPECT_THROW(Import(r, json, "d.json"), RunStopped) << json;
        EXPECT_EQ(r.Cardinality(), 0) << json;
    }
}

}  // namespace
}  // namespace vornic
