// The info bar, offscreen: grab() probes for the flat icon colours and the
// place of the texts (a notice's too), widths measured with the bar's own
// font, and QTest clicks on both edges of the symbol area.
#include "editor/widget/InfoBar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "editor/qt/QtGraphics.h"

namespace vornic::editor {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 20;

// The bar's font measurement, as its paint makes it.
double textWidth(const std::string& text) {
    QImage scratch(10, 10, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    QtGraphics g(painter, 10, 10);
    g.setTextFont("Monaco");
    g.setTextSize(10);
    return g.StringWidth(text);
}

// Columns holding a pixel unlike the background, within rows of y0..y1.
struct Ink {
    int first = -1;
    int last = -1;
};
Ink inkColumns(const QImage& image, QRgb background, int x0, int x1) {
    Ink ink;
    for (int x = x0; x <= x1; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if ((image.pixel(x, y) | 0xFF000000u) != (background | 0xFF000000u)) {
                if (ink.first < 0) ink.first = x;
                ink.last = x;
                break;
            }
        }
    }
    return ink;
}

QRgb rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// Pixels of the square much lighter than its fill: the white letter
// (anti-aliased, so few are pure white).
int letterPixels(const QImage& image, int x0, int y0, int size) {
    const QColor fill = image.pixelColor(x0, y0);
    const int fillSum = fill.red() + fill.green() + fill.blue();
    int n = 0;
    for (int y = y0; y < y0 + size; ++y) {
        for (int x = x0; x < x0 + size; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > fillSum + 150) ++n;
        }
    }
    return n;
}

struct Bar {
    Bar() {
        bar.resize(kWidth, kHeight);
        background = bar.palette().color(bar.backgroundRole()).rgb();
    }
    QImage grab() { return bar.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    EditorInfoBar bar;
    QRgb background;
};

TEST(InfoBarTest, NewBarShowsSelectionLeftAndDurationRightWithoutIcon) {
    Bar b;
    EXPECT_EQ(b.bar.TextSelectionInfo(), "1:0");
    EXPECT_FALSE(b.bar.currentSymbol().has_value());
    EXPECT_EQ(b.bar.Text(), "");
    EXPECT_EQ(b.bar.notice(), "");
    const QImage image = b.grab();

    const Ink left = inkColumns(image, b.background, 0, kWidth / 2);
    ASSERT_GE(left.first, 0);
    EXPECT_GE(left.first, 5);
    EXPECT_LE(left.first, 6) << "the selection text starts at x = 5";
    EXPECT_LE(left.last, 5 + static_cast<int>(textWidth("1:0")) + 1);

    const Ink right = inkColumns(image, b.background, kWidth / 2, kWidth - 1);
    ASSERT_GE(right.last, 0);
    EXPECT_LE(right.last, kWidth - 3) << "the duration ends 2 pixels before the right edge";
    EXPECT_GE(right.last, kWidth - 4);
    EXPECT_NEAR(right.first, kWidth - 2 - textWidth("0 ms"), 2.0);

    EXPECT_EQ(b.bar.selectionInfoWidth(), static_cast<int64_t>(textWidth("1:0") + 10));
    EXPECT_EQ(b.bar.symbolsWidth(), 10) << "the empty Text plus 10";
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y) ASSERT_NE(rgb(image, x, y), 0x888888u) << "no icon";
}

TEST(InfoBarTest, SymbolIconFollowsSelectionAreaAndWidensSymbolArea) {
    Bar b;
    b.bar.setTextSelectionInfo("12:4 (3)");
    b.bar.setCurrentSymbol(DocumentSymbol{"function total", 40, "Function"});
    const QImage image = b.grab();
    const int selection = static_cast<int>(textWidth("12:4 (3)") + 10);
    EXPECT_EQ(b.bar.selectionInfoWidth(), selection);
    EXPECT_EQ(b.bar.symbolsWidth(), 10 + 11 + 2);

    const int x0 = selection + 5;
    const int y0 = (kHeight - 11) / 2;
    // The square's corners hold the fill; the letter stays inside it.
    for (auto [x, y] : {std::pair{x0, y0}, {x0 + 10, y0}, {x0, y0 + 10}, {x0 + 10, y0 + 10}})
        EXPECT_EQ(rgb(image, x, y), 0x888888u) << x << "," << y;
    EXPECT_NE(rgb(image, x0 - 1, y0), 0x888888u);
    EXPECT_NE(rgb(image, x0 + 11, y0), 0x888888u);
    EXPECT_GT(letterPixels(image, x0, y0, 11), 3) << "the white letter F";

    // Dropping the symbol removes the icon at the next paint.
    b.bar.setCurrentSymbol(std::nullopt);
    const QImage plain = b.grab();
    EXPECT_NE(rgb(plain, x0, y0), 0x888888u);
    EXPECT_EQ(b.bar.symbolsWidth(), 10);
}

// A notice takes the place of the selection text and the icon, up to the
// duration: whole when it fits, shortened with "…" after its longest start
// of whole words that fits when not, whole in the tooltip; set empty, the
// bar is as before.
TEST(InfoBarTest, NoticeStandsInForSelectionAndIconUpToTheDuration) {
    Bar b;
    b.bar.setTextSelectionInfo("12:4 (3)");
    b.bar.setCurrentSymbol(DocumentSymbol{"function total", 40, "Function"});
    const int durationLeft = static_cast<int>(kWidth - 2 - textWidth("0 ms"));
    // Left of the duration, less the gap a selection text keeps.
    const double room = durationLeft - 5 - 10;
    const std::string longNotice = "Waiting for another run's transaction in this folder to end";
    ASSERT_GT(textWidth(longNotice), room) << "too short to need shortening";
    std::string shortened;
    for (size_t blank = longNotice.find(' '); blank != std::string::npos; blank = longNotice.find(' ', blank + 1)) {
        const std::string start = longNotice.substr(0, blank) + "\xE2\x80\xA6";
        if (textWidth(start) <= room) shortened = start;
    }
    ASSERT_NE(shortened, "") << "not even the first word fits";
    struct Case {
        std::string notice;
        std::string shown;
    };
    for (const Case& c : {Case{"Wait", "Wait"}, Case{longNotice, shortened}}) {
        b.bar.setNotice(c.notice);
        EXPECT_EQ(b.bar.notice(), c.notice);
        EXPECT_EQ(b.bar.toolTip().toStdString(), c.notice);
        const QImage image = b.grab();
        const Ink notice = inkColumns(image, b.background, 0, durationLeft - 2);
        EXPECT_GE(notice.first, 5) << c.notice;
        EXPECT_LE(notice.first, 6) << c.notice;
        EXPECT_NEAR(notice.last, 5 + textWidth(c.shown), 2.0) << c.shown;
        const Ink duration = inkColumns(image, b.background, notice.last + 1, kWidth - 1);
        EXPECT_NEAR(duration.first, durationLeft, 2.0) << "the duration stays";
        for (int x = 0; x < kWidth; ++x)
            for (int y = 0; y < kHeight; ++y) ASSERT_NE(rgb(image, x, y), 0x888888u) << "no icon under " << c.notice;
        EXPECT_EQ(b.bar.symbolsWidth(), 10 + 11 + 2) << "the click area as without the notice";
    }
    b.bar.setNotice("");
    EXPECT_TRUE(b.bar.toolTip().isEmpty());
    const QImage plain = b.grab();
    const int selection = static_cast<int>(textWidth("12:4 (3)") + 10);
    EXPECT_EQ(rgb(plain, selection + 5, (kHeight - 11) / 2), 0x888888u) << "the icon is back";
    EXPECT_LE(inkColumns(plain, b.background, 0, selection - 1).last, 5 + static_cast<int>(textWidth("12:4 (3)")) + 1);
}

TEST(InfoBarTest, IconColourAndLetterByType) {
    struct Case {
        std::string type;
        QRgb fill;
        bool letter;
    };
    const std::vector<Case> cases = {
        {"class", 0x9393C0u, true},   {"method", 0x82A3D5u, true}, {"Function", 0x888888u, true},
        {"Program", 0x888888u, true}, {"Class", 0x888888u, true},  {"", 0x888888u, false},
    };
    for (const Case& c : cases) {
        const QImage icon = EditorInfoBar::ImageForSymbol(c.type);
        EXPECT_EQ(icon.size(), QSize(11, 11)) << c.type;
        EXPECT_TRUE(icon.hasAlphaChannel()) << c.type;
        EXPECT_EQ(rgb(icon, 0, 0), c.fill) << c.type;
        EXPECT_EQ(rgb(icon, 10, 10), c.fill) << c.type;
        EXPECT_EQ(letterPixels(icon, 0, 0, 11) > 0, c.letter) << c.type;
    }
    // The letter keeps its case: same grey square, "F" against "f".
    EXPECT_NE(EditorInfoBar::ImageForSymbol("Function"), EditorInfoBar::ImageForSymbol("function"));
}

// A parent that counts the presses its child left to it.
class Parent : public QWidget {
public:
    int ignoredPresses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++ignoredPresses; }
};

TEST(InfoBarTest, ClickTakenOnlyInsideSymbolAreaBothEndsIncluded) {
    Parent parent;
    parent.resize(kWidth, kHeight);
    auto* bar = new EditorInfoBar(&parent);
    bar->resize(kWidth, kHeight);
    bar->setCurrentSymbol(DocumentSymbol{"program main", 0, "Program"});
    parent.grab();  // a paint measures the areas
    const int start = static_cast<int>(bar->selectionInfoWidth());
    const int end = start + static_cast<int>(bar->symbolsWidth());
    ASSERT_GT(start, 0);
    struct Case {
        int x;
        bool taken;
    };
    for (const Case& c : {Case{start - 1, false}, {start, true}, {start + 5, true}, {end, true}, {end + 1, false}}) {
        const int before = parent.ignoredPresses;
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(c.x, 3));
        EXPECT_EQ(parent.ignoredPresses - before, c.taken ? 0 : 1) << "x = " << c.x;
    }
}

TEST(InfoBarTest, BeforeAnyPaintOnlyXZeroIsInTheSymbolArea) {
    Parent parent;
    auto* bar = new EditorInfoBar(&parent);
    bar->resize(kWidth, kHeight);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(0, 3));
    EXPECT_EQ(parent.ignoredPresses, 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(1, 3));
    EXPECT_EQ(parent.ignoredPresses, 1);
}

}  // namespace
}  // namespace vornic::editor
