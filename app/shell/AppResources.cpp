// Loading the marker bitmaps and masking their left halves.
#include "app/shell/AppResources.h"

#include <QBitmap>
#include <QImage>

namespace vornic::app {

QPixmap ResourcePicture(const QString& fileName) { return QPixmap(":/markers/" + fileName); }

QPixmap MaskedPicture(const QPixmap& doubleWidth) {
    if (doubleWidth.isNull()) return {};
    const int w = doubleWidth.width() / 2;
    const int h = doubleWidth.height();
    QImage all = doubleWidth.toImage();
    QPixmap picture = QPixmap::fromImage(all.copy(0, 0, w, h));
    // In a QBitmap made from an image, black pixels are set: they keep
    // the picture, white ones clear it.
    QImage mask = all.copy(w, 0, w, h).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    picture.setMask(QBitmap::fromImage(mask));
    return picture;
}

}  // namespace vornic::app
