/*
 * Carries the control's platform requests over to the hosting QWidget and to the application.
 * Focus, cursor, background and drop settings go straight to the widget, while the Tab choice and
 * the drop types are kept here for the widget's key and drag handlers to consult. The widget is
 * held weakly, so once it is gone the setters skip that step.
 */
#include "editor/widget/QtControlPlatform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPalette>

#include "editor/qt/QtPicture.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

QtControlPlatform::QtControlPlatform(QWidget* widget) : mWidget(widget) {
    // A control on screen measures and draws with Qt pictures.
    if (!EditorGlobals::hasPictureFactory()) installQtPictures();
}

void QtControlPlatform::setEraseBackground(bool on) {
    // The control paints every pixel itself.
    if (mWidget) mWidget->setAttribute(Qt::WA_OpaquePaintEvent, !on);
}

// Qt's backing store always buffers; the control paints straight onto the
// graphics of each paint event all the same.
void QtControlPlatform::setDoubleBuffer(bool) {}

void QtControlPlatform::setMouseCursor(MouseCursor cursor) {
    if (mWidget) mWidget->setCursor(cursor == MouseCursor::IBeam ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void QtControlPlatform::setAcceptFocus(bool on) {
    if (mWidget) mWidget->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

void QtControlPlatform::setAcceptTabs(bool on) { mAcceptTabs = on; }

void QtControlPlatform::acceptTextDrop() {
    mAcceptText = true;
    if (mWidget) mWidget->setAcceptDrops(true);
}

// Turning drops on opens the widget to drags of whatever type; dragEnterEvent then narrows them
// down by looking for one of these names among the drag's formats.
void QtControlPlatform::acceptRawDataDrop(std::string_view type) {
    mRawTypes.append(QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())));
    if (mWidget) mWidget->setAcceptDrops(true);
}

Color QtControlPlatform::systemHighlightColor() const {
    const QColor c = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return Color::fromRGB(c.red(), c.green(), c.blue());
}

int64_t QtControlPlatform::defaultPagePrintableWidth() {
    // A locale with US measurements gets Letter, 612 points wide, and 612 - 36 - 36 leaves 540;
    // other locales get A4, 595 points wide, which leaves 523. The static keeps the first answer,
    // so a later change of the default locale has no effect.
    static const int64_t width = [] {
        const QPageSize size(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                       : QPageSize::A4);
        const QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point);
        return static_cast<int64_t>(layout.paintRect(QPageLayout::Point).width());
    }();
    return width;
}

int64_t QtControlPlatform::defaultPageWidth() { return defaultPagePrintableWidth(); }

int64_t QtControlPlatform::ticks() const { return mTicks ? mTicks() : steadyClockTicks(); }

void QtControlPlatform::beep() { QApplication::beep(); }

// x and y keep the caller's values when the widget is gone.
void QtControlPlatform::screenPosition(double& x, double& y) const {
    if (!mWidget) return;
    const QPoint p = mWidget->mapToGlobal(QPoint(0, 0));
    x = p.x();
    y = p.y();
}

}  // namespace vornic::editor
