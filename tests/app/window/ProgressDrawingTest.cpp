// How the window draws a run's progress: the worker reports up to once a
// millisecond, faster than a slow screen (a large or remote one, the
// sanitizer build) draws. Each bar draws only its newest value, at most once
// a frame, never during the report; and with every paint of the line bar
// made slow, the window goes on answering and Stop ends the run. The seam is
// the bar's paint: a filter counts the paints, and the value each one drew,
// and can make each one take a few milliseconds; the window's answers are
// measured in paints drawn meanwhile, not in time.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTest>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <thread>

#include "../WaitFor.h"
#include "WindowTestSupport.h"
#include "app/run/ResultView.h"

namespace vornic::app::testing {
namespace {

// Counts the paints of the widget it filters, and of a bar the paints with
// each value it drew; while slow, each paint takes kPaintCost.
class PaintFilter : public QObject {
public:
    static constexpr std::chrono::milliseconds kPaintCost{5};

    int paints = 0;
    std::map<int, int> paintsWithValue;
    bool slow = false;

    int drawnWith(int value) const {
        const auto found = paintsWithValue.find(value);
        return found == paintsWithValue.end() ? 0 : found->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (const auto* bar = qobject_cast<const QProgressBar*>(watched)) ++paintsWithValue[bar->value()];
            // The cost of a slow screen's drawing, not a wait for anything.
            if (slow) std::this_thread::sleep_for(kPaintCost);
        }
        return false;
    }
};

// ---- Each bar draws its newest value once a frame ----

struct BarCase {
    const char* name;
    QProgressBar* (DemoWindow::*bar)() const;
    void (DemoWindow::*setVisible)(bool);
    void (DemoWindow::*setValue)(double);
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class ProgressDrawing : public ::testing::TestWithParam<BarCase> {
protected:
    void SetUp() override {
        closeAllWindows();
        window = new DemoWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangCeilingMs));
        bar = (window->*GetParam().bar)();
        window->SetLineBarMaximum(100);  // the relation bar's scale too
    }
    void TearDown() override { closeAllWindows(); }
    void show(bool visible) { (window->*GetParam().setVisible)(visible); }
    void report(double value) { (window->*GetParam().setValue)(value); }

    DemoWindow* window = nullptr;
    QProgressBar* bar = nullptr;
    PaintFilter filter;
};

TEST_P(ProgressDrawing, ManyReportsAreDrawnOnceWithTheNewestValue) {
    show(true);
    ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
    spin();
    bar->installEventFilter(&filter);
    // Reports that each move the bar by most of its length.
    for (int i = 0; i < 100; ++i) report(i % 2 == 0 ? 90 : 10);
    report(42);
    EXPECT_EQ(filter.paints, 0) << "no report draws the bar while it is handled";
    // A paint for another cause (the bar's first showing, late under load)
    // may come before the frame and draw the value the bar had: what is
    // waited for is the newest value drawn.
    ASSERT_TRUE(waitFor([&] { return filter.drawnWith(42) > 0; }));
    deliverPosted();
    EXPECT_EQ(filter.drawnWith(42), 1) << "101 reports in one frame, one drawing";
    EXPECT_EQ(filter.drawnWith(90) + filter.drawnWith(10), 0) << "a report overtaken in its frame was drawn";
    // Past the maximum: a full bar.
    report(1000);
    EXPECT_TRUE(waitFor([&] { return filter.drawnWith(100) > 0; })) << "a full bar was never drawn";
}

TEST_P(ProgressDrawing, ABarComesUpWithItsNewestValue) {
    show(true);
    report(80);
    show(false);
    EXPECT_EQ(bar->value(), 80) << "a hidden bar keeps the last value it was given";
    report(30);
    show(true);
    EXPECT_EQ(bar->value(), 30) << "shown again, it does not first draw the old value";
}

INSTANTIATE_TEST_SUITE_P(Bars, ProgressDrawing,
                         ::testing::Values(BarCase{"Line", &DemoWindow::ProgressBar1, &DemoWindow::SetLineBarVisible,
                                                   &DemoWindow::SetLineBarValue},
                                           BarCase{"Relation", &DemoWindow::ProgressBar2,
                                                   &DemoWindow::SetRelationBarVisible,
                                                   &DemoWindow::SetRelationBarValue}),
                         [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

// ---- A run on a slow screen ----

// How many paints of the line bar a queued call may see drawn before the
// window takes it: a frame or two.
constexpr int kPaintsAllowed = 2;

// The slowed paints drawn between a queued call's posting and its handling;
// the call does what it carries. Turns the event loop until it was handled.
// Past the allowance the paints are no longer slowed (the check has failed),
// so that the window drains what it still owes and the test ends.
int paintsBeforeHandled(PaintFilter& filter, QObject* context, const std::function<void()>& work) {
    filter.slow = true;
    const int posted = filter.paints;
    // Shared with the call, which may outlive this frame if it never comes.
    auto handled = std::make_shared<int>(-1);
    QMetaObject::invokeMethod(
        context,
        [&filter, handled, work] {
            *handled = filter.paints;
            work();
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(waitFor([&] {
        if (filter.paints - posted > kPaintsAllowed) filter.slow = false;
        return *handled >= 0;
    }));
    return *handled - posted;
}

class SlowProgressDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        window = new DemoWindow();
        window->show();
        ASSERT_TRUE(focusTimerDone(*window));
        window->activateWindow();
        MenuDispatch::instance().bringToFront(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, kHangCeilingMs));
        filter.slow = true;
        window->ProgressBar1()->installEventFilter(&filter);
    }
    void TearDown() override {
        filter.slow = false;
        closeAllWindows();
    }

    PaintFilter filter;
    DemoWindow* window = nullptr;
};

// A loop whose line changes at every report: each one moves the bar. It
// would take minutes to end; the text after it shows only if it did.
constexpr const char* kLongLoop =
    "set i = 0\n"
    "while i < 100000000\n"
    "set i = i + 1\n"
    "end while\n"
    "echo \"the loop ran out\"\n";

TEST_F(SlowProgressDrawing, TheWindowAnswersAndStopEndsTheRun) {
    window->TestField().setText(kLongLoop);
    MenuDispatch::instance().choose("ProgramRun", 0);
    ASSERT_TRUE(window->runIsActive());
    // Well into the run: the bar has drawn its progress a few times.
    ASSERT_TRUE(waitFor([&] { return filter.paints >= 10; }));

    // A call queued behind the reports, as the window system's ping is.
    EXPECT_LE(paintsBeforeHandled(filter, window, [] {}), kPaintsAllowed)
        << "the window answered only after drawing that many reports";
    ASSERT_TRUE(window->runIsActive());

    // The bar goes on showing progress, then the Stop key, pressed through
    // the event queue like any key, ends the run where it is.
    const int before = filter.paints;
    ASSERT_TRUE(waitFor([&] { return filter.paints >= before + 5; }));
    ASSERT_TRUE(window->runIsActive());
    ASSERT_TRUE(enabled("ProgramStop"));
    const QKeySequence stopKey = MenuBar1::instance().item("ProgramStop")->shortcut();
    bool runningWhenPressed = false;
    EXPECT_LE(paintsBeforeHandled(filter, window,
                                  [&] {
                                      runningWhenPressed = window->runIsActive();
                                      QTest::keySequence(window, stopKey);
                                  }),
              kPaintsAllowed)
        << "the Stop key was taken only after drawing that many reports";
    EXPECT_TRUE(runningWhenPressed) << "the script was still running when Stop came";
    EXPECT_FALSE(window->runIsActive()) << "Stop ended the run";
    ASSERT_TRUE(window->Notebook()->shownHtml());
    EXPECT_NE(window->Notebook()->shownHtml()->find("Stopped by user"), std::string::npos);
    EXPECT_EQ(window->Notebook()->shownHtml()->find("the loop ran out"), std::string::npos);
    EXPECT_FALSE(window->ProgressBar1()->isVisible());
    EXPECT_TRUE(window->TestFieldWidget()->isEnabled());
}

}  // namespace
}  // namespace vornic::app::testing
