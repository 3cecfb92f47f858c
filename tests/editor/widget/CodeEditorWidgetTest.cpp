// The widget on the offscreen platform, scale 1: grab() probes of flat
// colours where the gutter, the caret line's number area, the text, the
// right margin and the veil land (a small tolerance where alpha blends);
// the settings opening makes; repaint requests from any thread; focus;
// an exception in a handler reaching the last-resort hook.
#include "editor/widget/CodeEditorWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "editor/qt/QtPicture.h"
#include "editor/qt/QtTimer.h"
#include "editor/support/EditorGlobals.h"
#include "../../base/HangCeiling.h"

namespace vornic::editor {
namespace {

using testsupport::kHangCeilingMs;

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorGlobals::resetForTests();
        installQtTimers();
        installQtPictures();
    }
    void TearDown() override { EditorGlobals::resetForTests(); }

    // The document window's appearance, the parts these probes look at.
    static void configure(CodeEditor& ed) {
        ed.setBackColor(Color(0xFFFFFF));
        ed.setDisplayLineNumbers(true);
        ed.setGutterBackgroundColor(Color(0xEEEEEE));
        ed.setGutterSeparationLineColor(Color(0x888888));
        ed.setIgnoreRepaint(false);
        ed.setLeftMarginOffset(4);
        ed.setLineNumbersColor(Color(0x888888));
        ed.setLineNumbersTextFont("Monaco");
        ed.setLineNumbersTextSize(10);
        ed.setTextColor(Color(0x000000));
        ed.setTextFont("Monaco");
        ed.setTextSize(13);
    }

    static QImage grabbed(QWidget& w) {
        QCoreApplication::processEvents();
        return w.grab().toImage();
    }
    static bool near(QRgb pixel, QRgb expected, int tolerance = 3) {
        return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
               std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
               std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
    }
};

TEST_F(WidgetTest, OpeningMakesAnOpaqueFocusableTextControl) {
    CodeEditorWidget w;
    configure(*w.editor());
    w.editor()->Event_Open();
    EXPECT_TRUE(w.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(w.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(w.cursor().shape(), Qt::IBeamCursor);
    EXPECT_TRUE(w.acceptDrops());
    EXPECT_TRUE(w.hasMouseTracking());
}

TEST_F(WidgetTest, GrabShowsGutterTextCaretLineMarginAndVeil) {
    CodeEditorWidget w;
    w.resize(400, 150);
    auto ed = w.editor();
    configure(*ed);
    ed->setDisplayRightMarginMarker(true);
    ed->setRightMarginAtPixel(200);
    ed->setText("\u2588\u2588\u2588\u2588\nsecond line\nthird");
    ed->Event_Open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kHangCeilingMs));
    const int gutter = static_cast<int>(ed->GutterWidth());
    const int row = static_cast<int>(ed->TextHeight());
    ASSERT_GT(gutter, 10);
    ASSERT_GT(row, 5);

    QImage image = grabbed(w);
    // For a person to look at (under Xvfb, say), never compared.
    if (const char* dir = std::getenv("VORNIC_SCREENSHOT_DIR")) image.save(QString(dir) + "/editor-widget.png");
    struct Probe {
        const char* what;
        int x, y;
        QRgb expected;
    } probes[] = {
        {"caret line's number area, darker", 1, row / 2, qRgb(0xDA, 0xDA, 0xDA)},
        {"another line's number area", 1, row + row / 2, qRgb(0xEE, 0xEE, 0xEE)},
        {"gutter below the text", 1, 140, qRgb(0xEE, 0xEE, 0xEE)},
        {"separation line", gutter - 1, 140, qRgb(0x88, 0x88, 0x88)},
        {"a block glyph of the text", gutter + 4 + 3, row / 2, qRgb(0, 0, 0)},
        {"text area below the text", gutter + 100, 140, qRgb(0xFF, 0xFF, 0xFF)},
        {"right margin: red at a third over white", gutter + 4 + 200, 140, qRgb(0xFF, 0xAA, 0xAA)},
        {"beside the margin", gutter + 4 + 202, 140, qRgb(0xFF, 0xFF, 0xFF)},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(image.pixel(p.x, p.y), p.expected))
            << p.what << ": " << std::hex << image.pixel(p.x, p.y);

    // The veil: the text area darkened to 170/255 but for the block, whose
    // inside keeps its pixels.
    ed->MouseOverBlock = BlockOutline{1, 1, static_cast<double>(row), 300, static_cast<double>(row * 2)};
    w.update();
    image = grabbed(w);
    EXPECT_TRUE(near(image.pixel(gutter + 100, 140), qRgb(0xAA, 0xAA, 0xAA))) << std::hex << image.pixel(gutter + 100, 140);
    EXPECT_TRUE(near(image.pixel(gutter + 250, row + row / 2), qRgb(0xFF, 0xFF, 0xFF)))
        << "inside the block " << std::hex << image.pixel(gutter + 250, row + row / 2);
    EXPECT_TRUE(near(image.pixel(1, 140), qRgb(0xEE, 0xEE, 0xEE))) << "the gutter is never veiled";
}

// A line of a million block characters, scrolled to its middle: the view
// is full of glyphs (only those in view are drawn).
TEST_F(WidgetTest, AMillionCharacterLinePaints) {
    CodeEditorWidget w;
    w.resize(300, 60);
    configure(*w.editor());
    std::string text;
    text.reserve(3000000);
    for (int i = 0; i < 1000000; ++i) text += "\u2588";
    w.editor()->setText(text);
    w.editor()->Event_Open();
    w.editor()->setScrollPositionX(3000000);
    ASSERT_GT(w.editor()->ScrollPositionX(), 0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kHangCeilingMs));
    const QImage image = grabbed(w);
    const int gutter = static_cast<int>(w.editor()->GutterWidth());
    const int row = static_cast<int>(w.editor()->TextHeight());
    // Dark everywhere (glyph edges at fractional advances blend a little).
    for (int x : {gutter + 10, 150, 290})
        EXPECT_LT(qGray(image.pixel(x, row / 2)), 0x30) << x << " " << std::hex << image.pixel(x, row / 2);
}

TEST_F(WidgetTest, RepaintRequestsFromAnyThreadBecomeUpdates) {
    CodeEditorWidget w;
    w.resize(200, 80);
    configure(*w.editor());
    w.editor()->setText("text");
    w.editor()->Event_Open();
    std::atomic<int> paints{0};
    w.editor()->Events.PaintOver = [&](Graphics&, int64_t) { ++paints; };
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kHangCeilingMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, kHangCeilingMs));

    int before = paints;
    w.editor()->Redraw(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints > before; }, kHangCeilingMs));

    before = paints;
    std::thread other([&] { w.editor()->Events.AskRedraw(); });
    other.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints > before; }, kHangCeilingMs));
}

// The widget with Qt's focus-chain step in reach.
class TabProbe : public CodeEditorWidget {
public:
    using CodeEditorWidget::focusNextPrevChild;
};

TEST_F(WidgetTest, TabStaysAndFocusReachesTheControl) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* w = new TabProbe;
    auto* other = new QLineEdit;
    layout->addWidget(w);
    layout->addWidget(other);
    configure(*w->editor());
    int gotFocus = 0, lostFocus = 0;
    w->editor()->Events.GotFocus = [&] { ++gotFocus; };
    w->editor()->Events.LostFocus = [&] { ++lostFocus; };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kHangCeilingMs));
    window.activateWindow();
    w->editor()->Event_Open();
    w->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gotFocus == 1; }, kHangCeilingMs)) << gotFocus;
    // Once open, the control keeps Tab: Qt's Tab step is not a focus move,
    // and a Tab key typed reaches the control as a key.
    EXPECT_FALSE(w->focusNextPrevChild(true));
    EXPECT_FALSE(w->focusNextPrevChild(false));
    std::vector<std::string> keys;
    w->editor()->Events.KeyDown = [&](const std::string& key) {
        keys.push_back(key);
        return false;
    };
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_TRUE(w->hasFocus()) << "Tab is the control's, not a focus move";
    EXPECT_EQ(keys, std::vector<std::string>{"\t"});
    EXPECT_EQ(w->editor()->Text(), "\t");
    // With the whole text kept indented the control leaves Tab unhandled;
    // it is still not a focus move out of the control.
    w->editor()->setIndentVisually(true);
    w->editor()->setKeepEntireTextIndented(true);
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_TRUE(w->hasFocus()) << "an unhandled Tab stays in the control";
    QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(w->hasFocus()) << "an unhandled Shift+Tab stays in the control";
    EXPECT_EQ(keys.size(), 3u);
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lostFocus == 1; }, kHangCeilingMs)) << lostFocus;
}

TEST_F(WidgetTest, ScrollBarsDriveAndFollowTheControl) {
    CodeEditorWidget w;
    w.resize(200, 130);
    configure(*w.editor());
    QScrollBar horizontal(Qt::Horizontal), vertical(Qt::Vertical);
    w.attachScrollBars(&horizontal, &vertical);
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line\n";
    w.editor()->setText(text);
    w.editor()->Event_Open();
    EXPECT_GT(vertical.maximum(), 0);
    vertical.setValue(10);
    EXPECT_EQ(w.editor()->ScrollPosition(), 10);
    w.editor()->setScrollPosition(20);
    EXPECT_EQ(vertical.value(), 20);
}

TEST_F(WidgetTest, AnExceptionInAHandlerGoesToTheLastResortHook) {
    std::exception_ptr caught;
    EditorGlobals::setLastResortHandler([&](std::exception_ptr e) { caught = e; });
    CodeEditorWidget w;
    w.resize(200, 80);
    configure(*w.editor());
    w.editor()->Event_Open();
    w.editor()->Events.PaintOver = [](Graphics&, int64_t) { throw std::runtime_error("host failed"); };
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kHangCeilingMs));
    w.repaint();
    ASSERT_TRUE(caught);
    try {
        std::rethrow_exception(caught);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "host failed");
    }
}

}  // namespace
}  // namespace vornic::editor
