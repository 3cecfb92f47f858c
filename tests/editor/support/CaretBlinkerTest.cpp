// The caret blinker on the hand-cranked loop: a tick a second from the
// start, reset, off, and an editor that is gone.
#include "editor/support/CaretBlinker.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"

namespace vornic::editor {
namespace {

// Stands in for an editor and notes the loop's time at each redraw, so a test compares tick times
// and not just their number.
class Caret : public CaretRedraw {
public:
    explicit Caret(const ManualEventLoop& loop) : loop(loop) {}
    void RedrawCaret() override { redraws.push_back(loop.now()); }
    const ManualEventLoop& loop;
    std::vector<int64_t> redraws;
};

class CaretBlinkerTest : public ::testing::Test {
protected:
    // Global editor state is cleared before and after each test, so none sees what another
    // installed.
    void SetUp() override {
        EditorGlobals::resetForTests();
        loop.install();
    }
    void TearDown() override { EditorGlobals::resetForTests(); }
    // Must stay declared before the editor, whose initializer takes a reference to it; members are
    // built in order of declaration.
    ManualEventLoop loop;
    std::shared_ptr<Caret> editor = std::make_shared<Caret>(loop);
};

TEST_F(CaretBlinkerTest, TicksEverySecondFromItsConstruction) {
    CaretBlinker blinker(editor);
    EXPECT_EQ(blinker.timer().mode(), TimerMode::Multiple);
    EXPECT_EQ(blinker.timer().period(), 1000);
    EXPECT_TRUE(blinker.timer().enabled());
    // 3500 ms hold three full periods; the fourth tick would come at 4000.
    loop.advance(3500);
    EXPECT_EQ(editor->redraws, (std::vector<int64_t>{1000, 2000, 3000}));
}

TEST_F(CaretBlinkerTest, AResetMovesTheNextTickAFullPeriodOn) {
    CaretBlinker blinker(editor);
    loop.advance(1000);
    loop.advance(900);
    // The clock stands at 1900, so the next tick moves from 2000 to 2900. Advancing 999 reaches
    // 2899, one millisecond short.
    blinker.timer().reset();
    loop.advance(999);
    EXPECT_EQ(editor->redraws, (std::vector<int64_t>{1000}));
    loop.advance(1);
    EXPECT_EQ(editor->redraws, (std::vector<int64_t>{1000, 2900}));
}

TEST_F(CaretBlinkerTest, OffMeansNoTickUntilSwitchedOnAgain) {
    CaretBlinker blinker(editor);
    blinker.timer().setMode(TimerMode::Off);
    loop.advance(5000);
    EXPECT_TRUE(editor->redraws.empty());
    EXPECT_EQ(blinker.timer().period(), 1000);
    // Switching on starts a fresh period at 5000, so the first tick comes at 6000.
    blinker.timer().setMode(TimerMode::Multiple);
    loop.advance(1000);
    EXPECT_EQ(editor->redraws, (std::vector<int64_t>{6000}));
}

TEST_F(CaretBlinkerTest, ATickForAnEditorThatIsGoneDoesNothing) {
    CaretBlinker blinker(editor);
    std::weak_ptr<Caret> weak = editor;
    // The fixture holds the only other strong reference, so the weak pointer expires only if the
    // blinker holds none.
    editor.reset();
    EXPECT_TRUE(weak.expired());  // the blinker kept nothing alive
    EXPECT_EQ(blinker.owner(), nullptr);
    loop.advance(3000);  // ticks, harmlessly
    EXPECT_EQ(blinker.timer().mode(), TimerMode::Multiple);
}

}  // namespace
}  // namespace vornic::editor
