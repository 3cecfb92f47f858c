// QtGraphics on an offscreen QImage: flat colours probed where fills and a
// block glyph land, the font stand-ins, pixel sizes and monospace widths.
#include "editor/qt/QtGraphics.h"
#include "editor/qt/QtPicture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace vornic::editor {
namespace {

// Draws shapes, text and pictures through QtGraphics onto a small white image and probes single
// pixels on and just outside their edges. The drawing tests share a canvas that owns both image
// and painter, and they finish drawing before the first probe, because probing ends the painter. A
// box at x with width w is expected to cover columns x to x + w - 1, and rows follow the same
// rule. Font choice and measuring are checked through the graphics object without looking at
// pixels.
constexpr QRgb kWhite = 0xFFFFFFFF;

// The image is declared before the painter, so it is built first and destroyed last; the painter
// never outlives what it draws on.
struct Canvas {
    Canvas() : image(200, 60, QImage::Format_RGB32) {
        image.fill(kWhite);
        painter.begin(&image);
    }
    // The first call ends the painter, so nothing can be drawn on this canvas afterwards. Setting
    // the alpha bits lets the result be compared with opaque 0xFFRRGGBB values.
    QRgb at(int x, int y) {
        if (painter.isActive()) painter.end();
        return image.pixel(x, y) | 0xFF000000u;
    }
    QImage image;
    QPainter painter;
};

TEST(QtGraphicsTest, FillsAndTextLandInFlatColours) {
    Canvas canvas;
    QtGraphics g(canvas.painter, 200, 60);
    g.setForeColor(Color(0xFF0000));
    g.FillRect(10, 10, 20, 20);
    g.setForeColor(Color(0x0000FF));
    g.FillRoundRect(50, 5, 40, 20, 13, 13);
    g.setForeColor(Color(0x00AA00));
    g.setTextFont("Monaco");
    g.setTextSize(20);
    g.DrawString("\u2588\u2588", 110, 40);  // full blocks
    // Measured before the first probe, while the painter is still active. The width of one block
    // is where the second should begin, so the last check fails if measured and drawn widths drift
    // apart and leave a gap.
    const double w = g.StringWidth("\u2588");
    EXPECT_EQ(canvas.at(20, 20), 0xFFFF0000u);
    EXPECT_EQ(canvas.at(9, 20), kWhite);
    EXPECT_EQ(canvas.at(70, 15), 0xFF0000FFu);
    EXPECT_EQ(canvas.at(50, 5), kWhite) << "rounded corner left out";
    EXPECT_EQ(canvas.at(110 + static_cast<int>(w), 34), 0xFF00AA00u);
}

TEST(QtGraphicsTest, OutlineStaysInsideItsBox) {
    Canvas canvas;
    QtGraphics g(canvas.painter, 200, 60);
    g.setForeColor(Color(0x000000));
    // Rows 10 to 39 belong to the box, since 10 + 30 - 1 is 39. The probes use x 50, halfway
    // along, to stay clear of the rounded corners.
    g.DrawRoundRect(20, 10, 60, 30, 8, 8);
    EXPECT_EQ(canvas.at(50, 10), 0xFF000000u);  // top edge
    EXPECT_EQ(canvas.at(50, 9), kWhite);
    EXPECT_EQ(canvas.at(50, 39), 0xFF000000u);  // bottom edge
    EXPECT_EQ(canvas.at(50, 40), kWhite);
    EXPECT_EQ(canvas.at(50, 25), kWhite) << "an outline is not filled";
}

TEST(QtGraphicsTest, FontNamesSizesAndMeasures) {
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    QtGraphics g(painter, 10, 10);
    for (const char* name : {"Monaco", "Andale Mono"}) {
        g.setTextFont(name);
        // QFontInfo reports the font actually found, not the one asked for, so this also needs
        // DejaVu Sans Mono to be installed.
        EXPECT_EQ(QFontInfo(g.currentFont()).family(), "DejaVu Sans Mono") << name;
    }
    g.setTextSize(12);
    // Qt returns -1 here for a font sized in points, so the check also shows that sizes are set in
    // pixels.
    EXPECT_EQ(g.currentFont().pixelSize(), 12);
    const double space = g.StringWidth(" ");
    EXPECT_GT(space, 0);
    EXPECT_DOUBLE_EQ(g.StringWidth("    "), 4 * space);
    EXPECT_DOUBLE_EQ(g.StringWidth("a    b"), 6 * space) << "monospace stand-in";
    EXPECT_GT(g.TextHeight(), g.TextAscent());
    g.setTextSize(24);
    EXPECT_GT(g.StringWidth(" "), space) << "the font follows the size";
    const QColor h = QApplication::palette().color(QPalette::Highlight);
    EXPECT_EQ(g.HighlightColor(), Color::fromRGB(h.red(), h.green(), h.blue()));
}

// The pen hangs right of and below a line's path; frames stay inside their
// box; a stretched picture fills its whole rectangle.
TEST(QtGraphicsTest, LinesFramesAndStretchedPictures) {
    Canvas canvas;
    QtGraphics g(canvas.painter, 200, 60);
    g.setForeColor(Color(0xFF0000));
    g.setPenWidth(2);
    g.DrawLine(10, 40, 10, 20);  // upright, two columns: 10 and 11
    // The pen width stays set until changed; left at 2 it would thicken the level line and the
    // frame below.
    g.setPenWidth(1);
    g.DrawLine(30, 5, 50, 5);  // level, one row, ends included
    g.setForeColor(Color(0x0000FF));
    g.DrawRect(60, 10, 30, 20);
    QPixmap one(1, 1);
    one.fill(QColor(0x00, 0xAA, 0x00));
    const auto picture = makeIcon(one);
    g.DrawPictureStretched(*picture, 120, 0, 1, 60);
    struct Probe {
        int x, y;
        QRgb expected;
    };
    // The probes pair edge pixels with their outer neighbours. The upright line ends at rows 20
    // and 40, so 19 and 41 stay white; the frame's last column is 60 + 30 - 1 = 89 and its last
    // row 10 + 20 - 1 = 29, so 90 and 30 stay white. The single green pixel has to fill rows 0 to
    // 59 of column 120 without spilling into 121.
    const Probe probes[] = {
        {10, 20, 0xFFFF0000u}, {11, 40, 0xFFFF0000u}, {9, 30, kWhite},  {12, 30, kWhite},
        {10, 19, kWhite},      {10, 41, kWhite},      {30, 5, 0xFFFF0000u}, {50, 5, 0xFFFF0000u},
        {51, 5, kWhite},       {30, 6, kWhite},       {60, 10, 0xFF0000FFu}, {89, 29, 0xFF0000FFu},
        {90, 29, kWhite},      {89, 30, kWhite},      {75, 20, kWhite},  {120, 0, 0xFF00AA00u},
        {120, 59, 0xFF00AA00u}, {121, 30, kWhite},
    };
    for (const Probe& p : probes) EXPECT_EQ(canvas.at(p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST(QtGraphicsTest, ThickOutlineStaysInsideItsBox) {
    Canvas canvas;
    QtGraphics g(canvas.painter, 200, 60);
    g.setForeColor(Color(0x000000));
    g.setPenWidth(2);
    g.setPenHeight(2);
    // A pen two units high grows inwards: the top edge takes rows 10 and 11 and leaves 12 white,
    // while the bottom edge still stops at 39.
    g.DrawRoundRect(20, 10, 60, 30, 10, 10);
    EXPECT_EQ(canvas.at(50, 10), 0xFF000000u);
    EXPECT_EQ(canvas.at(50, 11), 0xFF000000u);
    EXPECT_EQ(canvas.at(50, 9), kWhite);
    EXPECT_EQ(canvas.at(50, 12), kWhite);
    EXPECT_EQ(canvas.at(50, 39), 0xFF000000u);
    EXPECT_EQ(canvas.at(50, 40), kWhite);
}

}  // namespace
}  // namespace vornic::editor
