// The gutter's marker pictures: made once for all controls from the
// application's resource bitmaps (image left, mask right). A bitmap that
// cannot be loaded gives no picture, tried again at the next read; such a
// marker measures 0 and is not drawn.
#include "editor/control/CodeEditor.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

// On the heap, so that the process's end never destroys the toolkit's
// pictures after the toolkit's own state (the toolkit ends the process with
// exit() when its display goes); the application's end releases them
// (resetClassWideState, through the editor's reset).
DrawablePicturePtr& CodeEditor::mBlockendimage = *new DrawablePicturePtr();
DrawablePicturePtr& CodeEditor::mBlockfoldedimage = *new DrawablePicturePtr();
DrawablePicturePtr& CodeEditor::mBlockstartimage = *new DrawablePicturePtr();
DrawablePicturePtr& CodeEditor::mBookmarkimage = *new DrawablePicturePtr();
DrawablePicturePtr& CodeEditor::mRightmarginlineimage = *new DrawablePicturePtr();

namespace {

const DrawablePicturePtr& maskedMarker(DrawablePicturePtr& cache, std::string_view fileName) {
    if (!cache) cache = EditorGlobals::loadMaskedPicture(EditorGlobals::pictureFactory().ResourcePicture(fileName));
    return cache;
}

}  // namespace

DrawablePicturePtr CodeEditor::BlockEndImage() { return maskedMarker(mBlockendimage, "blockEndMarker.bmp"); }

DrawablePicturePtr CodeEditor::BlockFoldedImage() {
    return maskedMarker(mBlockfoldedimage, "blockFoldedMarker.bmp");
}

DrawablePicturePtr CodeEditor::BlockStartImage() {
    return maskedMarker(mBlockstartimage, "blockStartMarker.bmp");
}

DrawablePicturePtr CodeEditor::BookmarkImage() { return maskedMarker(mBookmarkimage, "bookmarksimg.bmp"); }

int64_t CodeEditor::PictureWidthOf(const DrawablePicturePtr& picture) { return picture ? picture->Width() : 0; }

int64_t CodeEditor::PictureHeightOf(const DrawablePicturePtr& picture) { return picture ? picture->Height() : 0; }

}  // namespace vornic::editor
