// QtPicture: the Qt side of the model's pictures. A gutter icon made from a
// pixmap (makeIcon) comes back with pixmapOf. As a DrawablePicture it is an
// off-screen image drawn through its own QtGraphics, with a grey mask made
// on first use (grey v gives alpha 255 - v); pixmap() gives the image with
// the mask applied. QtPictureFactory makes them and loads the marker
// bitmaps from the resources (":/markers/NAME").
#pragma once

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <memory>

#include "editor/paint/DrawablePicture.h"
#include "editor/support/TextLineAttributes.h"

namespace vornic::editor {

class QtGraphics;

class QtPicture final : public DrawablePicture {
public:
    // A picture of a pixmap, as it is.
    explicit QtPicture(QPixmap pixmap);
    // A new white picture of that size (at least 1 by 1).
    QtPicture(int64_t width, int64_t height);
    // A picture of an image (a loaded bitmap), to draw from or into.
    explicit QtPicture(const QImage& image);
    ~QtPicture() override;

    // What is drawn: the image, its mask applied when it has one.
    const QPixmap& pixmap() const;

    int64_t Width() const override;
    int64_t Height() const override;
    Graphics& graphics() override;
    DrawablePicture& Mask() override;
    bool HasMask() const override { return mMask != nullptr; }

    // The image with the mask applied (for tests and drawing).
    QImage composed() const;

private:
    QImage mImage;
    mutable QPixmap mPixmap;
    bool mDrawable = false;  // drawn into or masked: pixmap() composes again
    std::unique_ptr<QtPicture> mMask;
    std::unique_ptr<QPainter> mPainter;
    std::unique_ptr<QtGraphics> mGraphics;
};

// A new icon handle holding pixmap.
IconHandle makeIcon(QPixmap pixmap);

// The pixmap of an icon made by makeIcon (or of any QtPicture); null for
// none or for a picture that another layer made.
const QPixmap* pixmapOf(const IconHandle& icon);

class QtPictureFactory final : public PictureFactory {
public:
    DrawablePicturePtr NewPicture(int64_t width, int64_t height) override;
    // ":/markers/" + fileName; null when the resources have no such file.
    DrawablePicturePtr ResourcePicture(std::string_view fileName) override;
};

// Installs the Qt picture factory in EditorGlobals and, once, the masked
// folded-line trail picture ("blockFoldedTrailMarker.bmp"). Call it when the
// QApplication exists.
void installQtPictures();

}  // namespace vornic::editor
