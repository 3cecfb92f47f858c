// The window's side of its editor: repaint requests from many threads
// coalesce into one refresh per 100 ms; the focus timer.
#include <gtest/gtest.h>

#include <QTimer>
#include <thread>
#include <vector>

#include "../services/AppTestSupport.h"
#include "../WaitFor.h"
#include "app/window/DemoWindow.h"

namespace vornic::app::testing {
namespace {

TEST(EditorHosting, RepaintRequestsFromFourThreadsGiveOneRefreshPer100Ms) {
    auto* w = new DemoWindow();
    spin();
    const int before = w->redrawCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([w] {
            for (int i = 0; i < 1000; ++i) w->TestField_AskRedraw();
        });
    }
    for (auto& t : threads) t.join();
    // The queued start, delivered without turning the event loop, which
    // could let the timer fire meanwhile on a busy machine.
    deliverPosted();
    EXPECT_TRUE(w->Redrawtimer()->isActive());  // armed once, single shot of 100 ms
    EXPECT_TRUE(w->Redrawtimer()->isSingleShot());
    EXPECT_EQ(w->Redrawtimer()->interval(), 100);
    EXPECT_EQ(w->redrawCount(), before);
    ASSERT_TRUE(waitFor([&] { return w->redrawCount() != before; }));
    EXPECT_EQ(w->redrawCount(), before + 1);
    // Nothing more asked: nothing queued or armed that could refresh again.
    deliverPosted();
    EXPECT_FALSE(w->Redrawtimer()->isActive());
    EXPECT_EQ(w->redrawCount(), before + 1);
    // A later request arms it again.
    w->TestField_AskRedraw();
    deliverPosted();
    EXPECT_TRUE(w->Redrawtimer()->isActive());
    ASSERT_TRUE(waitFor([&] { return w->redrawCount() != before + 1; }));
    EXPECT_EQ(w->redrawCount(), before + 2);
    closeAllWindows();
}

}  // namespace
}  // namespace vornic::app::testing
