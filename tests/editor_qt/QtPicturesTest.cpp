// Drawable pictures over QImage: a grey mask sets the opacity, the marker
// bitmaps come from the resources and mask their left half by their right
// half, and font names compare without regard to letter case.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>

#include "editor/qt/QtGraphics.h"
#include "editor/qt/QtPicture.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {
namespace {

class QtPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorGlobals::resetForTests();
        installQtPictures();
    }
    void TearDown() override { EditorGlobals::resetForTests(); }
};

TEST_F(QtPicturesTest, GreyMaskLevelsGiveTheOpacity) {
    QtPicture picture(3, 1);
    Graphics& g = picture.graphics();
    g.setForeColor(Color(0xFF0000));
    g.FillRect(0, 0, 3, 1);
    // Without a mask the picture is opaque.
    EXPECT_EQ(picture.composed().pixelColor(1, 0), QColor(255, 0, 0, 255));
    Graphics& mask = picture.Mask().graphics();
    mask.setForeColor(Color(0xFFFFFF));
    mask.FillRect(1, 0, 1, 1);
    mask.setForeColor(Color(0xAAAAAA));
    mask.FillRect(2, 0, 1, 1);
    const QImage out = picture.composed();
    EXPECT_EQ(out.pixelColor(0, 0).alpha(), 255);  // black shows
    EXPECT_EQ(out.pixelColor(1, 0).alpha(), 0);    // white hides
    EXPECT_EQ(out.pixelColor(2, 0).alpha(), 85);   // &cAAAAAA: a third
    EXPECT_EQ(out.pixelColor(2, 0).red(), 255);
    // What is drawn is the composed picture.
    EXPECT_EQ(picture.pixmap().toImage().pixelColor(1, 0).alpha(), 0);
}

TEST_F(QtPicturesTest, MarkerBitmapsLoadAndMaskTheirLeftHalf) {
    auto& factory = EditorGlobals::pictureFactory();
    EXPECT_EQ(factory.ResourcePicture("noSuchMarker.bmp"), nullptr);
    for (const char* name : {"bookmarksimg.bmp", "blockStartMarker.bmp", "blockEndMarker.bmp",
                             "blockFoldedMarker.bmp", "blockFoldedTrailMarker.bmp"}) {
        SCOPED_TRACE(name);
        auto source = factory.ResourcePicture(name);
        ASSERT_NE(source, nullptr);
        auto masked = EditorGlobals::loadMaskedPicture(source);
        ASSERT_NE(masked, nullptr);
        EXPECT_EQ(masked->Width(), source->Width() / 2);
        EXPECT_EQ(masked->Height(), source->Height());
        // Every pixel's opacity is 255 minus the grey of its mask pixel in
        // the right half, and its colour is the left half's.
        const QImage whole = static_cast<QtPicture&>(*source).composed();
        const QImage out = static_cast<QtPicture&>(*masked).composed();
        bool someShown = false, someHidden = false;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const int grey = qGray(whole.pixel(x + out.width(), y));
                EXPECT_EQ(out.pixelColor(x, y).alpha(), 255 - grey) << x << "," << y;
                if (grey < 255) {
                    EXPECT_EQ(out.pixel(x, y) & 0xFFFFFF, whole.pixel(x, y) & 0xFFFFFF);
                }
                someShown |= grey == 0;
                someHidden |= grey == 255;
            }
        EXPECT_TRUE(someShown && someHidden) << "a marker shows some pixels and hides others";
    }
    // The folded-line trail picture is installed once, masked.
    auto trail = std::dynamic_pointer_cast<const QtPicture>(EditorGlobals::BlockFoldedTrailImage());
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->Width(), 18);
    installQtPictures();
    EXPECT_EQ(EditorGlobals::BlockFoldedTrailImage(), trail);
}

TEST_F(QtPicturesTest, FontNamesIgnoreLetterCase) {
    EXPECT_EQ(QtGraphics::familyFor("monaco"), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(QtGraphics::familyFor("MONACO"), QtGraphics::familyFor("Monaco"));
    EXPECT_EQ(QtGraphics::familyFor("andale mono"), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(QtGraphics::familyFor("system"), QApplication::font().family());
    EXPECT_EQ(QtGraphics::familyFor("Arial"), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QtGraphics::familyFor("DejaVu Serif"), QStringLiteral("DejaVu Serif"));
}

}  // namespace
}  // namespace vornic::editor
