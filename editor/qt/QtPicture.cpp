// Making icon handles from pixmaps and reading them back.
#include "editor/qt/QtPicture.h"

namespace vornic::editor {

IconHandle makeIcon(QPixmap pixmap) { return std::make_shared<const QtPicture>(std::move(pixmap)); }

const QPixmap* pixmapOf(const IconHandle& icon) {
    const auto* picture = dynamic_cast<const QtPicture*>(icon.get());
    return picture ? &picture->pixmap() : nullptr;
}

}  // namespace vornic::editor
