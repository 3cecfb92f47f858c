// Pictures over QImage: icons from pixmaps, off-screen pictures with a grey
// mask, and the marker bitmaps from the resources.
#include "editor/qt/QtPicture.h"

#include <QFile>
#include <algorithm>

#include "editor/qt/QtGraphics.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

// mImage is declared before mPixmap and so initialised first; swapping the two members would read
// the pixmap after it was moved from.
QtPicture::QtPicture(QPixmap pixmap) : mImage(pixmap.toImage()), mPixmap(std::move(pixmap)) {}

// Each side is clamped to 1 through 32768, so a width of 0 gives 1. No pixmap is made here;
// mDrawable makes pixmap() build it on demand.
QtPicture::QtPicture(int64_t width, int64_t height)
    : mImage(static_cast<int>(std::clamp<int64_t>(width, 1, 1 << 15)),
             static_cast<int>(std::clamp<int64_t>(height, 1, 1 << 15)), QImage::Format_ARGB32_Premultiplied),
      mDrawable(true) {
    mImage.fill(Qt::white);
}

// The pixmap is made at once and served unchanged until graphics() or Mask() is called.
QtPicture::QtPicture(const QImage& image) : mImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)) {
    mPixmap = QPixmap::fromImage(mImage);
}

QtPicture::~QtPicture() {
    // The graphics use the painter, which uses the image.
    mGraphics.reset();
    if (mPainter) mPainter->end();
}

int64_t QtPicture::Width() const { return mImage.width(); }

int64_t QtPicture::Height() const { return mImage.height(); }

// The painter and its graphics are made on first use and stay open on mImage. The format is
// converted before that, because mImage must not be replaced while the painter points at it.
// mDrawable stays set, since a caller can keep the reference and draw at any later time.
Graphics& QtPicture::graphics() {
    if (!mGraphics) {
        if (mImage.format() != QImage::Format_ARGB32_Premultiplied)
            mImage = mImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        mPainter = std::make_unique<QPainter>(&mImage);
        mGraphics = std::make_unique<QtGraphics>(*mPainter, mImage.width(), mImage.height());
        mDrawable = true;
    }
    return *mGraphics;
}

// The mask has the image's exact pixel size, which composed() relies on when it reads both with
// the same x and y.
DrawablePicture& QtPicture::Mask() {
    if (!mMask) {
        mMask = std::make_unique<QtPicture>(mImage.width(), mImage.height());
        mMask->mImage.fill(Qt::black);  // a new mask shows the whole picture
        mDrawable = true;
    }
    return *mMask;
}

QImage QtPicture::composed() const {
    // This format keeps colours unmultiplied, so alpha can change without touching red, green and
    // blue. The work is done on a copy, leaving mImage as drawn. For an opaque pixel, grey 55
    // leaves alpha 200 and grey 255 leaves 0.
    QImage out = mImage.convertToFormat(QImage::Format_ARGB32);
    if (mMask) {
        const QImage grey = mMask->mImage.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < out.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            const uchar* level = grey.constScanLine(y);
            for (int x = 0; x < out.width(); ++x) {
                // Grey v shows the pixel (255 - v) / 255 of its own opacity.
                const int alpha = qAlpha(row[x]) * (255 - level[x]) / 255;
                row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), alpha);
            }
        }
    }
    return out;
}

// Once mDrawable is set, each call composes again and overwrites the pixmap that earlier
// references point to.
const QPixmap& QtPicture::pixmap() const {
    if (mDrawable) mPixmap = QPixmap::fromImage(composed());
    return mPixmap;
}

IconHandle makeIcon(QPixmap pixmap) { return std::make_shared<const QtPicture>(std::move(pixmap)); }

// The pointer belongs to the picture and is good only while a handle keeps that alive. An empty
// handle gives null through the cast.
const QPixmap* pixmapOf(const IconHandle& icon) {
    const auto* picture = dynamic_cast<const QtPicture*>(icon.get());
    return picture ? &picture->pixmap() : nullptr;
}

DrawablePicturePtr QtPictureFactory::NewPicture(int64_t width, int64_t height) {
    return std::make_shared<QtPicture>(width, height);
}

DrawablePicturePtr QtPictureFactory::ResourcePicture(std::string_view fileName) {
    const QString path = QStringLiteral(":/markers/") +
                         QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size()));
    const QImage image(path);
    // QImage is null when the file is absent and also when it cannot be decoded.
    if (image.isNull()) return nullptr;
    return std::make_shared<QtPicture>(image);
}

void installQtPictures() {
    auto factory = std::make_shared<QtPictureFactory>();
    EditorGlobals::setPictureFactory(factory);
    // A second call installs a fresh factory but keeps a trail picture that is already set.
    if (!EditorGlobals::BlockFoldedTrailImage())
        EditorGlobals::setBlockFoldedTrailImage(
            EditorGlobals::loadMaskedPicture(factory->ResourcePicture("blockFoldedTrailMarker.bmp")));
}

}  // namespace vornic::editor
