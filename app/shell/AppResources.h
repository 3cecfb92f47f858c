// The application's pictures among its Qt resources (":/markers/NAME"):
// the editor's marker bitmaps, each double width, its left half the image
// and its right half the mask (black where the image shows).
#pragma once

#include <QPixmap>
#include <QString>

namespace vornic::app {

// The resource picture of that file name ("blockFoldedTrailMarker.bmp"),
// whole; null when there is none.
QPixmap ResourcePicture(const QString& fileName);

// The left half of a double-width picture, masked by its right half.
QPixmap MaskedPicture(const QPixmap& doubleWidth);

}  // namespace vornic::app
