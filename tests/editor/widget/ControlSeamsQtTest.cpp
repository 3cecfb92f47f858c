// The Qt versions of the control's seams, offscreen: the platform's opening
// settings on a real widget, the palette's selection colour, the page width
// from a page layout, real scroll bars driven by the control without a
// feedback loop, and the Qt pictures behind the control's class-wide ones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QScrollBar>
#include <QWidget>

#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/qt/QtPicture.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"
#include "editor/widget/QtControlPlatform.h"
#include "editor/widget/QtScrollBar.h"

namespace vornic::editor {
namespace {

class SeamProbe : public CodeEditor {
public:
    explicit SeamProbe(std::shared_ptr<ControlPlatform> platform) : CodeEditor(std::move(platform)) {}
    using CodeEditor::BlockStartImage;
    using CodeEditor::CalculateMaxVerticalSB;
    using CodeEditor::BookmarkImage;
    using CodeEditor::changeScrollValues;
    using CodeEditor::lines;
    using CodeEditor::RightMarginLineImage;
    using CodeEditor::TextStorage;
};

class ControlSeamsQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorGlobals::resetForTests();
        loop.install();
        installQtPictures();
    }
    void TearDown() override { EditorGlobals::resetForTests(); }
    ManualEventLoop loop;
};

TEST_F(ControlSeamsQtTest, OpeningSetsTheWidgetUp) {
    QWidget widget;
    auto platform = std::make_shared<QtControlPlatform>(&widget);
    auto e = std::make_shared<SeamProbe>(platform);
    e->Event_Open();
    EXPECT_TRUE(widget.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(widget.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(widget.cursor().shape(), Qt::IBeamCursor);
    EXPECT_TRUE(widget.acceptDrops());
    EXPECT_TRUE(platform->acceptsTabs());
    EXPECT_TRUE(platform->acceptsText());
    EXPECT_EQ(platform->rawDropTypes(), QStringList{"objectID"});
    // The selection colour is the palette's (offscreen palettes differ
    // from a desktop's, so it is read, not assumed).
    const QColor highlight = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(e->TextSelectionColor(), Color::fromRGB(highlight.red(), highlight.green(), highlight.blue()));
}

TEST_F(ControlSeamsQtTest, AQtPlatformBringsTheQtPictures) {
    EditorGlobals::resetForTests();
    ASSERT_FALSE(EditorGlobals::hasPictureFactory());
    QWidget widget;
    QtControlPlatform platform(&widget);
    ASSERT_TRUE(EditorGlobals::hasPictureFactory());
    EXPECT_NE(std::dynamic_pointer_cast<QtPicture>(EditorGlobals::pictureFactory().NewPicture(2, 2)), nullptr);
    EXPECT_NE(EditorGlobals::BlockFoldedTrailImage(), nullptr);
}

TEST_F(ControlSeamsQtTest, ThePageWidthIsAPortraitPageLessItsMargins) {
    QtControlPlatform platform(nullptr);
    const int64_t width = platform.defaultPageWidth();
    // A4 (595 points) or Letter (612) less two margins of 36.
    EXPECT_TRUE(width == 523 || width == 540) << width;
    EXPECT_EQ(platform.defaultPageWidth(), width);
}

TEST_F(ControlSeamsQtTest, RealScrollBarsFollowTheControlWithoutAFeedbackLoop) {
    QScrollBar vertical(Qt::Vertical);
    QScrollBar horizontal(Qt::Horizontal);
    auto e = std::make_shared<SeamProbe>(nullptr);
    e->setSize(300, 160);
    e->setTextHeight(15);  // 10 rows fit
    e->TextStorage()->setText(std::string(99, '\n'));
    e->lines()->setText(e->TextStorage()->Length());
    e->SetScrollbars(std::make_shared<QtScrollBar>(&horizontal), std::make_shared<QtScrollBar>(&vertical));
    int fedBack = 0;
    // The host's side: a value change of the bar becomes ScrollPosition.
    QObject::connect(&vertical, &QScrollBar::valueChanged, [&](int value) {
        ++fedBack;
        e->setScrollPosition(value);
    });
    e->CalculateMaxVerticalSB();
    EXPECT_EQ(vertical.maximum(), 90);
    EXPECT_EQ(vertical.pageStep(), 9);
    e->changeScrollValues(0, 40);
    EXPECT_EQ(vertical.value(), 40);
    EXPECT_EQ(e->ScrollPosition(), 40);
    EXPECT_EQ(fedBack, 1) << "the value written back changes nothing, so it stops";
    // The user drags the bar: the control follows.
    vertical.setValue(70);
    EXPECT_EQ(e->ScrollPosition(), 70);
}

TEST_F(ControlSeamsQtTest, ANegativeRangeIsClampedOnlyInTheAdapter) {
    QScrollBar bar(Qt::Vertical);
    QtScrollBar adapter(&bar);
    adapter.setMaximum(-7);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 0);
    adapter.setLineStep(8);
    adapter.setEnabled(false);
    EXPECT_EQ(bar.singleStep(), 8);
    EXPECT_FALSE(bar.isEnabled());
}

TEST_F(ControlSeamsQtTest, ClassWidePicturesAreQtPicturesWithTheirMasks) {
    auto e = std::make_shared<SeamProbe>(nullptr);
    auto margin = std::dynamic_pointer_cast<QtPicture>(e->RightMarginLineImage());
    ASSERT_NE(margin, nullptr);
    EXPECT_EQ(margin->composed().pixelColor(0, 0), QColor(255, 0, 0, 85));
    auto start = e->BlockStartImage();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->Width(), 9);  // the bitmap is 18 wide
    EXPECT_EQ(e->BlockStartImage(), start);
    EXPECT_NE(e->BookmarkImage(), nullptr);
}

}  // namespace
}  // namespace vornic::editor
