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
QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

QtGraphics::QtGraphics(QPainter& painter, double width, double height)
    : mPainter(painter), mWidth(width), mHeight(height) {}

QString QtGraphics::familyFor(const std::string& name) {
    if (name == "Monaco" || name == "Andale Mono") return QStringLiteral("DejaVu Sans Mono");
    if (name == "System" || name.empty()) return QApplication::font().family();
    if (name == "arial") return QStringLiteral("Liberation Sans");
    return QString::fromStdString(name);
}

const QFont& QtGraphics::currentFont() {
    FontKey key{TextFontName(), std::max(1, static_cast<int>(std::lround(TextSize()))), Bold(), Italic(), Underline()};
    if (!mKey || !(*mKey == key)) {
        QFont font(familyFor(key.name.str()));
        font.setStyleHint(QFont::TypeWriter);
        font.setPixelSize(key.pixels);
        font.setBold(key.bold);
        font.setItalic(key.italic);
        font.setUnderline(key.underline);
        mFont = font;
        mMetrics.emplace(mFont, mPainter.device());
        mKey = std::move(key);
    }
    return mFont;
}

const QFontMetricsF& QtGraphics::metrics() {
    currentFont();
    return *mMetrics;
}

double QtGraphics::StringWidth(std::string_view text) { return metrics().horizontalAdvance(toQString(text)); }

double QtGraphics::TextHeight() { return metrics().height() + 1; }

double QtGraphics::TextAscent() { return metrics().ascent(); }

void QtGraphics::DrawString(std::string_view text, double x, double y) {
    mPainter.setFont(currentFont());
    mPainter.setPen(toQColor(ForeColor()));
    mPainter.drawText(QPointF(x, y), toQString(text));
}

void QtGraphics::FillRect(double x, double y, double width, double height) {
    mPainter.fillRect(QRectF(x, y, width, height), toQColor(ForeColor()));
}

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
    mPainter.setPen(QPen(toQColor(ForeColor()), 1));
    mPainter.setBrush(Qt::NoBrush);
    // A one-pixel pen straddles the path: keep the outline inside the box.
    mPainter.drawRoundedRect(QRectF(x + 0.5, y + 0.5, width - 1, height - 1), arcWidth / 2, arcHeight / 2);
    mPainter.restore();
}

void QtGraphics::SetClip(double x, double y, double width, double height) {
    mPainter.save();
    mPainter.setClipRect(QRectF(x, y, width, height), Qt::IntersectClip);
    ++mClipDepth;
}

void QtGraphics::ClearClip() {
    if (mClipDepth == 0) return;
    --mClipDepth;
    mPainter.restore();
}

void QtGraphics::DrawPicture(const Picture& picture, double x, double y) {
    if (const auto* qt = dynamic_cast<const QtPicture*>(&picture)) mPainter.drawPixmap(QPointF(x, y), qt->pixmap());
}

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
