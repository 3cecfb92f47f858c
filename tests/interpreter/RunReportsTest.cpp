// The reports a run sends to its window: one update per report with its one
// key, the value unchanged (a notice's text too), batches in order, one
// wake-up per batch, and a worker thread posting while the window takes
// batches.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/RunControl.h"
#include "interpreter/LineHandler.h"
#include "interpreter/RunReports.h"

namespace vornic {
namespace {

TEST(RunReports, OneUpdatePerReportValuesUnchanged) {
    int wakes = 0;
    RunReports reports([&] { ++wakes; });
    reports.Progress(0);
    reports.RelationProgress(150);
    reports.RelationProgress(-3);
    reports.Beep(" C D ");
    reports.Notice(" waiting, blanks kept ");
    reports.Progress(7);
    EXPECT_EQ(wakes, 1) << "one wake-up for the whole batch";
    EXPECT_EQ(reports.TakeUpdates(), (std::vector<UIUpdate>{{"value", int64_t{0}},
                                                            {"relationvalue", int64_t{150}},
                                                            {"relationvalue", int64_t{-3}},
                                                            {"beep", std::string(" C D ")},
                                                            {"notice", std::string(" waiting, blanks kept ")},
                                                            {"value", int64_t{7}}}));
    EXPECT_TRUE(reports.TakeUpdates().empty());
    reports.Beep("E");
    EXPECT_EQ(wakes, 2) << "the next update after a batch wakes again";
}

TEST(RunReports, AScriptRunPostsItsBeepsAndProgress) {
    RunReports reports;
    LineHandler lh;
    lh.mythread = &reports;
    reports.starttime = 1;
    lh.Run("beep\nbeep G A\nrelation a\nset i = 0\nwhile i < 5000\ninsert i\nset i = i + 1\nend while\nselect a > 1");
    std::vector<UIUpdate> beeps;
    int relation = 0;
    for (const UIUpdate& u : reports.TakeUpdates()) {
        if (u.key == "beep") beeps.push_back(u);
        relation += u.key == "relationvalue";
        if (u.key == "value") {
            EXPECT_TRUE(std::holds_alternative<int64_t>(u.value));
        }
    }
    EXPECT_EQ(beeps, (std::vector<UIUpdate>{{"beep", std::string("C")}, {"beep", std::string("G A")}}));
    EXPECT_GE(relation, 1);
}

TEST(RunReports, WorkerPostsWhileTheWindowTakesBatches) {
    std::atomic<int> wakes{0};
    RunReports reports([&] { ++wakes; });
    constexpr int64_t kCount = 20000;
    std::thread worker([&] {
        for (int64_t i = 0; i < kCount; ++i) reports.Progress(i);
    });
    std::vector<UIUpdate> all;
    int batches = 0;
    while (static_cast<int64_t>(all.size()) < kCount) {
        std::vector<UIUpdate> batch = reports.TakeUpdates();
        if (!batch.empty()) ++batches;
        all.insert(all.end(), batch.begin(), batch.end());
    }
    worker.join();
    for (int64_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(all[static_cast<size_t>(i)], (UIUpdate{"value", i}));
    }
    // Every update that found the queue empty woke the window once, and
    // each such start of a batch was taken as one batch.
    EXPECT_EQ(wakes.load(), batches);
}

}  // namespace
}  // namespace vornic
