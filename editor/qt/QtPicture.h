// QtPicture: the Qt side of the model's opaque icon handle. The host makes
// gutter icons from pixmaps with makeIcon; painting gets the pixmap back
// with pixmapOf. The model only holds and compares the handles.
#pragma once

#include <QPixmap>

#include "editor/support/TextLineAttributes.h"

namespace vornic::editor {

class QtPicture final : public Picture {
public:
    explicit QtPicture(QPixmap pixmap) : pixmap_(std::move(pixmap)) {}
    const QPixmap& pixmap() const { return pixmap_; }

private:
    QPixmap pixmap_;
};

// A new icon handle holding pixmap.
IconHandle makeIcon(QPixmap pixmap);

// The pixmap of an icon made by makeIcon; null for none or for a picture
// that another layer made.
const QPixmap* pixmapOf(const IconHandle& icon);

}  // namespace vornic::editor
