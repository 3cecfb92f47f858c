// QtGraphics: fonts built from the Graphics state (cached until it
// changes), text drawn at its baseline, flat and rounded fills.
#include "editor/qt/QtGraphics.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <cmath>

#include "editor/qt/QtPicture.h"

namespace vornic::editor {

namespace {
QColor toQColor(Color c) { return QColor(c.red(), c.green(), c.blue()); }
// The length is passed along with the pointer because a string_view need not end in a zero byte.
QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

// The painter is held by reference, so it must outlive this object. The size is taken as given and
// bounds the culling in TextLine::Paint and LinePrintCursor::Print.
QtGraphics::QtGraphics(QPainter& painter, double width, double height)
    : mPainter(painter), mWidth(width), mHeight(height) {}

QString QtGraphics::familyFor(const std::string& name) {
    // Font names compare without regard to letter case.
    const QString given = QString::fromStdString(name);
    // The lambda captures the converted name by reference and is used only within this call.
    auto is = [&given](const char* alias) { return given.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0; };
    if (is("Monaco") || is("Andale Mono")) return QStringLiteral("DejaVu Sans Mono");
    if (is("System") || given.isEmpty()) return QApplication::font().family();
    if (is("arial")) return QStringLiteral("Liberation Sans");
    return given;
}

// The state is compared with the key of the last font built, and font and metrics are rebuilt
// together only when something differs. The returned reference is to the cached member, so a later
// call after a state change alters the font behind it.
const QFont& QtGraphics::currentFont() {
    // Sizes round to whole pixels before comparing: 12.4 and 11.6 both give 12 and share one font.
    // The lower bound of 1 keeps setPixelSize valid, since Qt accepts only sizes above zero.
    FontKey key{TextFontName(), std::max(1, static_cast<int>(std::lround(TextSize()))), Bold(), Italic(), Underline()};
    if (!mKey || !(*mKey == key)) {
        QFont font(familyFor(key.name.str()));
        font.setStyleHint(QFont::TypeWriter);
        font.setPixelSize(key.pixels);
        font.setBold(key.bold);
        font.setItalic(key.italic);
        font.setUnderline(key.underline);
        mFont = font;
        // Metrics are taken for the painter's own device, so widths measured here match what is
        // drawn on a screen image or a printed page.
        mMetrics.emplace(mFont, mPainter.device());
        // The key is moved only after its fields have been read for the font.
        mKey = std::move(key);
    }
    return mFont;
}

const QFontMetricsF& QtGraphics::metrics() {
    // This call refreshes mMetrics, and fills it the first time; the dereference below relies on
    // it.
    currentFont();
    return *mMetrics;
}

// This is the advance, where the next text would start, and not the extent of the ink, so glyphs
// may reach beyond it.
double QtGraphics::StringWidth(std::string_view text) { return metrics().horizontalAdvance(toQString(text)); }

// Print steps its rows by this value, so the extra unit also spaces printed rows.
double QtGraphics::TextHeight() { return metrics().height() + 1; }

double QtGraphics::TextAscent() { return metrics().ascent(); }

void QtGraphics::DrawString(std::string_view text, double x, double y) {
    // Font and pen are set on every draw because the painter's own state can change in between:
    // ClearClip, for one, brings back those from before SetClip.
    mPainter.setFont(currentFont());
    mPainter.setPen(toQColor(ForeColor()));
    mPainter.drawText(QPointF(x, y), toQString(text));
}

void QtGraphics::FillRect(double x, double y, double width, double height) {
    mPainter.fillRect(QRectF(x, y, width, height), toQColor(ForeColor()));
}

// The arcs are full diameters while Qt takes radii, hence the halves: a placeholder box with arcs
// of 16 gets corners of radius 8. Saving the painter keeps the pen and brush set here from leaking
// into later drawing.
void QtGraphics::FillRoundRect(double x, double y, double width, double height, double arcWidth,
                               double arcHeight) {
    mPainter.save();
    mPainter.setPen(Qt::NoPen);
    mPainter.setBrush(toQColor(ForeColor()));
    mPainter.drawRoundedRect(QRectF(x, y, width, height), arcWidth / 2, arcHeight / 2);
    mPainter.restore();
}

void QtGraphics::DrawRoundRect(double x, double y, double width, double height, double arcWidth,
                               double arcHeight) {
    mPainter.save();
    const double pen = std::max(1, std::max(PenWidth(), PenHeight()));
    mPainter.setPen(QPen(toQColor(ForeColor()), pen));
    mPainter.setBrush(Qt::NoBrush);
    // A pen straddles its path: move the path half a pen in, so the
    // outline stays inside the box.
    mPainter.drawRoundedRect(QRectF(x + pen / 2, y + pen / 2, width - pen, height - pen), arcWidth / 2,
                             arcHeight / 2);
    mPainter.restore();
}

// The given points are the top left corner of the pen, which extends right and down from them.
// With a pen of 1, a line from (2, 5) to (10, 5) fills x 2 to 11 and y 5 to 6. Equal points fill a
// single cell of the pen's size.
void QtGraphics::DrawLine(double x1, double y1, double x2, double y2) {
    const QColor color = toQColor(ForeColor());
    const double pw = std::max(1, PenWidth()), ph = std::max(1, PenHeight());
    if (x1 == x2 || y1 == y2) {
        // Upright and level lines are filled cells: exact on every pixel,
        // with square ends, whatever the painter's antialiasing.
        mPainter.fillRect(QRectF(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + pw, std::abs(y2 - y1) + ph),
                          color);
        return;
    }
    mPainter.save();
    QPen pen(color, std::max(pw, ph));
    pen.setCapStyle(Qt::SquareCap);
    mPainter.setPen(pen);
    // Qt centres the pen on its path, so half a pen is added to put slanted lines where the filled
    // ones lie.
    mPainter.drawLine(QPointF(x1 + pw / 2, y1 + ph / 2), QPointF(x2 + pw / 2, y2 + ph / 2));
    mPainter.restore();
}

void QtGraphics::DrawRect(double x, double y, double width, double height) {
    // Four filled edges, each one pen thick, inside the box.
    if (width <= 0 || height <= 0) return;
    const QColor color = toQColor(ForeColor());
    // The pen is limited to the box, so a pen of 3 in a box 2 wide fills those 2 and does not
    // spill out.
    const double pw = std::min<double>(std::max(1, PenWidth()), width);
    const double ph = std::min<double>(std::max(1, PenHeight()), height);
    mPainter.fillRect(QRectF(x, y, width, ph), color);
    mPainter.fillRect(QRectF(x, y + height - ph, width, ph), color);
    mPainter.fillRect(QRectF(x, y, pw, height), color);
    mPainter.fillRect(QRectF(x + width - pw, y, pw, height), color);
}

// The source rectangle is the whole pixmap in its own pixels, scaled to the target. Pictures that
// are not QtPicture draw nothing.
void QtGraphics::DrawPictureStretched(const Picture& picture, double x, double y, double width, double height) {
    if (const auto* qt = dynamic_cast<const QtPicture*>(&picture))
        mPainter.drawPixmap(QRectF(x, y, width, height), qt->pixmap(), QRectF(qt->pixmap().rect()));
}

// The saved state is what ClearClip returns to. Intersecting means a nested clip can only narrow
// the one around it.
void QtGraphics::SetClip(double x, double y, double width, double height) {
    mPainter.save();
    mPainter.setClipRect(QRectF(x, y, width, height), Qt::IntersectClip);
    ++mClipDepth;
}

void QtGraphics::ClearClip() {
    // A call without a matching SetClip does nothing, so it cannot undo a save made by another
    // user of the painter.
    if (mClipDepth == 0) return;
    --mClipDepth;
    mPainter.restore();
}

void QtGraphics::DrawPicture(const Picture& picture, double x, double y) {
    if (const auto* qt = dynamic_cast<const QtPicture*>(&picture)) mPainter.drawPixmap(QPointF(x, y), qt->pixmap());
}

// Sizes are logical: a pixmap 32 pixels wide with a device pixel ratio of 2 counts as 16. A
// picture of another kind counts as 0.
double QtGraphics::PictureWidth(const Picture& picture) const {
    const auto* qt = dynamic_cast<const QtPicture*>(&picture);
    return qt ? qt->pixmap().width() / qt->pixmap().devicePixelRatio() : 0;
}

double QtGraphics::PictureHeight(const Picture& picture) const {
    const auto* qt = dynamic_cast<const QtPicture*>(&picture);
    return qt ? qt->pixmap().height() / qt->pixmap().devicePixelRatio() : 0;
}

Color QtGraphics::HighlightColor() const {
    const QColor c = QApplication::palette().color(QPalette::Highlight);
    return Color::fromRGB(c.red(), c.green(), c.blue());
}

}  // namespace vornic::editor
