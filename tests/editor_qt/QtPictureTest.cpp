// Icon handles made from pixmaps come back as the same pixmap; a line's
// attributes hold the handle like any other.
#include "editor/qt/QtPicture.h"

#include <gtest/gtest.h>

#include <QColor>

namespace vornic::editor {
namespace {

TEST(QtPicture, AnIconGivesBackItsPixmap) {
    QPixmap red(12, 12);
    red.fill(QColor(255, 0, 0));
    TextLineAttributes attributes;
    EXPECT_EQ(pixmapOf(attributes.Icon), nullptr);  // no icon
    attributes.Icon = makeIcon(red);
    const QPixmap* back = pixmapOf(attributes.Icon);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), QSize(12, 12));
    EXPECT_EQ(back->toImage().pixelColor(5, 5), QColor(255, 0, 0));
    // A picture some other layer made is not a pixmap.
    EXPECT_EQ(pixmapOf(std::make_shared<const Picture>()), nullptr);
}

}  // namespace
}  // namespace vornic::editor
