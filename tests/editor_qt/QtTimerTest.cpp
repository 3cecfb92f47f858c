// The QTimer version of the editor's timer on a real event loop: queued
// bus messages arrive one per event-loop turn, in order; modes, exceptions
// kept inside the callback, and a timer destroyed by its own action.
#include "editor/qt/QtTimer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <vector>

#include "../base/HangCeiling.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/MessageCenter.h"

namespace vornic::editor {
namespace {

class QtTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorGlobals::resetForTests();
        installQtTimers();
    }
    void TearDown() override { EditorGlobals::resetForTests(); }

    // Runs the event loop until done() holds; false past the hang ceiling.
    static bool spinUntil(const std::function<bool()>& done, int milliseconds = testsupport::kHangCeilingMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > milliseconds) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }
};

class Recorder : public MessageReceiver {
public:
    void receiveMessage(const Message& m) override { kinds.push_back(m.Kind()); }
    std::vector<int64_t> kinds;
};

TEST_F(QtTimerTest, QueuedMessagesArriveOnePerEventLoopTurnInOrder) {
    auto poster = std::make_shared<int>(0);
    auto editor = std::make_shared<Recorder>();
    MessageCenter::registerForMessage(editor, ObjectRef(poster));
    for (int64_t kind = 1; kind <= 3; ++kind) {
        auto m = std::make_shared<Message>(ObjectRef(poster));
        m->AddInfo(int64_t{1}, kind);
        MessageCenter::queueMessage(m);
    }
    EXPECT_TRUE(editor->kinds.empty());  // nothing before the loop turns
    // A 0 ms marker timer armed in each turn fires in the next one, so it
    // counts the turns between deliveries.
    std::vector<std::vector<int64_t>> seenPerTurn;
    QTimer marker;
    marker.setInterval(0);
    QObject::connect(&marker, &QTimer::timeout, [&] { seenPerTurn.push_back(editor->kinds); });
    marker.start();
    ASSERT_TRUE(spinUntil([&] { return editor->kinds.size() == 3 && seenPerTurn.size() >= 4; }));
    marker.stop();
    EXPECT_EQ(editor->kinds, (std::vector<int64_t>{1, 2, 3}));
    // Between two looks of the marker at most one message arrived.
    for (size_t i = 1; i < seenPerTurn.size(); ++i)
        EXPECT_LE(seenPerTurn[i].size(), seenPerTurn[i - 1].size() + 1) << "turn " << i;
    EXPECT_EQ(MessageCenter::queue()->timer().mode(), TimerMode::Off);
}

TEST_F(QtTimerTest, SingleFiresOnceMultipleUntilSwitchedOff) {
    auto single = EditorGlobals::makeTimer();
    auto multiple = EditorGlobals::makeTimer();
    int singleCount = 0, multipleCount = 0;
    single->setAction([&] { ++singleCount; });
    multiple->setAction([&] {
        if (++multipleCount == 3) multiple->setMode(TimerMode::Off);
    });
    single->setPeriod(5);
    multiple->setPeriod(5);
    single->setMode(TimerMode::Single);
    multiple->setMode(TimerMode::Multiple);
    ASSERT_TRUE(spinUntil([&] { return multipleCount == 3; }));
    // A marker due ten periods later: the loop fires due timers in the
    // order they fall due, so a timer still running would fire before it.
    bool marked = false;
    QTimer::singleShot(50, [&] { marked = true; });
    ASSERT_TRUE(spinUntil([&] { return marked; }));
    EXPECT_EQ(singleCount, 1);
    EXPECT_EQ(single->mode(), TimerMode::Off);
    EXPECT_EQ(multipleCount, 3);
}

TEST_F(QtTimerTest, ExceptionsStayInsideTheCallback) {
    int caught = 0;
    EditorGlobals::setLastResortHandler([&](std::exception_ptr) { ++caught; });
    auto t = EditorGlobals::makeTimer();
    t->setAction([] { throw std::runtime_error("tick failed"); });
    t->setMode(TimerMode::Multiple);
    ASSERT_TRUE(spinUntil([&] { return caught >= 2; }));
}

TEST_F(QtTimerTest, AnActionMayDestroyItsTimer) {
    auto t = EditorGlobals::makeTimer();
    bool fired = false;
    t->setAction([&] {
        fired = true;
        t.reset();
    });
    t->setMode(TimerMode::Multiple);
    ASSERT_TRUE(spinUntil([&] { return fired; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the deferred deletion runs
    EXPECT_EQ(t, nullptr);
}

}  // namespace
}  // namespace vornic::editor
